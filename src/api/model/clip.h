#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "api/handles.h"
#include "api/model/audio_track.h"
#include "engine/timeline/blend_tree.h"
#include "tavrel/clip.h"
#include "tavrel/clip_look.h"

namespace tavrel {

struct VEScene;
struct VirtualVideo;

enum class DisplayMode {
  Fit = TAVREL_DISPLAY_FIT,
  FitOverBlur = TAVREL_DISPLAY_FIT_OVER_BLUR,
  Fill = TAVREL_DISPLAY_FILL,
  Stretch = TAVREL_DISPLAY_STRETCH,
};

/// An entry of a clip's mosaic, logo-removal or zoom list.
template <typename Handle, typename Value>
struct ListItem {
  Handle* handle = nullptr;
  Value value;
};
using MosaicItem = ListItem<TavrelRegion, Rect>;
using ZoomListItem = ListItem<TavrelZoom, ZoomItem>;

/// A shader animation on a clip.
struct ShaderAnimation {
  std::string path;  ///< Empty for none.
  bool at_end = false;
  int64_t offset = 0;
  int64_t length = 0;
};

struct ChromaKey {
  std::array<uint8_t, 3> rgb{};
  int value1 = 0;
  int value2 = 0;
  int value3 = 0;
};

/// All that a host can set on a clip. Rectangles are fractions.
struct ClipSettings {
  TimeRange timeline;  ///< From the scene's start. See ElementWindow for an open end.
  TimeRange cut;
  /// The cut was given an end of 0: it plays to the file's end, and the clip lasts as long as its
  /// scene, however long that is made later.
  bool cut_to_end = false;
  double speed = 1;
  bool repeat = false;

  DisplayMode display_mode = DisplayMode::Fit;
  Rect rtShow;
  Rect clip_rect;
  std::vector<RectKeyframe> key_points;
  int rotate = 0;
  int flip = 0;
  int animation_angle = 0;
  uint32_t bk_color = 0;
  bool bottom_most = false;
  bool hidden = false;
  bool pre_preview = false;

  double opacity = 1;
  int64_t view_fade_in = 0;
  int64_t view_fade_out = 0;
  int caption_animation = TAVREL_ENTRY_NONE;
  int64_t caption_animation_time = 0;
  std::string mask_img;
  std::string mask_video;
  std::string big_path;
  UserDraw user_draw;

  int bright = 0;
  int contrast = 0;
  int saturation = 0;
  int vignette = 0;
  int sharp = 0;
  int white_balance = 0;
  int beauty_blur = 0;
  int beauty_bright = 0;
  int beauty_tone = 0;
  int thin_face = 0;
  int big_eye = 0;
  int blend_mode = TAVREL_BLEND_NORMAL;
  std::optional<ChromaKey> chroma_key;
  PictureRef lookup;
  std::string lookup_path;  ///< Where `lookup` was read from.
  ShaderAnimation animation;
  std::vector<MosaicItem> mosaic_list;
  std::vector<MosaicItem> delogo_list;
  std::vector<ZoomListItem> zoom_list;

  bool mute = false;
  float volume = 1;
  int64_t fade_in = 0;
  int64_t fade_out = 0;
  int audio_effect = 0;
  int ns_level = 0;
};

/// The landmarks of a still picture, found once on a render thread. Frames share it with the clip,
/// which may be deleted while one of them is drawn.
struct FaceCache {
  std::mutex mutex;
  bool face_ready = false;
  std::optional<FacePoints> face_points;
};

/// What a probe found out about a clip's file.
struct ClipSource {
  std::string path;
  MediaType nMediaType = MediaType::None;  ///< Picture, Audio, VideoWithAudio or MainPicture.
  Size size;
  double aspect = 0;  ///< As displayed; 0 when the file does not say.
  int64_t duration = 0;
  bool has_sound = false;
  int64_t sound_lead = 0;  ///< See SoundLead.
};

/// A blend tree in the engine, with the files that its leaves were opened on.
struct BuiltTree {
  BlendNode* root = nullptr;
  std::array<std::string, 2> paths;
};

/// A clip: one media file in a scene.
struct VEMedia {
  using Handle = MemberHandle<TavrelClip, VEMedia>;

  Handle handle{this};
  ClipSource source;
  ClipSettings settings;
  VEScene* scene = nullptr;
  const VirtualVideo* creator = nullptr;  ///< Of a caption: it frees one that is never added.
  std::shared_ptr<FaceCache> face = std::make_shared<FaceCache>();

  // In the engine. The item outlives a rebuild of the scene, so that its decoder stays open.
  SlideMedia* hMedia = nullptr;
  BuiltTree tree;  ///< Joins it with its mask video, or a video overlay with the picture below.
  TimelineSound sound;
};

/// Probes the file. Null when it holds neither picture nor sound.
std::unique_ptr<VEMedia> CreateClip(const std::string& path);

/// The clip of a whole-picture filter scene, which stands for all that lies below the scene.
std::unique_ptr<VEMedia> CreatePlaceholderClip();

/// The part of the file that the clip plays, with a real end; empty for a still picture. It is
/// cut on the clip's clock, so that its picture and its sound keep their offset when the frames
/// fall on the output's.
TimeRange PlayedCut(const VEMedia& clip);

/// How long it takes to play `length` of the file at the clip's speed.
int64_t PlayingTime(const VEMedia& clip, int64_t length);

/// When the clip shows, from the start of its scene, with which it ends at the latest. The length
/// is not above 0 for a clip that never shows.
TimeRange ElementWindow(const VEMedia& clip);

/// The same on the timeline.
TimeRange TimelineWindow(const VEMedia& clip);

}  // namespace tavrel
