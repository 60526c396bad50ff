/*
 * Runs a program to its end or to a time limit, and ties a temporary folder to the life of an
 * object. A run is a start, a wait, a kill if time is up, and a reap, in that order. The wait only
 * observes the end and leaves the child unreaped, so that its ID, which is also its group's, is
 * not reused before the kill.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/descriptor.h"

namespace tavrel {
namespace {

// The child carries these out in the order added: 0, 1 and 2 become /dev/null, then all from 3 up
// are closed.
bool DetachDescriptors(posix_spawn_file_actions_t& actions) {
  for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (posix_spawn_file_actions_addopen(&actions, descriptor, "/dev/null", O_RDWR, 0) != 0) {
      return false;
    }
  }
  return posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0;
}

// In a group of its own, so that what it starts can be ended with it.
bool SetOwnGroup(posix_spawnattr_t& attributes) {
  return posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP) == 0 &&
         posix_spawnattr_setpgroup(&attributes, 0) == 0;
}

// Returns 0 on failure, which is no child's ID. `argv` points into the strings of `arguments`,
// which must stay unchanged until the spawn.
pid_t Start(std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return 0;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return 0;
  }
  pid_t child = 0;
  if (!DetachDescriptors(actions) || !SetOwnGroup(attributes) ||
      posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ) != 0) {
    child = 0;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

// Whether the child ended within `limit`. Without a process descriptor, it is asked every few
// milliseconds.
bool AwaitEnd(pid_t child, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  constexpr std::chrono::milliseconds kAskingInterval{5};
  const Descriptor ended_child(static_cast<int>(syscall(SYS_pidfd_open, child, 0)));
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    // Zeroed, because waitid also returns 0 while the child still runs; only a filled-in `si_pid`
    // shows its end.
    siginfo_t info{};
    // Any failure means that the host reaps its children itself, and this one has ended.
    const int asked = waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT);
    if ((asked < 0 && errno != EINTR) || (asked == 0 && info.si_pid == child)) break;
    // Rounded up, so that 0.4 ms left is a wait of 1 ms and not yet the end of the limit.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    if (!ended_child) {
      std::this_thread::sleep_for(std::min(left, kAskingInterval));
    } else {
      pollfd ended{ended_child.get(), POLLIN, 0};
      poll(&ended, 1, static_cast<int>(std::min<int64_t>(left.count(), INT32_MAX)));
    }
  }
  return true;
}

void Reap(pid_t child) {
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) continue;
}

}  // namespace

bool RunProgram(std::vector<std::string> arguments, std::chrono::milliseconds limit) {
  if (arguments.empty()) return false;
  const pid_t child = Start(arguments);
  if (child == 0) return false;
  const bool ended = AwaitEnd(child, limit);
  // The minus sign addresses the whole group.
  if (!ended) kill(-child, SIGKILL);
  // Needed on both paths. The exit status is dropped, so true tells only of an end in time.
  Reap(child);
  return ended;
}

PrivateTempFolder::PrivateTempFolder() {
  std::error_code error;
  std::string pattern = std::filesystem::temp_directory_path(error) / "tavrel-XXXXXX";
  // mkdtemp writes the real name over the X's. `path_` is set only on success, as the destructor
  // deletes whatever it names.
  if (!error && mkdtemp(pattern.data())) path_ = std::move(pattern);
}

PrivateTempFolder::~PrivateTempFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace tavrel
