#pragma once

#include <memory>
#include <string>
#include <vector>

#include "media/decode/audio_reader.h"
#include "media/encode/encoder.h"

namespace tavrel {

/// Feeds an encoder with a range of a file's sound, from its last sample to its first. Where the
/// file has no sound in the range, it is silence.
class ReversedSound {
 public:
  static constexpr PcmFormat kFormat{2, 44100};

  /// Null when the file has no sound that can be decoded.
  static std::unique_ptr<ReversedSound> Open(const std::string& path, int64_t start_us,
                                             int64_t end_us);

  /// Pushes on until the sound is `length_us` long, or all of it is pushed.
  int PushUpTo(RtmpContext& encoder, int64_t length_us);

 private:
  int ReadChunk();

  std::unique_ptr<AudioReaderCtx> reader_;
  // All in sample frames, so that chunks meet exactly.
  int64_t start_ = 0;
  int64_t chunk_start_ = 0;  ///< In the file.
  int64_t pushed_ = 0;
  std::vector<int16_t> chunk_;
  std::span<const int16_t> unpushed_;
};

}  // namespace tavrel
