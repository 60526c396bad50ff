/*
 * Adds media items to a context, changes their settings and removes them. A new item is described
 * from its reserved name, a loader callback or the file, and only then appended under frame_mutex,
 * so slow probing does not hold the lock. The list owns the items through shared pointers, and
 * callers get raw pointers as handles. Setters with limits check or adjust the value, and one
 * shared helper stores it.
 */
#include "engine/timeline/slide_media.h"

#include <cmath>
#include <optional>

#include "engine/timeline/editing.h"
#include "media/probe.h"
#include "platform/log.h"
#include "platform/path.h"
#include "platform/webp_animation.h"

namespace tavrel {
namespace {

std::optional<MediaType> ReservedType(const std::string& name) {
  if (name == kMainPictureName) return MediaType::MainPicture;
  if (name == kMainVideoName) return MediaType::MainVideo;
  if (name == kGroupVideoName) return MediaType::GroupVideo;
  return std::nullopt;
}

bool IsValidCut(TimeRange cut) { return cut.start >= 0 && cut.end >= cut.start; }

// A start past the end of the media goes back to 0, so the clamped end never lies before the
// start. With a duration of 10, a cut of 12 to 15 becomes 0 to 10, and 2 to 99 becomes 2 to 10.
// Where the duration is 0, as for a still picture, every valid cut becomes 0 to 0.
TimeRange ClampedCut(TimeRange cut, int64_t duration) {
  return {cut.start > duration ? 0 : cut.start, std::min(cut.end, duration)};
}

MediaAttributes Probe(const SlideCtx& slide, const std::string& path) {
  const auto info = slide.pCBLoadVieo ? slide.pCBLoadVieo(path) : std::nullopt;
  // The callback's answer counts only with a size and a positive duration; otherwise the file's
  // own detection decides.
  if (info && !IsEmpty(info->size) && info->duration > 0) {
    LogDebug("apiAddMediaSource pCBLoadVieo w:%d h:%d \n", info->size.width, info->size.height);
    return {.duration_us = info->duration,
            .size = info->size,
            .rotate = info->rotate,
            .matrix = info->matrix};
  }
  const MediaAttributes file = DetectMediaTypeWithAttr(path);
  LogDebug("apiAddMediaSource DetectMediaTypeWithAttr w:%d h:%d \n", file.size.width,
           file.size.height);
  return file;
}

// The loader decides at which size a still picture is kept.
int AskLoaderForSizes(const SlideCtx& slide, SlideMedia& media) {
  LoadImageRequest request;
  slide.pCBLoadImage(media.path, LoadImageMode::Sizes, request);
  if (IsEmpty(request.source_size) || IsEmpty(request.size)) {
    return Fail(ErrorKind::PictureNotLoaded);
  }
  // The size now comes from the loader, so the turn found by the probe is dropped together with
  // the probed size.
  media.angleSelf = 0;
  media.display_size = request.source_size;
  media.load_size = request.size;
  return kOk;
}

int DescribeFile(const SlideCtx& slide, SlideMedia& media) {
  const MediaAttributes file = Probe(slide, media.path);
  if (IsEmpty(file.size)) return Fail(ErrorKind::MediaNotOpened);
  media.display_size = file.size;
  media.angleSelf = file.rotate;
  media.matrix = file.matrix;
  // Anything shorter than the shortest video is a still picture, and its duration stays 0 whatever
  // the probe found.
  if (file.duration_us < kShortestVideoUs) {
    media.media_type = MediaType::Picture;
    return slide.pCBLoadImage ? AskLoaderForSizes(slide, media) : kOk;
  }
  media.media_type = IsWebpFile(media.path) ? MediaType::AnimatedWebp : MediaType::VideoWithAudio;
  media.duration = file.duration_us;
  return kOk;
}

SlideMedia* Append(SlideCtx& slide, SlideMedia media) {
  const std::lock_guard lock(slide.frame_mutex);
  // The list holds a shared pointer, so the returned address stays valid when the list grows, for
  // as long as the item is kept.
  return slide.media_list.emplace_back(std::make_shared<SlideMedia>(std::move(media))).get();
}

template <typename Change>
int ChangeMedia(SlideCtx& slide, const SlideMedia* media, const Change& change) {
  return ChangeRecord(slide.frame_mutex, slide.media_list, media, change);
}

void RemoveElementsPlaying(SlideCtx& slide, const SlideMedia& media) {
  std::vector<SlideGroup*> leaf_groups;
  for (const auto& group : slide.group_list) {
    const size_t removed = std::erase_if(group->element_list, [&](const auto& element) {
      // An alias refers to a real item and not to another alias. Clearing an alias therefore takes
      // only its own elements, while clearing the source takes those of its aliases too.
      return IsOrAliases(*element->hMedia, media);
    });
    if (removed > 0 && group->blend_leaf) leaf_groups.push_back(group.get());
  }
  // RemoveGroup changes the list that the loop above walks, so it has to wait until the loop is
  // over. Only a blend leaf that lost an element goes; another group stays, even when left empty.
  for (SlideGroup* group : leaf_groups) RemoveGroup(slide, *group);
}

}  // namespace

Created<SlideMedia> apiAddMediaSource(SlideCtx& slide, const std::string& path, TimeRange cut) {
  LogDebug("apiAddMediaSource in time:%ld-%ld \n", cut.start, cut.end);
  if (path.empty() || !IsValidCut(cut)) return Fail(ErrorKind::BadArgument);

  SlideMedia media{.path = path};
  if (const auto type = ReservedType(path)) {
    media.media_type = *type;
  } else if (const int result = DescribeFile(slide, media); result < 0) {
    SetFailedMediaPath(slide, path);
    return result;
  }
  media.cut = ClampedCut(cut, media.duration);
  SlideMedia* added = Append(slide, std::move(media));
  LogDebug("apiAddMediaSource out path:%s hMedia:%p\n", path.c_str(), static_cast<void*>(added));
  return added;
}

Created<SlideMedia> apiAddMediaSource2(SlideCtx& slide, std::array<uint8_t, 4> pixel) {
  constexpr Size kOnePixel{1, 1};
  Picture picture = CopyPicture({pixel.data(), kOnePixel});
  if (!picture) return Fail(ErrorKind::OutOfMemory);
  return Append(slide, {.media_type = MediaType::MemoryPicture,
                        .display_size = kOnePixel,
                        .memory_picture = {std::make_shared<const Picture>(std::move(picture)),
                                           NewPictureKey()}});
}

Created<SlideMedia> apiDumpMediaSource(SlideCtx& slide, SlideMedia* media) {
  LogDebug("apiDumpMediaSource in hMedia:%p \n", static_cast<void*>(media));
  const std::lock_guard lock(slide.frame_mutex);
  const auto place = FindRecord(slide.media_list, media);
  if (place == slide.media_list.end()) return Fail(ErrorKind::BadArgument);

  auto alias = std::make_shared<SlideMedia>();
  alias->media_type = MediaType::Alias;
  // An alias of an alias points straight at the first source, so SourceOf needs a single step.
  alias->alias_source = media->alias_source ? media->alias_source : *place;
  return slide.media_list.emplace_back(std::move(alias)).get();
}

int apiSetMediaCutTime(SlideCtx& slide, SlideMedia* media, TimeRange cut) {
  if (!IsValidCut(cut)) return RefuseEdit();
  LogDebug("apiSetMediaCutTime hMedia:%p %ld-%ld\n", static_cast<void*>(media), cut.start, cut.end);
  return ChangeMedia(slide, media, [&] { media->cut = ClampedCut(cut, media->duration); });
}

int apiSetMediaVideoFilter(SlideCtx& slide, SlideMedia* media, FilterItemList filters) {
  LogDebug("apiSetMediaVideoFilter hMedia:%p \n", static_cast<void*>(media));
  return ChangeMedia(slide, media, [&] { media->filter_list = std::move(filters); });
}

int apiSetMediaRotateAngle(SlideCtx& slide, SlideMedia* media, int angle) {
  if (angle != 0 && angle != 180 && !IsQuarterTurn(angle)) return RefuseEdit();
  return ChangeMedia(slide, media, [&] {
    LogDebug("apiSetMediaRotateAngle angleUser:%d angleSelf:%d nAngle:%d\n", media->angleUser,
             media->angleSelf, angle);
    // The old turn is applied once more to undo it, as two quarter turns bring a size back. From
    // 1080x1920 at 90, setting 180 first gives 1920x1080, which the half turn leaves alone.
    media->display_size = Turned(Turned(media->display_size, media->angleUser), angle);
    media->angleUser = angle;
  });
}

int apiSetMediaFlip(SlideCtx& slide, SlideMedia* media, int flip) {
  // A negative value is made 0 first, because the bits of -1 would switch on both flips.
  const int bits = std::max(flip, 0) & (kFlipHorizontal | kFlipVertical);
  return ChangeMedia(slide, media, [&] { media->flip = bits; });
}

int apiSetMediaSpeed(SlideCtx& slide, SlideMedia* media, double speed) {
  if (!std::isfinite(speed)) return RefuseEdit();
  // Zero and negative speeds become normal speed, while infinity and NaN were refused above.
  return ChangeMedia(slide, media, [&] { media->speed = speed > 0 ? speed : 1; });
}

int apiSetMediaRepeat(SlideCtx& slide, SlideMedia* media) {
  return ChangeMedia(slide, media, [&] { media->repeat = true; });
}

int apiClearMediaRepeat(SlideCtx& slide, SlideMedia* media) {
  return ChangeMedia(slide, media, [&] { media->repeat = false; });
}

int apiSetMediaKeyRects(SlideCtx& slide, SlideMedia* media, std::vector<RectKeyframe> key_rects) {
  return ChangeMedia(slide, media, [&] { media->key_rects = std::move(key_rects); });
}

int apiSetMediaUserDraw(SlideCtx& slide, SlideMedia* media, UserDraw user_draw) {
  return ChangeMedia(slide, media, [&] { media->user_draw = user_draw; });
}

int apiSetMediaPreviewLoad(SlideCtx& slide, SlideMedia* media, bool preview_load) {
  return ChangeMedia(slide, media, [&] { media->preview_load = preview_load; });
}

int apiSetMediaShowFirstFrame(SlideCtx& slide, SlideMedia* media) {
  return ChangeMedia(slide, media, [&] { media->show_first_frame = true; });
}

int apiClearMedia(SlideCtx& slide, SlideMedia* media) {
  LogDebug("apiClearMedia hMedia:%p\n", static_cast<void*>(media));
  const int result = ChangeMedia(slide, media, [&] {
    // The elements go first, because an item that is still played would stay on the list.
    RemoveElementsPlaying(slide, *media);
    RemoveMediaIfUnplayed(slide, *media);
  });
  UpdateTotalTime(slide);
  return result;
}

}  // namespace tavrel
