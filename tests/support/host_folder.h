#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/files.h"

namespace tavrel::test {

/// For what depends on the host executable's folder, or is read once per process: a fresh folder in
/// which the current test runs again, as a new process whose home folder it is too.
class HostFolder {
 public:
  HostFolder();

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

  /// Lets a test program that holds the layers themselves find the library's data from here too.
  void AddLibraryData() const;

  /// Runs `body` in the new process and fails with it. What the test does before this call is done
  /// in both processes; what it does afterwards, only in this one. The new process ends with the
  /// first such call that it reaches. `variables` are more for its environment, as in "A=1 B=2".
  /// Returns whether it passed.
  bool Run(const std::function<void()>& body, const std::string& variables = "") const;

 private:
  std::optional<TempDir> folder_;  ///< None in the new process.
  std::string path_;
};

}  // namespace tavrel::test
