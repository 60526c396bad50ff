/*
 * Hands out the indexes of one batch under a mutex to the calling thread and to its helpers. Run
 * publishes the batch, takes tasks itself and then waits for running_ to fall to 0. Serve is the
 * loop of each helper.
 */
#include "platform/work_crew.h"

#include <algorithm>
#include <system_error>

#include "platform/threads.h"

namespace tavrel {

void WorkCrew::Run(int count, const std::function<void(int)>& task) {
  Hire(count - 1);
  std::unique_lock lock(mutex_);
  task_ = &task;
  count_ = count;
  next_ = 0;
  work_came_.notify_all();
  for (int index; (index = TakeTask()) >= 0;) {
    lock.unlock();
    task(index);
    lock.lock();
    --running_;
  }
  work_done_.wait(lock, [&] { return running_ == 0; });
  task_ = nullptr;
}

void WorkCrew::Hire(int count) {
  const auto wanted = static_cast<size_t>(std::clamp(count, 0, helpers_));
  while (threads_.size() < wanted) {
    try {
      threads_.emplace_back([this](const std::stop_token& stop) { Serve(stop); });
    } catch (const std::system_error&) {
      return;
    }
  }
}

int WorkCrew::TakeTask() {
  if (!task_ || next_ >= count_) return -1;
  ++running_;
  return next_++;
}

void WorkCrew::Serve(const std::stop_token& stop) {
  NameThisThread("tavrel-crew");
  std::unique_lock lock(mutex_);
  while (work_came_.wait(lock, stop, [&] { return task_ && next_ < count_; })) {
    const int index = TakeTask();
    // Read while the lock is held. The function stays alive after the unlock, because TakeTask has
    // raised running_ and Run cannot return before it falls again.
    const std::function<void(int)>& task = *task_;
    lock.unlock();
    task(index);
    lock.lock();
    if (--running_ == 0 && next_ >= count_) work_done_.notify_all();
  }
}

}  // namespace tavrel
