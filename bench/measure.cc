// Usage: bench_measure FIGURES COMMAND...
// Runs the command and adds a line to the file FIGURES: its seconds, its peak memory in MB and its
// peak number of threads. What the command prints goes to standard error, so that no line of its
// own can be taken for a measurement.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

int ThreadCount(pid_t process) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  std::string word;
  while (status >> word && word != "Threads:") continue;
  int count = 0;
  status >> count;
  return count;
}

pid_t Start(char** command) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return 0;
  pid_t process = 0;
  if (posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO) != 0 ||
      posix_spawnp(&process, command[0], &actions, nullptr, command, environ) != 0) {
    process = 0;
  }
  posix_spawn_file_actions_destroy(&actions);
  return process;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("Usage: bench_measure FIGURES COMMAND...\n", stderr);
    return EXIT_FAILURE;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t process = Start(argv + 2);
  if (process == 0) return EXIT_FAILURE;

  int peak_threads = 0;
  std::jthread sampler([&](const std::stop_token& stop) {
    for (; !stop.stop_requested(); std::this_thread::sleep_for(5ms)) {
      peak_threads = std::max(peak_threads, ThreadCount(process));
    }
  });
  int status = 0;
  rusage usage{};
  if (wait4(process, &status, 0, &usage) < 0 || status != 0) return EXIT_FAILURE;
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  sampler.request_stop();
  sampler.join();

  FILE* figures = std::fopen(argv[1], "a");
  if (!figures) return EXIT_FAILURE;
  std::fprintf(figures, "%.3f %.0f %d\n", seconds.count(),
               static_cast<double>(usage.ru_maxrss) * 1024 / 1e6, peak_threads);
  return std::fclose(figures) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
