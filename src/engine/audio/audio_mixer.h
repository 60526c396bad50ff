#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/audio/audio_prefetch.h"
#include "engine/slide_ctx.h"

namespace tavrel {

/// Mixes the timeline's audio items block by block, for previews and exports alike. It follows
/// every edit from its next block on, and keeps files open only near its position.
class AudioMixer {
 public:
  /// Begins at 0, in the context's present audio format.
  explicit AudioMixer(SlideCtx& slide);

  /// Only notes the position, and takes no lock.
  void Seek(int64_t time_us);

  /// Mixes the next 10 ms, or what is left of the timeline. An item that cannot be played leaves
  /// its path with the context.
  int MixBlock();

  std::span<const int16_t> block() const { return block_; }
  PcmFormat format() const { return format_; }

  /// Where the next block begins.
  int64_t time() const { return format_.TimeOf(position_); }
  bool AtEnd() const { return position_ >= format_.FrameAt(slide_.total_time); }

 private:
  /// An item that sounds now or soon.
  struct Track {
    std::shared_ptr<const AudioMedia> item;  ///< Only to know it again; read `settings`.
    AudioMedia settings;
    std::shared_ptr<ItemSound> sound;
    std::optional<double> weight;  ///< At the end of the last block.
  };

  void UpdateTracks();
  int AddToSum(Track& track, int64_t frames);

  SlideCtx& slide_;
  PcmFormat format_;
  int64_t position_ = 0;  ///< In sample frames, so that nothing drifts.
  std::vector<Track> tracks_;
  std::vector<int16_t> item_block_;
  std::vector<double> sum_;
  std::vector<int16_t> block_;
  AudioPrefetch prefetch_;
};

}  // namespace tavrel
