#pragma once

#include "support/files.h"

namespace tavrel::test {

/// Gives the process the German locale, with its decimal comma, while the object lives.
class CommaLocale {
 public:
  CommaLocale();
  ~CommaLocale();

 private:
  TempDir folder_;
};

}  // namespace tavrel::test
