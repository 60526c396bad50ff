#pragma once

#include <atomic>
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

  const DecodeRecipe recipe_;
  std::atomic<bool> has_picture_ = false;
  std::atomic<int64_t> asked_time_ = -1;

  std::mutex mutex_;
  std::unique_ptr<MediaDecoderCtx> decoder_;
  Size frame_size_;  ///< Of the decoder's output.
  WebpAnimPtr webp_;
  TimeRange webp_frame_;  ///< The instants known to show the current WebP frame.
  PicturePool pool_;
  KeyedPicture current_;
};

}  // namespace tavrel
