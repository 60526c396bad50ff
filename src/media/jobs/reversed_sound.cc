/*
 * Reads a range of sound in chunks from its end towards its start, and reverses each chunk in
 * memory. PushUpTo hands out what the caller's length allows and calls ReadChunk when nothing is
 * left over, so a chunk may be spread over many calls.
 */
#include "media/jobs/reversed_sound.h"

#include <algorithm>

namespace tavrel {
namespace {

constexpr int64_t kChunkUs = 2 * kSecond;

}  // namespace

std::unique_ptr<ReversedSound> ReversedSound::Open(const std::string& path, int64_t start_us,
                                                   int64_t end_us) {
  auto sound = std::make_unique<ReversedSound>();
  sound->reader_ = AudioLoad2(path);
  if (!sound->reader_ || AudioSetOutFormat(*sound->reader_, kFormat) <= 0) return nullptr;
  sound->start_ = kFormat.FrameAt(start_us);
  sound->chunk_start_ = kFormat.FrameAt(end_us);
  return sound;
}

int ReversedSound::PushUpTo(RtmpContext& encoder, int64_t length_us) {
  const int64_t wanted = kFormat.FrameAt(length_us);
  while (pushed_ < wanted && (!unpushed_.empty() || chunk_start_ > start_)) {
    if (const int result = unpushed_.empty() ? ReadChunk() : kOk; result < 0) return result;
    const int64_t count = std::min(wanted - pushed_, std::ssize(unpushed_) / kFormat.channels);
    const std::span<const int16_t> samples = unpushed_.first(count * kFormat.channels);
    if (const int result = apiEncoderPushAudio(encoder, samples); result < 0) return result;
    unpushed_ = unpushed_.subspan(samples.size());
    pushed_ += count;
  }
  return kOk;
}

int ReversedSound::ReadChunk() {
  // The chunk at the range's start takes what remains: 5 s are read as 3 to 5, 1 to 3 and 0 to 1.
  const int64_t count = std::min(kFormat.FrameAt(kChunkUs), chunk_start_ - start_);
  chunk_start_ -= count;
  chunk_.assign(count * kFormat.channels, 0);
  int result = AudioSeek(*reader_, kFormat.TimeOf(chunk_start_));
  if (result >= 0) result = AudioGetData(*reader_, chunk_);
  if (result < 0) return result;

  // Reversing all samples also swaps left and right.
  std::ranges::reverse(chunk_);
  for (size_t at = 0; at < chunk_.size(); at += kFormat.channels) {
    std::swap(chunk_[at], chunk_[at + 1]);
  }
  // A view into chunk_, which the next read overwrites, so PushUpTo reads again only once this is
  // empty.
  unpushed_ = chunk_;
  return kOk;
}

}  // namespace tavrel
