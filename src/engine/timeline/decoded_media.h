#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "engine/effect/filter_ctx.h"
#include "engine/host_callbacks.h"
#include "engine/time_range.h"
#include "media/decode/media_decoder.h"
#include "media/media_type.h"
#include "platform/webp_animation.h"

namespace tavrel {

/// The settings that a file's pictures depend on. When one changes, the file is opened anew.
struct DecodeSettings {
  TimeRange cut;
  bool bgra = false;      ///< A video must not come as NV12.
  bool oriented = false;  ///< The pixels are turned and flipped here, not by the renderer.
  int angleUser = 0;      ///< 0 unless `oriented`, as the next.
  int flip = 0;
  Size size;  ///< Of a still picture before any turn, or of a video after. Empty for the file's.
  /// How long each frame that is made of the file lasts on the item's clock: the choice of its
  /// frames depends on it.
  int64_t made_frame_us = 0;

  bool operator==(const DecodeSettings&) const = default;
};

/// All that is needed to open a file, so that it can be done without looking at the timeline.
struct DecodeRecipe {
  std::string path;
  MediaType media_type = MediaType::None;
  int angleSelf = 0;
  DecodeSettings settings;
  int decode_threads = 0;
  LoadImageCallback pCBLoadImage;
};

/// The decoder and the current picture of a video, a still picture or an animated WebP. The frame
/// thread and the decode-ahead thread share it; whichever asks first opens the file.
class DecodedMedia {
 public:
  explicit DecodedMedia(DecodeRecipe recipe) : recipe_(std::move(recipe)) {}

  const DecodeRecipe& recipe() const { return recipe_; }

  /// The picture on show at `time_us` on the item's clock. After a failure the next call starts
  /// from scratch.
  int PictureAt(int64_t time_us, KeyedPicture& picture);

  /// Decodes the picture of a later `time_us` of a playing video now, so that PictureAt then finds
  /// it without waiting for the decoder. It is kept until PictureAt asks for a later time. A time
  /// that is not after every time decoded so far is passed over, and so is a failure, which
  /// PictureAt meets again.
  void DecodeAhead(int64_t time_us);

  KeyedPicture Current();

  // These two never wait for a decoder.
  bool HasPicture() const { return has_picture_; }
  /// Whether the last PictureAt was for that time, whatever came of it.
  bool WasAskedFor(int64_t time_us) const { return asked_time_ == time_us; }

 private:
  int Update(int64_t time_us);
  int LoadStill();
  int ShowWebpFrame(int64_t time_us);
  int OpenVideo();
  int ShowVideoFrame(int64_t time_us);

  struct Ahead {
    int64_t time_us = 0;
    KeyedPicture picture;
  };

  // Hands out a picture decoded ahead, if there is one for the time.
  bool TakeAhead(int64_t time_us, KeyedPicture& picture);

  const DecodeRecipe recipe_;
  std::atomic<bool> has_picture_ = false;
  std::atomic<int64_t> asked_time_ = -1;

  // The pictures decoded ahead, in order of time, and the one handed out last. Its lock comes after
  // mutex_, and is never held while decoding.
  std::mutex ahead_mutex_;
  std::deque<Ahead> ahead_;
  KeyedPicture handed_;

  std::mutex mutex_;
  int64_t decoded_time_ = -kMaxTime;  ///< Of the last Update.
  std::unique_ptr<MediaDecoderCtx> decoder_;
  Size frame_size_;  ///< Of the decoder's output.
  WebpAnimPtr webp_;
  TimeRange webp_frame_;  ///< The instants known to show the current WebP frame.
  PicturePool pool_;
  KeyedPicture current_;
};

}  // namespace tavrel
