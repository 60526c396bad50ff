/*
 * Sets how a single clip is timed, placed, cropped, turned, faded and heard, and takes a snapshot
 * of it. The setters check the host's values, normalise some of them, and pass the change to
 * shared helpers that edit the clip's settings. Out-of-range values are mostly refused, but a few,
 * such as an unknown display mode or an opacity above 1, are replaced by a usable value. Dynamic
 * cropping is the one setting built up over several calls, because each call appends key points to
 * those already there.
 */
#include "tavrel/clip.h"

#include <algorithm>

#include "api/exports/project_access.h"
#include "engine/export/snapshot.h"
#include "platform/log.h"

using namespace tavrel;

namespace {

constexpr int kFullTurn = 360;
constexpr int kRightAngle = 90;
constexpr float kMaxClipVolume = 5;

/// How long the crop takes to move from one pair of key points to the next.
constexpr int64_t kKeyPointTravelTime = kSecond;

/// The part of the picture between two corners; all of it when that has no area.
Rect CropBetween(float x0, float y0, float x1, float y1) {
  // Corners may come in any order: (0.8, 0.2) and (0.3, 1.4) give left 0.3, top 0.2, right 0.8 and
  // bottom 1.
  const auto inside = [](float value) { return std::clamp(value, 0.0F, 1.0F); };
  const Rect crop{inside(std::min(x0, x1)), inside(std::min(y0, y1)), inside(std::max(x0, x1)),
                  inside(std::max(y0, y1))};
  // A crop wholly outside the picture collapses when clamped: x from 1.2 to 1.5 becomes 1 to 1,
  // with no width, so the whole picture is used.
  return crop.Width() > 0 && crop.Height() > 0 ? crop : Rect{0, 0, 1, 1};
}

}  // namespace

int qvVESetMediaTimeLine(TavrelClip* clip, int64_t start, int64_t end) {
  return SetClipField(clip, &ClipSettings::timeline, TimeRange{start, end}, IsRange(start, end));
}

int qvVESetMediaCutTime(TavrelClip* clip, int64_t start, int64_t end) {
  LogKernel("qvVESetMediaCutTime IN timeline_start:%ld timeline_end:%ld", start, end);
  // An `end` of 0 stands for the end of the source, so the test for an empty cut applies only to a
  // positive end: 5 to 5 is refused by it, 0 to 0 is not.
  if (!IsRange(start, end) || (end > 0 && end == start)) return Fail(ErrorKind::BadArgument);
  return EditClip(clip, true, [&](ClipSettings& settings) {
    settings.cut = {start, end};
    settings.cut_to_end = end == 0;
  });
}

int qvVESetMediaPlaySpeed(TavrelClip* clip, double speed) {
  return SetClipField(clip, &ClipSettings::speed, speed, IsSpeed(speed));
}

int qvVESetMediaRepeat(TavrelClip* clip, int repeat) {
  return SetClipField(clip, &ClipSettings::repeat, repeat != 0);
}

int qvVESetMediaDisplayMode(TavrelClip* clip, int mode) {
  LogKernel("qvVESetMediaDisplayMode pMedia:%p mode:%d", static_cast<void*>(clip), mode);
  const bool known = mode >= TAVREL_DISPLAY_FIT && mode <= TAVREL_DISPLAY_STRETCH;
  return EditClip(clip, true, [&](ClipSettings& settings) {
    // An unknown mode falls back to Fit instead of failing.
    settings.display_mode = known ? static_cast<DisplayMode>(mode) : DisplayMode::Fit;
    // Changing to another mode than Fit clears the background colour, so a colour set earlier is
    // not there on a return to Fit.
    if (settings.display_mode != DisplayMode::Fit) settings.bk_color = 0;
  });
}

int qvVESetMediaShowRect(TavrelClip* clip, float left, float top, float right, float bottom) {
  LogKernel("qvVESetMediaShowRect pMedia:%p rtShow: %.3f %.3f %.3f %.3f", static_cast<void*>(clip),
            left, top, right, bottom);
  const Rect rect = ShowRectOf(left, top, right, bottom);
  return SetClipField(clip, &ClipSettings::rtShow, rect, IsSaneRect(rect));
}

int qvVESetMediaClip(TavrelClip* clip, float x0, float y0, float x1, float y1) {
  return SetClipField(clip, &ClipSettings::clip_rect, CropBetween(x0, y0, x1, y1),
                      IsSaneRect({x0, y0, x1, y1}));
}

int qvVESetMediaDynamicClip(TavrelClip* clip, int64_t start, int64_t end, float left, float top,
                            float right, float bottom) {
  const bool valid = IsDuration(start) && IsDuration(end) && IsSaneRect({left, top, right, bottom});
  return WithClip(clip, [&](VEMedia& record) {
    const size_t count = record.settings.key_points.size();
    // Each call adds two points, so there must be room for both; a list one short of the limit is
    // already full.
    if (!valid || count + 2 > TAVREL_MAX_KEY_POINTS) return Fail(ErrorKind::BadArgument);
    const Rect crop = CropBetween(left, top, right, bottom);
    // The first crop holds from `start`. A later one arrives a second after its `start`, leaving
    // that second for the move from the previous crop.
    const int64_t arrival = count == 0 ? start : start + kKeyPointTravelTime;
    return ChangeSettings(record, [&](ClipSettings& settings) {
      // The same crop at two times makes it stand still between them. As a later call, 5 s to 9 s
      // gives points at 6 s and 9 s; 5 s to 5.5 s puts both at 5.5 s, since the arrival may not
      // pass the end.
      settings.key_points.insert(settings.key_points.end(),
                                 {{crop, std::min(arrival, end)}, {crop, end}});
    });
  });
}

int qvVESetMediaRotateAngle(TavrelClip* clip, int degrees) {
  // Only quarter turns are kept: 450 becomes 90, while 100 becomes 0. Negative angles are refused
  // below, whatever this yields.
  const int turn = degrees % kRightAngle == 0 ? degrees % kFullTurn : 0;
  return SetClipField(clip, &ClipSettings::rotate, turn, degrees >= 0);
}

int qvVESetMediaFlip(TavrelClip* clip, int flip) {
  // Any bit besides the two flip flags makes the value invalid; 0 passes and removes the flip.
  const bool valid = (flip & ~(TAVREL_FLIP_HORIZONTAL | TAVREL_FLIP_VERTICAL)) == 0;
  return SetClipField(clip, &ClipSettings::flip, flip, valid);
}

int qvVESetMediaAnimationAngle(TavrelClip* clip, int degrees) {
  // Unlike the rotation above, any angle is kept, reduced to less than a full turn: 725 becomes 5.
  return SetClipField(clip, &ClipSettings::animation_angle, degrees % kFullTurn, degrees >= 0);
}

int qvVESetMediaBkColor(TavrelClip* clip, uint32_t color) {
  return SetClipField(clip, &ClipSettings::bk_color, color);
}

int qvSetMediaScenceBottomMost(void* /*unused*/, TavrelClip* clip) {
  return WithClip(clip, [](VEMedia& record) {
    const int result =
        ChangeSettings(record, [](ClipSettings& settings) { settings.bottom_most = true; });
    return record.scene ? result : Fail(ErrorKind::BadArgument);
  });
}

int qvVESetMediaTransparency(TavrelClip* clip, double opacity) {
  // Clamping lets NaN through, as it compares false with both limits, hence the separate check.
  return SetClipField(clip, &ClipSettings::opacity, std::clamp(opacity, 0.0, 1.0),
                      !std::isnan(opacity));
}

int qvVESetMediaViewFadeTime(TavrelClip* clip, int64_t fade_in, int64_t fade_out) {
  return EditClip(clip, IsDuration(fade_in) && IsDuration(fade_out), [&](ClipSettings& settings) {
    settings.view_fade_in = fade_in;
    settings.view_fade_out = fade_out;
  });
}

int qvVESetMediaCaptionAnimation(TavrelClip* clip, int animation) {
  // A null clip counts as success here and in the animation time call, before the other arguments
  // are looked at.
  if (!clip) return kOk;
  const bool known = animation >= TAVREL_ENTRY_NONE && animation <= TAVREL_ENTRY_MIRROR;
  return EditClip(clip, known, [&](ClipSettings& settings) {
    settings.caption_animation = animation;
    // An animation without a length gets one second; a length set earlier is kept. The two calls
    // can therefore come in either order.
    if (settings.caption_animation_time == 0) settings.caption_animation_time = kSecond;
  });
}

int qvVESetMediaCaptionAnimationTime(TavrelClip* clip, int64_t time) {
  if (!clip) return kOk;
  return SetClipField(clip, &ClipSettings::caption_animation_time, time, IsDuration(time));
}

int qvVESetMediaStatus(TavrelClip* clip, int status) {
  // Only 0 hides the clip, whereas for caption scenes only 1 shows them.
  return SetClipField(clip, &ClipSettings::hidden, status == 0);
}

int qvVESetMediaPrePreview(TavrelClip* clip) {
  return SetClipField(clip, &ClipSettings::pre_preview, true);
}

int qvVEGetMediaSnapshot(TavrelClip* clip, int width, int height, uint8_t* pixels) {
  return WithClip(clip, [&](VEMedia& record) {
    // A snapshot needs the clip's open media as well as a usable buffer, so both are checked
    // before the project's `hSlide` is reached.
    if (!record.hMedia || !IsPixelBuffer(pixels, {width, height})) {
      return Fail(ErrorKind::BadArgument);
    }
    return apiGetMediaSnapshot(*ProjectOf(record)->hSlide, record.hMedia,
                               {pixels, {width, height}});
  });
}

int qvVESetMediaFactor(TavrelClip* clip, float volume) {
  // NaN fails both comparisons and is refused too.
  return SetClipField(clip, &ClipSettings::volume, volume, volume >= 0 && volume <= kMaxClipVolume);
}

int qvVESetMediaMute(TavrelClip* clip) { return SetClipField(clip, &ClipSettings::mute, true); }

int qvVESetMediaFadeTime(TavrelClip* clip, int64_t fade_in, int64_t fade_out) {
  return EditClip(clip, IsDuration(fade_in) && IsDuration(fade_out), [&](ClipSettings& settings) {
    settings.fade_in = fade_in;
    settings.fade_out = fade_out;
  });
}

int qvVESetMediaAudioEffect(TavrelClip* clip, int voice) {
  return SetClipField(clip, &ClipSettings::audio_effect, voice,
                      voice >= 0 && voice <= TAVREL_VOICE_HALL);
}

int qvVESetMediaAudioNsLevel(TavrelClip* clip, int level) {
  return SetClipField(clip, &ClipSettings::ns_level, level,
                      level >= 0 && level <= TAVREL_NOISE_SUPPRESSION_VERY_HIGH);
}
