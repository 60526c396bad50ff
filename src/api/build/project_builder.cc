/*
 * Brings pictures and sound into the engine in a fixed order. Transitions are paired first,
 * because that marks scenes as dirty, and the picture build works only on dirty scenes. Depending
 * on the scope, the pictures are then built or released, and the sound follows unless only
 * pictures were asked for. The first negative result ends the build.
 */
#include "api/build/project_builder.h"

#include "api/build/audio_builder.h"
#include "api/build/scene_builder.h"
#include "api/build/transition_builder.h"

namespace tavrel {
namespace {

int ApplyPictureSize(VirtualVideo& project) {
  if (project.hSlide->size == project.picture_size) return kOk;
  // Clips are placed in pixels of the frame, so a new size makes every placement stale.
  for (const auto& scene : project.pSceneList) scene->dirty = true;
  return apiSetFrameSize(*project.hSlide, project.picture_size);
}

/// A caption without an end stays to the end of the timeline as it is now.
void EndOpenCaptions(VirtualVideo& project) {
  for (const auto& scene : project.pSceneList) {
    TimeRange& timeline = scene->settings.timeline;
    if (!IsCaptionScene(*scene) || !timeline.IsOpen()) continue;
    // The end is written into the scene's own settings, so a timeline that grows later does not
    // move it.
    timeline.end = TimelineLength(project);
    scene->dirty = true;
  }
}

std::vector<BigCaption> BigCaptionsOf(const SceneList& scenes) {
  std::vector<BigCaption> captions;
  for (const auto& scene : scenes) {
    for (const auto& clip : scene->pMediaList) {
      const std::string& big_path = clip->settings.big_path;
      if (!big_path.empty()) captions.push_back({clip->source.path, big_path});
    }
  }
  return captions;
}

int BuildPictures(VirtualVideo& project) {
  if (const int result = ApplyPictureSize(project); result < 0) return result;
  EndOpenCaptions(project);
  SetBigCaptions(project.pictures, BigCaptionsOf(project.pSceneList));
  return qvVEBuildScene(*project.hSlide, project.pSceneList);
}

int ReleasePictures(VirtualVideo& project) {
  for (const auto& scene : project.pSceneList) {
    // This leaves each scene dirty, so the next build with pictures puts them back.
    const int result = BuildSceneWithoutPictures(*project.hSlide, *scene);
    if (result < 0) return result;
  }
  return kOk;
}

}  // namespace

int BuildProject(VirtualVideo& project, BuildScope scope) {
  qvVEBuildTransition(project.pSceneList);
  const int result = scope == BuildScope::Sound ? ReleasePictures(project) : BuildPictures(project);
  if (result < 0 || scope == BuildScope::Pictures) return result;
  return qvVEBuildAudio(project);
}

int SetMixFormat(SlideCtx& slide, PcmFormat format) {
  if (const int result = apiSetAudioChannels(slide, format.channels); result < 0) return result;
  return apiSetAudioSamples(slide, format.sample_rate);
}

}  // namespace tavrel
