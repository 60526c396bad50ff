#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>

namespace tavrel {

/// A queue of SoX samples with a fixed capacity. It starts from its first byte whenever it is
/// empty, so memory that a steady stream does not need is never touched.
class SoxRing {
 public:
  explicit SoxRing(size_t capacity)
      : samples_(std::make_unique_for_overwrite<int32_t[]>(capacity)), capacity_(capacity) {}

  size_t size() const { return size_; }
  size_t room() const { return capacity_ - size_; }
  void clear() { first_ = size_ = 0; }

  /// Both return the number of samples that they copied.
  size_t write(std::span<const int32_t> samples) {
    const size_t count = std::min(samples.size(), room());
    const size_t end = (first_ + size_) % capacity_;
    const size_t before_wrap = std::min(count, capacity_ - end);
    std::copy_n(samples.data(), before_wrap, samples_.get() + end);
    std::copy_n(samples.data() + before_wrap, count - before_wrap, samples_.get());
    size_ += count;
    return count;
  }

  size_t read(std::span<int32_t> samples) {
    const size_t count = std::min(samples.size(), size_);
    const size_t before_wrap = std::min(count, capacity_ - first_);
    std::copy_n(samples_.get() + first_, before_wrap, samples.data());
    std::copy_n(samples_.get(), count - before_wrap, samples.data() + before_wrap);
    size_ -= count;
    first_ = size_ == 0 ? 0 : (first_ + count) % capacity_;
    return count;
  }

 private:
  std::unique_ptr<int32_t[]> samples_;
  size_t capacity_;
  size_t first_ = 0;
  size_t size_ = 0;
};

}  // namespace tavrel
