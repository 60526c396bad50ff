#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/effect/filter_ctx.h"
#include "engine/time_range.h"
#include "media/media_type.h"
#include "media/picture/yuv_matrix.h"
#include "platform/error.h"

namespace tavrel {

class DecodedMedia;
struct SlideCtx;

/// Names that stand for pictures which the renderer supplies itself.
inline constexpr char kMainPictureName[] = "Main_Picture";
inline constexpr char kMainVideoName[] = "Main_Video";
inline constexpr char kGroupVideoName[] = "Group_Video";

/// One source that the timeline shows. Its settings change only under the context's frame_mutex.
struct SlideMedia {
  std::string path;
  MediaType media_type = MediaType::None;
  int64_t duration = 0;
  TimeRange cut;
  double speed = 1;
  bool repeat = false;

  int angleSelf = 0;  ///< The stream's own turn.
  int angleUser = 0;
  int flip = 0;
  Size display_size;  ///< The source's full size after both turns.
  Size load_size;     ///< At which the picture loader delivers a still picture; empty without one.
  YuvMatrix matrix = YuvMatrix::Bt601;  ///< Of a video's pictures, as its stream is tagged.

  FilterItemList filter_list;
  std::vector<RectKeyframe> key_rects;
  UserDraw user_draw;
  bool preview_load = false;      ///< The preview picture loader may supply its pixels.
  bool show_first_frame = false;  ///< A preview shows its first picture before anything else.

  std::shared_ptr<SlideMedia> alias_source;  ///< For an alias: the item whose pictures it shows.

  KeyedPicture memory_picture;  ///< The pixel of a colour.

  // The frame builder's state, under frame_mutex too.
  std::shared_ptr<DecodedMedia> decoded;  ///< Set while the item is among the context's open ones.
  KeyedPicture preview_picture;           ///< What the preview picture loader gave last.
  bool first_frame_shown = false;
};

/// The item whose pictures `media` shows.
inline SlideMedia& SourceOf(SlideMedia& media) {
  return media.alias_source ? *media.alias_source : media;
}
inline const SlideMedia& SourceOf(const SlideMedia& media) {
  return media.alias_source ? *media.alias_source : media;
}

inline bool IsOrAliases(const SlideMedia& media, const SlideMedia& other) {
  return &media == &other || media.alias_source.get() == &other;
}

/// Probes a file, or takes a reserved name. A failure leaves the path in `szFailedMediaPath`.
Created<SlideMedia> apiAddMediaSource(SlideCtx& slide, const std::string& path, TimeRange cut = {});

/// An item of one B,G,R,A pixel.
Created<SlideMedia> apiAddMediaSource2(SlideCtx& slide, std::array<uint8_t, 4> pixel);

/// An alias: the same pictures, turned and flipped the same way, with a filter list of its own.
Created<SlideMedia> apiDumpMediaSource(SlideCtx& slide, SlideMedia* media);

// An item that is not on the context's list is a bad argument. Setting what is set costs nothing.
int apiSetMediaCutTime(SlideCtx& slide, SlideMedia* media, TimeRange cut);
int apiSetMediaVideoFilter(SlideCtx& slide, SlideMedia* media, FilterItemList filters);
int apiSetMediaRotateAngle(SlideCtx& slide, SlideMedia* media, int angle);
int apiSetMediaFlip(SlideCtx& slide, SlideMedia* media, int flip);
int apiSetMediaSpeed(SlideCtx& slide, SlideMedia* media, double speed);
int apiSetMediaRepeat(SlideCtx& slide, SlideMedia* media);
int apiClearMediaRepeat(SlideCtx& slide, SlideMedia* media);
int apiSetMediaKeyRects(SlideCtx& slide, SlideMedia* media, std::vector<RectKeyframe> key_rects);
int apiSetMediaUserDraw(SlideCtx& slide, SlideMedia* media, UserDraw user_draw);
int apiSetMediaPreviewLoad(SlideCtx& slide, SlideMedia* media, bool preview_load);
int apiSetMediaShowFirstFrame(SlideCtx& slide, SlideMedia* media);

/// Removes the item with its aliases, and every element and blend leaf that plays one of them.
int apiClearMedia(SlideCtx& slide, SlideMedia* media);

}  // namespace tavrel
