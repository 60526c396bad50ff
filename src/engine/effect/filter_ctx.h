#pragma once

#include <span>
#include <string>
#include <vector>

#include "engine/effect/effect_params.h"
#include "engine/host_callbacks.h"
#include "engine/time_range.h"

namespace tavrel {

/// A picture with its FrameLayer::resourceId.
struct KeyedPicture {
  PictureRef picture;
  uint64_t key = 0;
};

/// What the effect engines have loaded or made for an entry.
struct EntryCache {
  KeyedPicture overlay;         ///< The mask, or else the grey picture.
  KeyedPicture colored;         ///< A still picture after the colour effects.
  uint64_t colored_source = 0;  ///< The key of the picture that `colored` was made from.
  Picture scaled_mask;          ///< The CPU compositor's mask, at the size of the source.
  PicturePool work_pictures;
};

struct FilterEntry {
  EffectParams params;
  /// On the clock of the times that the effect engines are given. That is always the group's: an
  /// element's window is its range within the group, a group's is 0 to its length.
  TimeRange window;
  EntryCache cache;
};

/// The effect entries of one element or group.
struct FilterCtx {
  std::vector<FilterEntry> entries;
  LoadImageCallback pCBLoadImage;  ///< Loads grey pictures. Without it they are read directly.
  std::string failed_path;         ///< The grey picture or mask that could not be loaded last.
};

/// Appends an entry. Fails with ErrorKind::MediaNotOpened when its grey picture cannot be read.
int apiFilterAddFilter(FilterCtx& filter, const EffectParams& params, TimeRange window);

/// Sets the first entry's window.
void apiFilterSetTimeRange(FilterCtx& filter, TimeRange window);

/// Drops the pictures that the entries have loaded or made.
void apiFilterResetCache(FilterCtx& filter);

/// The picture that an effect context places, with what its media item says about it.
struct SourcePicture {
  KernelPixFmt fmt = KernelPixFmt::None;
  PictureRef picture;  ///< Null for the formats without pixels, but on the CPU path.
  uint64_t key = 0;    ///< 0 for pixels that change from frame to frame.
  int group_id = -1;

  Size display_size;  ///< What crops refer to. The frame's size for formats without pixels.
  int angle = 0;      ///< The stream's and the user's turn together.
  int flip = 0;
  bool oriented = false;  ///< The pixels are already turned and flipped, as on the CPU path.

  std::span<const RectKeyframe> key_rects;
  int64_t file_time = 0;  ///< The instant on the clock of `key_rects`.
  std::span<const FilterItem> filter;
  UserDraw user_draw;
};

/// Appends a layer to `frame` for each entry that shows at `time_us`.
int apiFilterProcessPreviewFrame(FilterCtx& filter, int64_t time_us, const SourcePicture& source,
                                 FrameList& frame);

/// Paints those entries into `target` on the processor. The source is B,G,R,A and oriented.
int apiFilterProcessFrame(FilterCtx& filter, int64_t time_us, const SourcePicture& source,
                          PixelView target);

/// A crop in `display_size` pixels as pixels of the source's picture as it is stored.
Rect StoredCrop(const SourcePicture& source, const Rect& crop);

}  // namespace tavrel
