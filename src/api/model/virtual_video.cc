#include "api/model/virtual_video.h"

#include <algorithm>

#include "api/model/ownership.h"
#include "api/run/preview_control.h"
#include "platform/log.h"

namespace tavrel {
namespace {

/// The application object. Loading the library constructs it and does nothing else.
struct CTavrelApp {
  /// Runs when the first project is made.
  void InitInstance() { CaptureFfmpegLog(); }
};

constinit CTavrelApp theApp;

}  // namespace

std::shared_ptr<VirtualVideo> CreateProject() {
  theApp.InitInstance();
  auto project = std::make_shared<VirtualVideo>();
  project->hSlide = apiCreateSlide();
  SlideCtx& slide = *project->hSlide;
  // Two leaves of one file seldom play the same instant of it.
  slide.share_node_media = false;
  slide.pCBLoadVieo = callback_load_video_info;
  slide.pCBLoadImage = std::bind_front(callback_load_image, std::ref(project->pictures));
  slide.cb_preview_image = std::bind_front(callback_preview_image, std::ref(project->pictures));
  return project;
}

void CloseProject(VirtualVideo& project) {
  // Without the lock: the finish callback may be inside a call that waits for it.
  project.preview.fresh_player.Stop();

  const std::lock_guard lock(project.project_mutex);
  StopPreview(project);
  Unattached<VEMedia>::DropIf([&](const VEMedia& clip) { return clip.creator == &project; });
}

int64_t TimelineLength(const VirtualVideo& project) {
  int64_t end = 0;
  for (const auto& scene : project.pSceneList) {
    if (HasContent(*scene)) end = std::max(end, scene->settings.timeline.end);
  }
  for (const auto& track : project.pAudioList) end = std::max(end, track->settings.timeline.end);
  return end;
}

}  // namespace tavrel
