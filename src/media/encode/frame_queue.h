#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace tavrel {

/// A bounded FIFO that carries work from one thread to another.
template <typename Entry>
class FrameQueue {
 public:
  explicit FrameQueue(size_t capacity) : capacity_(capacity) {}

  /// Waits for room. False when the queue is closed, and the entry was not taken.
  bool Put(Entry entry) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return closed_ || entries_.size() < capacity_; });
    if (closed_) return false;
    entries_.push_back(std::move(entry));
    changed_.notify_all();
    return true;
  }

  /// Waits for an entry. Nothing once the queue is closed and empty.
  std::optional<Entry> Get() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return closed_ || !entries_.empty(); });
    if (entries_.empty()) return std::nullopt;
    std::optional<Entry> entry(std::move(entries_.front()));
    entries_.pop_front();
    changed_.notify_all();
    return entry;
  }

  /// Takes no more entries and wakes both sides. What is queued can still be got.
  void Close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }

 private:
  const size_t capacity_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Entry> entries_;
  bool closed_ = false;
};

}  // namespace tavrel
