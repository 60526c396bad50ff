/*
 * Passes jobs to a render thread through a single slot guarded by one mutex and one condition
 * variable. Offer, Post and Call fill the slot, Serve empties it and runs the job with the lock
 * released, and Stop clears it for good. Callers and render thread wait on the same variable, so
 * changes that could let either go on are followed by notify_all.
 */
#include "render/context/hand_off.h"

#include <utility>

namespace tavrel {

bool HandOff::Offer(Job job) {
  const std::lock_guard lock(mutex_);
  if (stopped_ || (waiting_ && !waiting_offered_)) return false;
  waiting_ = std::move(job);
  waiting_offered_ = true;
  changed_.notify_all();
  return true;
}

bool HandOff::Post(Job job) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stopped_ || !waiting_ || waiting_offered_; });
  if (stopped_) return false;
  waiting_ = std::move(job);
  waiting_offered_ = false;
  changed_.notify_all();
  return true;
}

bool HandOff::Call(const Job& job) {
  bool done = false;
  const bool posted = Post([&] {
    job();
    const std::lock_guard lock(mutex_);
    done = true;
  });
  std::unique_lock lock(mutex_);
  // Serve's notification after the job wakes this wait. Once stopped, a job still in the slot is
  // gone, but a running one is waited for, since it refers to locals of this call.
  changed_.wait(lock, [&] { return !posted || done || (stopped_ && !running_); });
  return done;
}

void HandOff::WaitIdle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !waiting_ && !running_; });
}

void HandOff::Stop() {
  const std::lock_guard lock(mutex_);
  stopped_ = true;
  waiting_ = nullptr;
  changed_.notify_all();
}

void HandOff::Serve(const Job& chore, std::chrono::milliseconds chore_interval) {
  const auto is_called = [&] { return stopped_ || waiting_; };
  std::unique_lock lock(mutex_);
  while (!stopped_) {
    if (chore) {
      changed_.wait_for(lock, chore_interval, is_called);
    } else {
      changed_.wait(lock, is_called);
    }
    if (stopped_) break;

    // A chore does not count as being busy: no frame is dropped for it.
    running_ = static_cast<bool>(waiting_);
    Job job = running_ ? std::exchange(waiting_, nullptr) : chore;
    changed_.notify_all();
    lock.unlock();
    job();
    job = nullptr;
    lock.lock();
    running_ = false;
    changed_.notify_all();
  }
}

}  // namespace tavrel
