#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrel {

/// A few threads that share the batches of work of one caller, which works on each batch too. They
/// are started at the first batch that has work for them, and joined with the crew.
class WorkCrew {
 public:
  /// At most `helpers` threads besides the caller's.
  explicit WorkCrew(int helpers) : helpers_(helpers) {}
  WorkCrew(const WorkCrew&) = delete;
  WorkCrew& operator=(const WorkCrew&) = delete;

  /// Runs `task(index)` for each index below `count`, in any order and side by side, and returns
  /// when all have run. The tasks do not throw. A thread that cannot be had leaves its share to the
  /// others.
  void Run(int count, const std::function<void(int)>& task);

 private:
  void Hire(int count);
  void Serve(const std::stop_token& stop);
  // On mutex_. The index of a task that nobody has taken, or -1.
  int TakeTask();

  const int helpers_;
  std::mutex mutex_;
  std::condition_variable_any work_came_;
  std::condition_variable work_done_;
  const std::function<void(int)>* task_ = nullptr;
  int count_ = 0;
  int next_ = 0;
  int running_ = 0;
  // Last, so that they are stopped and joined before what they use goes.
  std::vector<std::jthread> threads_;
};

}  // namespace tavrel
