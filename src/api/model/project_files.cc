/*
 * Gathers the paths that a project reads into one InputFiles, walking the scenes with their clips
 * first and the audio tracks after them. A path that names a program is expanded into the files
 * that FilesOfHostShader gives for it, while every other path goes through AddFilesReachedFrom.
 * PrepareExport stores the result with the output before it builds the project.
 */
#include "api/model/project_files.h"

#include "media/lists.h"
#include "render/program/filter_definition.h"
#include "render/program/host_shader.h"

namespace tavrel {
namespace {

void AddProgram(InputFiles& files, HostShaderKind kind, const std::string& path) {
  if (path.empty()) return;
  for (const std::string& file : FilesOfHostShader(kind, path)) files.Add(file);
}

void AddClip(InputFiles& files, const VEMedia& clip) {
  const ClipSettings& settings = clip.settings;
  for (const std::string* path :
       {&clip.source.path, &clip.sound.settings.path, &settings.mask_img, &settings.mask_video,
        &settings.big_path, &settings.lookup_path}) {
    AddFilesReachedFrom(*path, files);
  }
  AddProgram(files, HostShaderKind::Animation, settings.animation.path);
}

void AddScene(InputFiles& files, const VEScene& scene) {
  for (const auto& clip : scene.pMediaList) AddClip(files, *clip);
  const SceneSettings& settings = scene.settings;
  AddFilesReachedFrom(settings.masks.mask_video1, files);
  AddFilesReachedFrom(settings.masks.mask_video2, files);
  // Only a shader transition names a program; the path of any other type is followed like that of
  // a clip.
  if (settings.transition.type == TransitionType::Shader) {
    AddProgram(files, HostShaderKind::Transition, settings.transition.path);
  } else {
    AddFilesReachedFrom(settings.transition.path, files);
  }
  // A filter either carries its own path or is looked up by its id; an id that is not in the list
  // adds no file.
  if (const auto* path = std::get_if<std::string>(&scene.filter.data)) {
    AddProgram(files, HostShaderKind::Filter, *path);
  } else if (IsListedFilter(scene.filter.id)) {
    AddProgram(files, HostShaderKind::Filter, FindListedFilter(scene.filter.id).value_or(""));
  }
}

}  // namespace

InputFiles FilesReadBy(const VirtualVideo& project) {
  InputFiles files;
  for (const auto& scene : project.pSceneList) AddScene(files, *scene);
  for (const auto& track : project.pAudioList) AddFilesReachedFrom(track->settings.path, files);
  return files;
}

}  // namespace tavrel
