#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace tavrel {
namespace {

bool DetachDescriptors(posix_spawn_file_actions_t& actions) {
  for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (posix_spawn_file_actions_addopen(&actions, descriptor, "/dev/null", O_RDWR, 0) != 0) {
      return false;
    }
  }
  return posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0;
}

}  // namespace

bool RunProgram(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (arguments.empty() || posix_spawn_file_actions_init(&actions) != 0) return false;
  pid_t child = 0;
  const bool started = DetachDescriptors(actions) &&
                       posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  // Any other failure means that the host reaps its children itself, and this one has ended.
  while (started && waitpid(child, nullptr, 0) < 0 && errno == EINTR) continue;
  return started;
}

PrivateTempFolder::PrivateTempFolder() {
  std::error_code error;
  std::string pattern = std::filesystem::temp_directory_path(error) / "tavrel-XXXXXX";
  if (!error && mkdtemp(pattern.data())) path_ = std::move(pattern);
}

PrivateTempFolder::~PrivateTempFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace tavrel
