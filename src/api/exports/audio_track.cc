/*
 * Lets the host add, change and remove the audio tracks of a project. Arguments are checked first,
 * and the work then runs on the record behind the handle. A setter changes a copy of the settings
 * and hands it to ReplaceSettings together with the record's dirty mark, so the engine is not
 * called from here directly. Deletion, of one track or of all, goes through DeleteTracksIf.
 */
#include "tavrel/audio_track.h"

#include <algorithm>

#include "api/exports/project_access.h"
#include "platform/log.h"

using namespace tavrel;

namespace {

constexpr double kMaxTrackVolume = 1000;

/// Where a track is put that is to be off the timeline; an end of 0 would mean "without end".
constexpr TimeRange kOffTheTimeline{0, kMillisecond};

// Written as two comparisons that must hold, so a NaN is refused too.
bool IsVolume(double volume) { return volume >= 0 && volume <= kMaxTrackVolume; }

bool IsTrackRange(int64_t start, int64_t end) {
  // An empty range passes only as 0 to 0: 5 to 5 is refused.
  return IsRange(start, end) && (start != end || start == 0);
}

// Makes any pair of durations usable instead of refusing it. An end of 0 leaves the cut open: 5 to
// 5 becomes 5 to 0, and 5 to 0 stays as it is. A start beyond a set end falls back to 0, so 8 to 5
// becomes 0 to 5.
TimeRange NormalisedCut(int64_t start, int64_t end) {
  if (start == end) end = 0;
  return {end > 0 && start > end ? 0 : start, end};
}

template <typename Body>
int WithTrack(TavrelAudioTrack* track, Body&& body) {
  return WithLocked<VEAudioMedia::Handle::Table>(track, body);
}

// `valid` is worked out by the caller before the track is looked up, so bad arguments are reported
// first, whatever the handle is. `change` sees only the copy of the settings, not the record.
template <typename Change>
int EditTrack(TavrelAudioTrack* track, bool valid, Change&& change) {
  if (!valid) return Fail(ErrorKind::BadArgument);
  return WithTrack(track, [&](VEAudioMedia& record) {
    TrackSettings settings = record.settings;
    change(settings);
    return ReplaceSettings(record.project, record.settings, record.dirty, std::move(settings));
  });
}

}  // namespace

TavrelAudioTrack* qvVEAddAudioMedia(TavrelProject* project, const char* path, double volume,
                                    int64_t cut_start, int64_t cut_end, int64_t timeline_start,
                                    int64_t timeline_end) {
  return HandleOrNull<TavrelAudioTrack>([&](TavrelAudioTrack*& handle) {
    if (!IsPath(path) || !IsVolume(volume) || !IsDuration(cut_start) || !IsDuration(cut_end) ||
        !IsTrackRange(timeline_start, timeline_end)) {
      return Fail(ErrorKind::BadArgument);
    }
    auto track = std::make_unique<VEAudioMedia>();
    // Fades, speed, voice effect and noise suppression keep their defaults until their own setters
    // are called.
    track->settings = {.path = path,
                       .cut = NormalisedCut(cut_start, cut_end),
                       .timeline = {timeline_start, timeline_end},
                       .volume = volume};
    // Read before AddTrack receives the track, which may take it over.
    handle = track->handle.get();
    return WithProject(project, [&](VirtualVideo& record) { return AddTrack(record, track); });
  });
}

int qvVESetAudioMediaTimeline(TavrelAudioTrack* track, int64_t start, int64_t end) {
  if (!IsTrackRange(start, end)) return Fail(ErrorKind::BadArgument);
  return WithTrack(track, [&](VEAudioMedia& record) {
    TrackSettings settings = record.settings;
    // For a track that is already built, 0 to 0 means off the timeline, so it gets a tiny range at
    // the start instead. For one not yet built, 0 to 0 is stored as given and means without end.
    // This depends on the record, so EditTrack cannot be used here.
    const bool taken_off = record.audio_item && start == 0 && end == 0;
    settings.timeline = taken_off ? kOffTheTimeline : TimeRange{start, end};
    return ReplaceSettings(record.project, record.settings, record.dirty, std::move(settings));
  });
}

int qvVESetAudioMediaCutTime(TavrelAudioTrack* track, int64_t start, int64_t end) {
  return EditTrack(track, IsDuration(start) && IsDuration(end),
                   [&](TrackSettings& settings) { settings.cut = NormalisedCut(start, end); });
}

int qvVESetAudioMediaVolFactor(TavrelAudioTrack* track, double volume) {
  return EditTrack(track, IsVolume(volume),
                   [&](TrackSettings& settings) { settings.volume = volume; });
}

int qvVESetAudioMediaFadeTime(TavrelAudioTrack* track, int64_t fade_in, int64_t fade_out) {
  // Both lengths are checked before either is stored, so a bad one leaves the old pair in place.
  return EditTrack(track, IsDuration(fade_in) && IsDuration(fade_out),
                   [&](TrackSettings& settings) {
                     settings.fade_in = fade_in;
                     settings.fade_out = fade_out;
                   });
}

int qvVESetAudioMediaPlaySpeed(TavrelAudioTrack* track, double speed) {
  // A speed of zero or less is accepted and keeps the present speed; only a positive one has to
  // pass IsSpeed.
  return EditTrack(track, speed <= 0 || IsSpeed(speed), [&](TrackSettings& settings) {
    if (speed > 0) settings.speed = speed;
  });
}

int qvVESetAudioMediaEffect(TavrelAudioTrack* track, int voice) {
  return EditTrack(track, voice >= TAVREL_VOICE_NONE && voice <= TAVREL_VOICE_HALL,
                   [&](TrackSettings& settings) { settings.effect = voice; });
}

int qvVESetAudioMediaNsLevel(TavrelAudioTrack* track, int level) {
  return EditTrack(
      track, level >= TAVREL_NOISE_SUPPRESSION_OFF && level <= TAVREL_NOISE_SUPPRESSION_VERY_HIGH,
      [&](TrackSettings& settings) { settings.ns_level = level; });
}

int qvVEDeleteAudioMedia(TavrelAudioTrack* track) {
  LogKernel("qvVEDeleteAudioMedia IN! ");
  return WithTrack(track, [](VEAudioMedia& record) {
    return DeleteTracksIf(*record.project,
                          [&](const VEAudioMedia& other) { return &other == &record; });
  });
}

int qvVERemoveAudioMedia(TavrelAudioTrack* track) { return qvVEDeleteAudioMedia(track); }

int qvVEClearAudioMedias(TavrelProject* project) {
  LogKernel("qvVEClearAudioMedias IN ");
  return WithProject(project, [](VirtualVideo& record) {
    // Asked before the deletion, because the list no longer tells afterwards.
    const bool any_built = std::ranges::any_of(
        record.pAudioList, [](const auto& track) { return track->audio_item != nullptr; });
    const int result = DeleteTracksIf(record, [](const VEAudioMedia&) { return true; });
    // A failure is passed on in any case. A success is reported as 0 when none of the tracks had
    // been built.
    return result < 0 || any_built ? result : 0;
  });
}

int qvVERemoveAllAudioMedias(TavrelProject* project) { return qvVEClearAudioMedias(project); }
