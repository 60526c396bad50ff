#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api/model/clip.h"
#include "platform/path.h"
#include "tavrel/transition.h"

namespace tavrel {

enum class SceneKind {
  Normal = 0,
  PictureInPicture = 1,
  Filter = 2,
  Overlay = 3,
  Sticker = 4,
  Caption = 5,
  GroupCaption = 6,
};

enum class TransitionType { None = 0, GrayPicture = 6, Shader = 7 };

enum class TransitionMode {
  None = TAVREL_TRANSITION_NONE,
  Overlap = TAVREL_TRANSITION_OVERLAP,
  BeforeCut = TAVREL_TRANSITION_BEFORE_CUT,
  AcrossCut = TAVREL_TRANSITION_ACROSS_CUT,
  AfterCut = TAVREL_TRANSITION_AFTER_CUT,
};

struct Transition {
  TransitionMode mode = TransitionMode::None;
  TransitionType type = TransitionType::None;
  std::string path;  ///< The grey picture or the shader.
  int64_t duration = 0;

  bool Exists() const {
    return mode != TransitionMode::None && type != TransitionType::None && duration > 0;
  }
  bool operator==(const Transition&) const = default;
};

/// A wipe is drawn from a grey JPEG picture, or in an overlap from a mask.
inline bool IsGreyWipe(std::string_view path) { return HasExtension(path, {".jpg", ".jpeg"}); }
inline bool IsMaskWipe(std::string_view path) { return HasExtension(path, {".zolp"}); }

/// A transition that has a scene on both its sides.
struct Passage {
  Transition transition;
  TimeRange window;  ///< On the timeline, within the time that the two scenes have for it.

  bool Exists() const { return window.Length() > 0; }
  bool operator==(const Passage&) const = default;
};

/// The mask videos of a group caption.
struct CaptionMasks {
  std::string mask_video1;
  std::string mask_video2;    ///< Empty when the first holds both, each as one half of its picture.
  bool side_by_side = false;  ///< The halves are left and right, not top and bottom.
  Rect mask_video_rect;
};

/// All that a host can set on a scene.
struct SceneSettings {
  TimeRange timeline;
  bool repeat = false;
  bool disabled = false;
  int pip_level = 0;
  Transition transition;  ///< Out of this scene, into the next.
  CaptionMasks masks;
};

/// A stretch of the timeline that holds clips.
struct VEScene {
  using Handle = MemberHandle<TavrelScene, VEScene>;

  Handle handle{this};
  SceneKind nType = SceneKind::Normal;
  SceneSettings settings;
  FilterItem filter;  ///< What a whole-picture filter scene applies.
  std::vector<std::unique_ptr<VEMedia>> pMediaList;
  VirtualVideo* project = nullptr;

  Passage in_transition;
  Passage out_transition;

  // In the engine. A dirty scene gets all its elements anew at the next build.
  bool dirty = true;
  SlideGroup* hGroup = nullptr;
  SlideGroup* hInGroup = nullptr;   ///< Plays the scene's side of the transition into it.
  SlideGroup* hOutGroup = nullptr;  ///< The same for the transition out of it.
  BuiltTree mask_tree;
  std::vector<SlideMedia*> extra_media;  ///< Items that live only as long as the elements.
};

using SceneList = std::vector<std::unique_ptr<VEScene>>;

/// Null when the range is no range that a scene can have.
std::unique_ptr<VEScene> CreateScene(SceneKind kind, TimeRange timeline);

VEMedia& AppendClip(VEScene& scene, std::unique_ptr<VEMedia> clip);

inline bool IsCaptionScene(const VEScene& scene) {
  return scene.nType == SceneKind::Caption || scene.nType == SceneKind::GroupCaption;
}

/// Whether there is anything to build.
bool HasContent(const VEScene& scene);

/// Where the scene's kind lies in the stack; 0 is the bottom.
int LayerOf(const VEScene& scene);

/// The normal scene on the other side of the transition out of, or into, `scene`; else null.
VEScene* qvVEFindNextScene(const SceneList& scenes, const VEScene& scene);
VEScene* qvVEFindPrevScene(const SceneList& scenes, const VEScene& scene);

}  // namespace tavrel
