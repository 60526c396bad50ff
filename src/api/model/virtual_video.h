#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/model/scene.h"
#include "api/run/engine_callbacks.h"
#include "api/run/preview_state.h"
#include "api/run/render_thread.h"
#include "engine/slide_ctx.h"
#include "tavrel/project.h"

namespace tavrel {

/// Kept for the host; neither preview nor export uses them.
struct ParticleSettings {
  std::string particle_image;
  int particle_size = 0;
  int particle_life_time = 0;
  int particle_angle = 0;
  bool particle_recording = false;
  bool particle_saved = false;
};

/// A project: what the host has put on the timeline, and the engine and renderers that play it.
struct VirtualVideo {
  /// Every call on the project holds it, outside all of the engine's locks, except those that stop
  /// a run or ask how far it is. The host's finish and error callbacks run without it.
  std::mutex project_mutex;

  SceneList pSceneList;  ///< Caption scenes too.
  std::vector<std::unique_ptr<VEAudioMedia>> pAudioList;
  std::atomic<int64_t> timeline_length = 0;  ///< As of the last edit, for those without the lock.
  Size picture_size{640, 360};
  float display_ratio = 16.0F / 9;
  PcmFormat output_format{2, 44100};  ///< Of exports; a preview mixes for its device.
  ParticleSettings particles;

  PictureLoading pictures;
  EditRenderers edit_gl;  ///< Draw exports and snapshots.
  PreviewState preview;

  TavrelErrorCallback error_notify_cb = nullptr;
  std::atomic<bool> exporting = false;
  std::atomic<bool> export_stopped = false;

  /// Last, so that its threads have ended before anything that its callbacks use is freed.
  std::unique_ptr<SlideCtx> hSlide;
};

using Projects = HandleTable<TavrelProject, VirtualVideo>;

inline bool IsPlaying(const VirtualVideo& project) {
  return project.hSlide->play_state == PlayState::Playing;
}

/// Whether a preview plays or is paused. A live project is always fully built.
inline bool IsLive(const VirtualVideo& project) { return IsPreviewLive(*project.hSlide); }

std::shared_ptr<VirtualVideo> CreateProject();

/// Ends every thread of the project. Nothing can be run on it afterwards.
void CloseProject(VirtualVideo& project);

/// The latest end of any track, or of any scene that is not empty.
int64_t TimelineLength(const VirtualVideo& project);

}  // namespace tavrel
