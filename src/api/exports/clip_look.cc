/*
 * Sets the look of a clip: colour adjustments, beauty effects, lookup table, chroma key, masks,
 * animation and a drawing callback. Most calls only store a value in the clip's settings. The
 * lookup table is different, as its picture is loaded and checked during the call. A few calls at
 * the end take their arguments but change nothing.
 */
#include "tavrel/clip_look.h"

#include "api/exports/project_access.h"
#include "media/picture/picture_io.h"
#include "platform/path.h"

using namespace tavrel;

namespace {

// Loads and checks the table before touching the settings, so a failure leaves the clip with the
// table it had. An empty path skips the loading and stores a null table, which removes the filter.
int SetLookup(VEMedia& clip, const std::string& path) {
  PictureRef lookup;
  if (!path.empty()) {
    // Known from its header, a table of another size is not decoded.
    if (const auto size = GDIPlusReadImageAttr(path); size && *size != kLookupSize) {
      return Fail(ErrorKind::BadArgument);
    }
    lookup = std::make_shared<const Picture>(pngLoad(path));
    if (!*lookup) return Fail(ErrorKind::PictureNotLoaded);
    // The size is checked again after decoding, because the check above is skipped when the header
    // yields no size.
    if (lookup->size != kLookupSize) return Fail(ErrorKind::BadArgument);
  }
  // Picture and path change in one edit, so they always describe the same table.
  return ChangeSettings(clip, [&](ClipSettings& settings) {
    settings.lookup = lookup;
    settings.lookup_path = path;
  });
}

}  // namespace

int qvVESetMediaBright(TavrelClip* clip, int brightness) {
  // No range is checked here; the number is passed on as given, as with the other strengths below.
  return SetClipField(clip, &ClipSettings::bright, brightness);
}

int qvVESetMediaContrast(TavrelClip* clip, int contrast) {
  return SetClipField(clip, &ClipSettings::contrast, contrast);
}

int qvVESetMediaSaturation(TavrelClip* clip, int saturation) {
  return SetClipField(clip, &ClipSettings::saturation, saturation);
}

int qvVESetMediaVignette(TavrelClip* clip, int vignette) {
  return SetClipField(clip, &ClipSettings::vignette, vignette);
}

int qvVESetMediaSharp(TavrelClip* clip, int sharpness) {
  return SetClipField(clip, &ClipSettings::sharp, sharpness);
}

int qvVESetMediaWhiteBalance(TavrelClip* clip, int warmth) {
  return SetClipField(clip, &ClipSettings::white_balance, warmth);
}

int qvVESetMediaLookupFilter(TavrelClip* clip, const char* path) {
  // The path is checked before the clip is looked up, so a bad one fails without any file being
  // read.
  if (!IsOptionalPath(path)) return Fail(ErrorKind::BadArgument);
  return WithClip(clip, [&](VEMedia& record) { return SetLookup(record, OrEmpty(path)); });
}

int qvVESetMediaBeautyBlurIntensity(TavrelClip* clip, int intensity) {
  return SetClipField(clip, &ClipSettings::beauty_blur, intensity);
}

int qvVESetMediaBeautyBrightIntensity(TavrelClip* clip, int intensity) {
  return SetClipField(clip, &ClipSettings::beauty_bright, intensity);
}

int qvVESetMediaBeautyToneIntensity(TavrelClip* clip, int intensity) {
  return SetClipField(clip, &ClipSettings::beauty_tone, intensity);
}

int qvVESetMediaThinFaceIntensity(TavrelClip* clip, int intensity) {
  return SetClipField(clip, &ClipSettings::thin_face, intensity);
}

int qvVESetMediaBigEyeIntensity(TavrelClip* clip, int intensity) {
  return SetClipField(clip, &ClipSettings::big_eye, intensity);
}

int qvVESetMediaBlendMode(TavrelClip* clip, int mode) {
  return SetClipField(clip, &ClipSettings::blend_mode, mode);
}

int qvVESetMediaChromaKey(TavrelClip* clip, int enable, int red, int green, int blue, int tolerance,
                          int falloff, int edge) {
  // Each colour part keeps only its low 8 bits: 255 stays 255, but 256 becomes 0 and -1 becomes
  // 255.
  const ChromaKey key{
      {static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue)},
      tolerance,
      falloff,
      edge};
  // With `enable` at 0 the stored key is emptied and the colours and tolerances passed along are
  // not kept.
  return SetClipField(clip, &ClipSettings::chroma_key, enable ? std::optional(key) : std::nullopt);
}

int qvVESetMediaMaskImg(TavrelClip* clip, const char* path) {
  return SetClipField(clip, &ClipSettings::mask_img, OrEmpty(path), IsOptionalPath(path));
}

int qvVESetMediaMaskVideo(TavrelClip* clip, const char* path) {
  return SetClipField(clip, &ClipSettings::mask_video, OrEmpty(path), IsOptionalPath(path));
}

int qvVESetMediaAnimation(TavrelClip* clip, const char* path, int at_end, int64_t offset,
                          int64_t length) {
  // Only a definition says where on the clip an animation is drawn.
  const bool is_definition = !path || !*path || HasExtension(path, {".json"});
  // A null or empty path passes as a definition, so that an animation can be removed with the same
  // call. The path limit is the short one, not the one used for masks.
  const bool valid = IsOptionalPath(path, TAVREL_MAX_SHORT_PATH) && is_definition &&
                     IsSaneTime(offset) && IsDuration(length);
  return EditClip(clip, valid, [&](ClipSettings& settings) {
    // All four parts are replaced together; nothing of an earlier animation remains.
    settings.animation = {OrEmpty(path), at_end != 0, offset, length};
  });
}

int qvVESetMediaUserDraw(TavrelClip* clip, TavrelDrawCallback callback, void* user) {
  // The `user` pointer is stored as it is, so what it points to must live as long as the callback
  // can be called.
  return SetClipField(clip, &ClipSettings::user_draw, UserDraw{callback, user});
}

int qvVESetMediaBCS(TavrelClip* /*clip*/, int /*value1*/, int /*value2*/, int /*value3*/,
                    int /*value4*/, int /*value5*/, int /*value6*/, int /*value7*/,
                    int /*value8*/) {
  // Reads none of its arguments, so even a null clip gives success. The two grey calls and the
  // filter removal below behave alike.
  return kOk;
}

int qvVESetMediaGrayPng(TavrelClip* /*clip*/, const char* /*path*/) { return kOk; }

int qvVESetMediaGrayValue(TavrelClip* /*clip*/, int /*value1*/, int /*value2*/) { return kOk; }

int qvVERemoveMeidaFilter(TavrelProject* /*project*/, TavrelClip* /*clip*/, int /*filter*/) {
  return kOk;
}

int qvVESetMediaFilter(TavrelProject* /*project*/, TavrelClip* /*clip*/, int /*filter*/) {
  // Fails for every input, so a host that checks the result learns that no filter was set.
  return Fail(ErrorKind::BadArgument);
}
