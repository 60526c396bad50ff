#pragma once

#include <cstdint>
#include <string>

#include "platform/ffmpeg.h"

// What coded sound needs so that a decoder can follow it from one clip into the next.

namespace tavrel {

/// The part of the stream's header that its packets cannot be decoded without. A file has only one
/// header, so all of its clips must agree in this. Tags, lengths and checksums are not part of it.
std::string DecoderSetupOf(const AVCodecParameters& codec);

/// Whether a decoder that begins on a packet gives no sound for it: a Vorbis packet only completes
/// the block before it.
bool FirstPacketOnlyPrimes(const AVCodecParameters& codec);

/// How much of the stream's first packet a decoder leaves out, in microseconds, as the header has
/// it for the encoder's priming: Opus's pre-skip.
int64_t SkippedAtStart(const AVCodecParameters& codec);

/// A bare FLAC file has no container to keep its times: each frame says where it lies, and the
/// header how long the whole is. This restates both for frames that come from several files.
class FlacRenumberer {
 public:
  /// `codec` describes the first of those files.
  explicit FlacRenumberer(const AVCodecParameters& codec);

  /// Makes the frame the next one of the stream. False for one that is damaged.
  bool Append(AVPacket& frame);

 private:
  void AttachStreamInfo(AVPacket& frame) const;

  std::string stream_info_;
  int64_t sample_count_ = 0;
};

}  // namespace tavrel
