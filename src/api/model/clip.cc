#include "api/model/clip.h"

#include <algorithm>

#include "api/model/media_info_cache.h"
#include "api/model/scene.h"
#include "media/picture/image_cache.h"
#include "platform/clock.h"
#include "platform/log.h"

namespace tavrel {
namespace {

std::optional<ClipSource> ProbeSource(const std::string& path) {
  if (const auto cached = ImageCacheSearch(path)) {
    return ClipSource{path, MediaType::Picture, cached->picture->size};
  }
  const std::optional<MediaInfo> info = GetMediaInfoLite(path);
  if (!info) return std::nullopt;

  ClipSource source{.path = path,
                    .size = {info->video.width, info->video.height},
                    .aspect = info->video.display_aspect,
                    .duration = std::min(info->duration_us, kMaxTime),
                    .has_sound = info->audio.channels > 0 && info->audio.sample_rate > 0};
  source.sound_lead = SoundLead(*info);
  if (IsEmpty(source.size)) {
    if (!source.has_sound) return std::nullopt;
    source.nMediaType = MediaType::Audio;
  } else if (source.duration < kShortestVideoUs) {
    source.nMediaType = MediaType::Picture;
    source.has_sound = false;
  } else {
    source.nMediaType = MediaType::VideoWithAudio;
  }
  return source;
}

bool IsStill(const VEMedia& clip) {
  return clip.source.nMediaType == MediaType::Picture ||
         clip.source.nMediaType == MediaType::MainPicture;
}

/// When the clip would end, from the start of its scene, if the scene had no end.
int64_t OwnEnd(const VEMedia& clip) {
  const ClipSettings& settings = clip.settings;
  if (!settings.timeline.IsOpen()) return settings.timeline.end;
  if (IsStill(clip) || settings.repeat || settings.cut_to_end) return kMaxTime;
  // A video that is sped up holds its last picture for the time that it saves. One that plays to
  // the file's end lasts as long as the file from its cut on, and so holds its last picture for
  // the time by which its sound leads.
  const int64_t length = settings.cut.IsOpen() ? PlayedCut(clip).Length() + clip.source.sound_lead
                                               : settings.cut.Length();
  return settings.timeline.start + std::max(length, PlayingTime(clip, length));
}

}  // namespace

std::unique_ptr<VEMedia> CreateClip(const std::string& path) {
  const std::optional<ClipSource> source = ProbeSource(path);
  if (!source) return nullptr;
  LogKernel("qvVESceneCreateMedia nMediaType:%d size:%dx%d aspect:%.1f\n",
            static_cast<int>(source->nMediaType), source->size.width, source->size.height,
            source->aspect);
  auto clip = std::make_unique<VEMedia>();
  clip->source = *source;
  return clip;
}

std::unique_ptr<VEMedia> CreatePlaceholderClip() {
  auto clip = std::make_unique<VEMedia>();
  clip->source = {kMainPictureName, MediaType::MainPicture};
  clip->settings.display_mode = DisplayMode::Stretch;
  return clip;
}

TimeRange PlayedCut(const VEMedia& clip) {
  if (IsStill(clip)) return {};
  const TimeRange cut = clip.settings.cut;
  const int64_t duration = clip.source.duration;
  const int64_t lead = clip.source.sound_lead;
  // A cut that starts at the file's end shows its last picture.
  return {std::min((cut.start <= duration ? cut.start : 0) + lead, duration),
          cut.IsOpen() ? duration : std::min(cut.end + lead, duration)};
}

int64_t PlayingTime(const VEMedia& clip, int64_t length) {
  const double time = static_cast<double>(length) / clip.settings.speed;
  return static_cast<int64_t>(std::min(time, static_cast<double>(kMaxTime)));
}

TimeRange ElementWindow(const VEMedia& clip) {
  const int64_t scene_length = clip.scene->settings.timeline.Length();
  if (IsCaptionScene(*clip.scene)) return {0, scene_length};
  return {clip.settings.timeline.start, std::min(OwnEnd(clip), scene_length)};
}

TimeRange TimelineWindow(const VEMedia& clip) {
  const int64_t scene_start = clip.scene->settings.timeline.start;
  const TimeRange window = ElementWindow(clip);
  return {scene_start + window.start, scene_start + window.end};
}

}  // namespace tavrel
