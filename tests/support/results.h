#pragma once

#include <gtest/gtest.h>

#include "tavrel/types.h"

namespace tavrel::test {

/// Whether `result` is a failure of `kind`, an ErrorKind or a TavrelErrorKind.
template <typename Kind>
testing::AssertionResult FailsWith(int64_t result, Kind kind) {
  if (result >= 0) return testing::AssertionFailure() << "the result is " << result;
  if (TAVREL_ERROR_KIND(result) == static_cast<int>(kind)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "it fails with kind " << TAVREL_ERROR_KIND(result);
}

}  // namespace tavrel::test
