#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace tavrel {

/// Runs the program at the path `arguments[0]` and waits for its end, for `limit` at most. No shell
/// reads the arguments, and it gets none of the host's descriptors. A program that outlives `limit`
/// is killed with all that it started, and reaped. False when it could not be started or was
/// killed.
bool RunProgram(std::vector<std::string> arguments, std::chrono::milliseconds limit);

/// A fresh folder for temporary files that only this user may enter. It goes with the object.
class PrivateTempFolder {
 public:
  PrivateTempFolder();
  ~PrivateTempFolder();
  PrivateTempFolder(const PrivateTempFolder&) = delete;
  PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

  /// Empty when the folder could not be made.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace tavrel
