#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace tavrel {

/// Carries work from any thread to a render thread, one job at a time. Its lock is never held while
/// a job runs.
class HandOff {
 public:
  using Job = std::function<void()>;

  /// Hands the job over unless another is waiting or running.
  bool Offer(Job job);

  /// Hands the job over as soon as no other is waiting. False once stopped.
  bool Post(Job job);

  /// Posts the job and waits until it has run. False when it never will.
  bool Call(const Job& job);

  /// Returns when no job is waiting or running.
  void WaitIdle();

  /// Drops the waiting job, and refuses all later ones.
  void Stop();

  /// The render thread's side: runs jobs until Stop. Jobs do not throw. Where there is a `chore`,
  /// it is run whenever no job has come for `chore_interval`.
  void Serve(const Job& chore = {}, std::chrono::milliseconds chore_interval = {});

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  Job waiting_;
  bool running_ = false;
  bool stopped_ = false;
};

}  // namespace tavrel
