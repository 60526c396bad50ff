#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "media/pcm.h"

namespace tavrel {

/// An endless stream of interleaved sound. What has run out goes on as silence, which carries the
/// last samples and the echoes out of the processors behind it.
class SoundSource {
 public:
  virtual ~SoundSource() = default;

  /// Fills all of `samples`, a whole number of sample frames. Returns kOk or a failure.
  virtual int Read(std::span<int16_t> samples) = 0;
};

/// A source that works on another one. It reads as far ahead as it must to fill each request, and
/// leaves out any delay of its own: its first sample belongs to its input's first.
class SoundProcessor : public SoundSource {
 public:
  SoundProcessor(std::unique_ptr<SoundSource> input, PcmFormat format);

  int Read(std::span<int16_t> samples) final;

 protected:
  /// Appends to `output` what one more block of input gives, which may be nothing yet.
  virtual int Process(std::span<const int16_t> input, std::vector<int16_t>& output) = 0;

  const PcmFormat format_;

 private:
  std::unique_ptr<SoundSource> input_;
  std::vector<int16_t> block_;
  std::vector<int16_t> ready_;
};

}  // namespace tavrel
