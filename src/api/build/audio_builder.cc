/*
 * Works out the sound that each clip should make now, compares it with the settings last stored
 * for it, and hands what has changed to the engine. A clip's settings are derived afresh from the
 * clip and its scene on each build, while a project track brings its own settings and `dirty`.
 * Both go through BuildSound, which makes the engine item once and then configures it. `dirty`
 * falls only when every setting was accepted, so a failed sound is tried again by the next build.
 */
#include "api/build/audio_builder.h"

#include <algorithm>

#include "api/build/scene_elements.h"
#include "api/model/media_info_cache.h"
#include "platform/path.h"

namespace tavrel {
namespace {

bool IsHeard(const VEMedia& clip) {
  const VEScene& scene = *clip.scene;
  return clip.source.has_sound && !clip.settings.mute && scene.nType != SceneKind::Overlay &&
         !IsCaptionScene(scene);
}

/// Whether the picture starts again each time that it has played its cut.
bool Loops(const VEMedia& clip, TimeRange window, int64_t playing_time) {
  const VEScene& scene = *clip.scene;
  // A repeating scene makes its only clip loop just when the clip's window is exactly one playing:
  // for a playing time of 3 s, 0 to 3 s loops and 1 to 4 s does not.
  return clip.settings.repeat || (scene.settings.repeat && scene.pMediaList.size() == 1 &&
                                  window == TimeRange{0, playing_time});
}

/// When the sound plays, from the scene's start: as long as the picture moves.
TimeRange SoundWindow(const VEMedia& clip, bool loops, int64_t playing_time) {
  const TimeRange window = ElementWindow(clip);
  // A window of 1 to 6 s with a playing time of 3 s gives sound from 1 to 4 s.
  if (!loops) return {window.start, std::min(window.end, window.start + playing_time)};
  // When only the scene repeats, the sound goes on past the clip's own window to the scene's end.
  return clip.settings.repeat ? window : TimeRange{0, clip.scene->settings.timeline.Length()};
}

std::optional<TrackSettings> OwnSoundOf(const VEMedia& clip) {
  if (!IsHeard(clip)) return std::nullopt;
  const VEScene& scene = *clip.scene;
  const ClipSettings& settings = clip.settings;
  const TimeRange cut = PlayedCut(clip);
  const int64_t playing_time = PlayingTime(clip, cut.Length());
  const bool loops = Loops(clip, ElementWindow(clip), playing_time);
  const TimeRange window = SoundWindow(clip, loops, playing_time);
  if (window.Length() <= 0) return std::nullopt;

  // Sound that begins or ends inside a transition fades with it.
  const TimeRange range = scene.settings.timeline;
  // Positive only where the sound overlaps the transition: a transition of 2 s and a sound that
  // starts at 0.5 s give 1.5 s. The longer of this and the clip's own fade is used.
  const int64_t coming_in = scene.in_transition.window.Length() - window.start;
  const int64_t going_out = scene.out_transition.window.Length() - (range.Length() - window.end);
  return TrackSettings{.path = clip.source.path,
                       .cut = cut,
                       .timeline = {range.start + window.start, range.start + window.end},
                       .volume = settings.volume,
                       .speed = settings.speed,
                       .fade_in = std::max(settings.fade_in, coming_in),
                       .fade_out = std::max(settings.fade_out, going_out),
                       .effect = settings.audio_effect,
                       .ns_level = settings.ns_level,
                       .loop = loops};
}

std::optional<MediaInfo> InfoOf(const std::string& path) {
  return IsFileReadable(path) ? GetMediaInfoLite(path) : std::nullopt;
}

bool IsMediaWithoutSound(const std::string& path) {
  // A file that cannot be read does not count as silent, so BuildSound still tries to add it and
  // can report its path.
  const auto info = InfoOf(path);
  return info && info->audio.channels <= 0;
}

/// The cut on the file's clock, for a cut on that of its clips.
TimeRange FileCut(TimeRange cut, int64_t lead) {
  return {cut.start + lead, cut.IsOpen() ? cut.end : cut.end + lead};
}

int ConfigureItem(SlideCtx& slide, AudioMedia* item, const TrackSettings& settings, int64_t lead) {
  // Every call runs, in this order, even when an earlier one fails; FirstError gets the results
  // afterwards.
  return FirstError({apiSetAudioMediaTimeline(slide, item, settings.timeline),
                     apiSetAudioMediaVolFactor(slide, item, settings.volume),
                     apiSetAudioMediaFadeTime(slide, item, settings.fade_in, settings.fade_out),
                     apiSetAudioMediaCutTime(slide, item, FileCut(settings.cut, lead)),
                     apiSetAudioMediaPlaySpeed(slide, item, settings.speed),
                     apiSetAudioMediaEffect(slide, item, settings.effect),
                     apiSetAudioMediaNsLevel(slide, item, settings.ns_level),
                     apiSetAudioMediaLoop(slide, item, settings.loop)});
}

/// `lead` is the file's SoundLead where the cut is not on the file's clock yet.
int BuildSound(SlideCtx& slide, TimelineSound& sound, int64_t lead = 0) {
  const TrackSettings& settings = sound.settings;
  if (!sound.dirty || (!sound.audio_item && IsMediaWithoutSound(settings.path))) return kOk;
  if (!sound.audio_item) {
    const auto item = apiAddAudioMedia2(slide, settings.path, settings.timeline);
    if (!item) {
      SetFailedMediaPath(slide, settings.path);
      return item.result;
    }
    // Stored before it is configured, so that a retry after a failure below does not add the file
    // twice.
    sound.audio_item = item.record;
  }
  const int result = ConfigureItem(slide, sound.audio_item, settings, lead);
  sound.dirty = result < 0;
  return result;
}

int BuildOwnSound(SlideCtx& slide, VEMedia& clip) {
  std::optional<TrackSettings> wanted = OwnSoundOf(clip);
  if (!wanted) return ReleaseSound(slide, clip.sound);
  if (*wanted != clip.sound.settings) {
    clip.sound.settings = std::move(*wanted);
    clip.sound.dirty = true;
  }
  return BuildSound(slide, clip.sound);
}

}  // namespace

int qvVEBuildAudio(VirtualVideo& project) {
  SlideCtx& slide = *project.hSlide;
  for (const auto& scene : project.pSceneList) {
    for (const auto& clip : scene->pMediaList) {
      if (const int result = BuildOwnSound(slide, *clip); result < 0) return result;
    }
  }
  for (const auto& track : project.pAudioList) {
    // A track of a video's sound keeps it with the video's clips.
    const auto info = track->dirty ? InfoOf(track->settings.path) : std::nullopt;
    const int64_t lead = info ? SoundLead(*info) : 0;
    if (const int result = BuildSound(slide, *track, lead); result < 0) return result;
  }
  return kOk;
}

int ReleaseSound(SlideCtx& slide, TimelineSound& sound) {
  const int result = sound.audio_item ? apiClearAudioMedia(slide, sound.audio_item) : kOk;
  if (result < 0) return result;
  sound.audio_item = nullptr;
  // `settings` stay as they were, so a clip that is heard again may compare equal to them; this
  // flag is then what gets its sound built anew.
  sound.dirty = true;
  return kOk;
}

}  // namespace tavrel
