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

  /// Hands the job over in place of an offered job that is still waiting, which is dropped, so that
  /// the render thread takes the latest when it is free. False when a posted job is waiting.
  bool Offer(Job job);

  /// Hands the job over as soon as no posted job is waiting; one that was offered gives way to it.
  /// False once stopped.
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
  bool waiting_offered_ = false;
  bool running_ = false;
  bool stopped_ = false;
};

}  // namespace tavrel
