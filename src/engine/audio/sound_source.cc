#include "engine/audio/sound_source.h"

#include <algorithm>

#include "platform/error.h"

namespace tavrel {
namespace {

// Always the same, so that the result does not depend on how it is asked for.
constexpr size_t kInputFrames = 1024;

}  // namespace

SoundProcessor::SoundProcessor(std::unique_ptr<SoundSource> input, PcmFormat format)
    : format_(format), input_(std::move(input)), block_(kInputFrames * format.channels) {}

int SoundProcessor::Read(std::span<int16_t> samples) {
  while (ready_.size() < samples.size()) {
    if (const int result = input_->Read(block_); result < 0) return result;
    if (const int result = Process(block_, ready_); result < 0) return result;
  }
  const auto end = ready_.begin() + std::ssize(samples);
  std::copy(ready_.begin(), end, samples.begin());
  ready_.erase(ready_.begin(), end);
  return kOk;
}

}  // namespace tavrel
