// Usage: bench_measure COMMAND...
// Runs the command and prints its seconds, its peak memory in MB and its peak number of threads.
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

}  // namespace

int main(int argc, char** argv) {
  const auto start = std::chrono::steady_clock::now();
  pid_t process = 0;
  if (argc < 2 || posix_spawnp(&process, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
    return EXIT_FAILURE;
  }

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

  std::printf("%.3f %.0f %d\n", seconds.count(), static_cast<double>(usage.ru_maxrss) * 1024 / 1e6,
              peak_threads);
}
