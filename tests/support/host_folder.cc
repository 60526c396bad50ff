/*
 * Runs the current test again in a new process, from a copy or link of this program in a fresh
 * folder. An environment variable carries the folder's path: where it is set, the object is in the
 * new process and has no folder_.
 */
#include "support/host_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace tavrel::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFolderVariable = "TAVREL_TEST_HOST_FOLDER";
constexpr const char* kPassed = "the host process passed";

void PlaceThisProgram(const std::string& path) {
  const fs::path program = fs::read_symlink("/proc/self/exe");
  std::error_code other_device;
  fs::create_hard_link(program, path, other_device);
  // Hard links cannot cross file systems, so the program is copied instead.
  if (other_device) fs::copy_file(program, path);
}

}  // namespace

HostFolder::HostFolder() {
  const char* inherited = std::getenv(kFolderVariable);
  // The canonical path has no symbolic links, like the one that /proc/self/exe gives.
  path_ = inherited ? inherited : fs::canonical(folder_.emplace().path()).string();
}

void HostFolder::AddLibraryData() const {
  if (!folder_) return;
  const fs::path data = fs::read_symlink("/proc/self/exe").replace_filename("tavrel");
  fs::create_directory_symlink(data, *this / "tavrel");
}

bool HostFolder::Run(const std::function<void()>& body, const std::string& variables) const {
  if (!folder_) {
    body();
    // Exiting here keeps the new process from going past Run and turns its test failures into the
    // exit status.
    std::exit(testing::Test::HasFailure() ? EXIT_FAILURE : EXIT_SUCCESS);
  }
  PlaceThisProgram(*this / "host");
  const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
  // The marker is printed only on success, and "|| true" keeps RunCommand from throwing, so the
  // output of a failed run can be shown.
  const std::string output =
      RunCommand("env -u XDG_CONFIG_HOME -u XDG_DESKTOP_DIR HOME=" + Quote(path_) + " " +
                 kFolderVariable + "=" + Quote(path_) + " " + variables + " " +
                 Quote(*this / "host") + " --gtest_filter=" + test.test_suite_name() + "." +
                 test.name() + " 2>&1 && echo " + kPassed + " || true");
  const bool passed = output.find(kPassed) != std::string::npos;
  EXPECT_TRUE(passed) << output;
  return passed;
}

}  // namespace tavrel::test
