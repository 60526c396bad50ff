/*
 * Translates a clip's settings into the list of filters that the renderer takes, converting units
 * on the way: percentages to fractions and times to seconds on the project's timeline. Settings at
 * their neutral value add no entry, so an untouched clip gives an empty list. A main picture is
 * the exception, as it takes its scene's filter and ignores its own settings. The clip must be in
 * a scene, whose filter and timeline are read here.
 */
#include "api/build/clip_filters.h"

#include <algorithm>

#include "api/model/scene.h"
#include "api/run/engine_callbacks.h"
#include "platform/clock.h"

namespace tavrel {
namespace {

double Seconds(int64_t time_us) { return static_cast<double>(time_us) / kSecond; }

// An adjustment of 0 changes nothing, and is left out: a clip without any may need no drawing.
FilterItemList ColourAdjustments(const ClipSettings& settings) {
  FilterItemList list = {
      {VFT_ID_BRIGHT, settings.bright},         {VFT_ID_CONTRAST, settings.contrast},
      {VFT_ID_SATURATION, settings.saturation}, {VFT_ID_VIGNETTE, settings.vignette},
      {VFT_ID_SHARP, settings.sharp},           {VFT_ID_WHITE_BALANCE, settings.white_balance}};
  // std::get throws for any other type, so every entry listed above must hold an int.
  std::erase_if(list, [](const FilterItem& item) { return std::get<int>(item.data) == 0; });
  return list;
}

void AppendBeauty(const ClipSettings& settings, FilterItemList& list) {
  const auto percent = [](int value) { return std::clamp(value, 0, 100); };
  const BeautyParam beauty{percent(settings.beauty_blur), percent(settings.beauty_bright),
                           percent(settings.beauty_tone)};
  // After clamping no value is negative, so the sum is above 0 exactly when at least one of them
  // is; -20 counts as 0 and 150 as 100.
  if (beauty.blur + beauty.bright + beauty.tone > 0) list.push_back({VFT_ID_BEAUTY, beauty});
}

void AppendRegions(const VEMedia& clip, FilterItemList& list) {
  const ClipSettings& settings = clip.settings;
  for (const MosaicItem& item : settings.mosaic_list) list.push_back({VFT_ID_MOSAIC, item.value});
  for (const MosaicItem& item : settings.delogo_list) list.push_back({VFT_ID_DELOGO, item.value});
  // Taken by value: the scene's start is written into the copy, and is read anew on each build.
  for (ZoomListItem item : settings.zoom_list) {
    item.value.scene_start = clip.scene->settings.timeline.start;
    list.push_back({VFT_ID_ZOOM, item.value});
  }
}

FilterItem AnimationItem(const VEMedia& clip) {
  const ShaderAnimation& animation = clip.settings.animation;
  const TimeRange shown = TimelineWindow(clip);
  // For a clip shown from 10 to 18 s and a length of 2 s, `at_end` gives 16 to 18 s, and otherwise
  // an offset of 1 s gives 11 to 13 s. With no length and not at the end, it runs from 11 to 18 s.
  const int64_t start =
      animation.at_end ? shown.end - animation.length : shown.start + animation.offset;
  const int64_t end = animation.length > 0 ? start + animation.length : shown.end;
  return {VFT_ID_ANIMATION, animation.path, Seconds(start), Seconds(end)};
}

DlibFaceParam FaceParam(const VEMedia& clip) {
  DlibFaceParam face{.thin_face = clip.settings.thin_face / 100.0,
                     .big_eye = clip.settings.big_eye / 100.0};
  if (clip.source.nMediaType == MediaType::Picture) {
    // The loader captures its own copies of the two members, so it holds no reference to the clip.
    face.fnLoadDlibFaceData = [cache = clip.face, source = clip.source](FacePoints& points) {
      return callback_dlib_face_data(source, *cache, points);
    };
  }
  return face;
}

ChromaKeyParam ChromaParam(const ChromaKey& key) {
  // The second value has a different scale: 25 becomes 0.5 and 100 becomes 2, while the others end
  // at 1 for 100.
  return {key.rgb, key.rgb, key.value1 / 100.0, key.value2 / 50.0, key.value3 / 100.0};
}

}  // namespace

FilterItemList qvVEMediaBuildFilter(const VEMedia& clip) {
  if (clip.source.nMediaType == MediaType::MainPicture) return {clip.scene->filter};

  const ClipSettings& settings = clip.settings;
  FilterItemList list = ColourAdjustments(settings);
  AppendBeauty(settings, list);
  if (settings.lookup) list.push_back({VFT_ID_LOOKUP, settings.lookup});
  AppendRegions(clip, list);
  if (settings.blend_mode > 0) list.push_back({VFT_ID_BLEND, settings.blend_mode});
  if (!settings.animation.path.empty()) list.push_back(AnimationItem(clip));
  // One filter carries both strengths, so either of them is enough to add it.
  if (settings.thin_face != 0 || settings.big_eye != 0) {
    list.push_back({VFT_ID_DLIB_FACE, FaceParam(clip)});
  }
  if (settings.chroma_key) list.push_back({VFT_ID_CHROMA_KEY, ChromaParam(*settings.chroma_key)});
  return list;
}

}  // namespace tavrel
