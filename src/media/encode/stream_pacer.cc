#include "media/encode/stream_pacer.h"

#include "platform/clock.h"
#include "platform/log.h"

namespace tavrel {
namespace {

// Sound is cheap and would always be ahead; pictures are dear and should rarely have to wait.
constexpr std::array<int64_t, 2> kMaxLeadUs = {5 * kSecond, 200 * kMillisecond};

// A producer that is silent for so long may be waiting for the one that we hold. A file that is
// badly interleaved still plays.
constexpr std::chrono::seconds kPatience{30};

}  // namespace

void StreamPacer::Advance(Stream stream, int64_t time_us) {
  std::unique_lock lock(mutex_);
  reached_us_[stream] = time_us;
  advanced_.notify_all();

  const int64_t& other_us = reached_us_[stream == kVideo ? kAudio : kVideo];
  while (!released_ && time_us - other_us > kMaxLeadUs[stream]) {
    const int64_t seen_us = other_us;
    if (!advanced_.wait_for(lock, kPatience, [&] { return released_ || other_us != seen_us; })) {
      LogWarning("StreamPacer stopped waiting for a stream that stands at %ld", seen_us);
      released_ = true;
    }
  }
}

void StreamPacer::Release() {
  const std::lock_guard lock(mutex_);
  released_ = true;
  advanced_.notify_all();
}

}  // namespace tavrel
