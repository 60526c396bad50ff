/*
 * Sets what an export writes: its path, frame size, rates, codecs and sound format. Values are
 * checked, here or by the engine's own setters, and then stored by small templates that first find
 * the project. Encoder settings go to the engine's context, while the sample rate and the channel
 * count stay in the project's record. Codec names pass through the alias tables on the way, so
 * that a host's spelling ends up as the name of an encoder.
 */
#include "tavrel/output.h"

#include <cstdlib>
#include <limits>
#include <span>
#include <string_view>

#include "api/exports/project_access.h"
#include "platform/log.h"
#include "platform/path.h"
#include "platform/text.h"

using namespace tavrel;

namespace {

constexpr size_t kMaxVideoCodecLength = 63;
constexpr size_t kMaxAudioCodecLength = 51;
constexpr size_t kMaxProfileLength = 31;
// In kbit per second. The largest value becomes 644,000 when it is multiplied by 1000, far inside
// the range of an int.
constexpr int kMaxAudioKbit = 644;
// The sound encoders go no lower, but for one at 7,350 Hz; a lower rate never reached the file,
// and below some 50 Hz the sound was lost on the way.
constexpr int kMinSampleRate = 8'000;
constexpr int kMaxSampleRate = 48'000;

// One rule for turning a host's codec name into an encoder's. The host's name is put in lower case
// before it is compared, so host_name must be written in lower case or it can never match.
struct CodecAlias {
  enum class Match { Exact, Contains };
  Match match;
  std::string_view host_name;
  std::string_view encoder;
};
using enum CodecAlias::Match;

// Tried from top to bottom, and the first match wins. "H.264" becomes "h.264", contains "264" and
// gives libx264, while "libx265" matches no entry and is passed on as it is.
constexpr CodecAlias VideoCodecAliases[] = {
    {Exact, "wmv2", "wmv2"},
    {Exact, "wmv1x", "wmv1"},
    {Exact, "wmv2x", "wmv2"},
    {Contains, "264", "libx264"},
    {Contains, "photo - jpeg", "mjpeg"},
    {Contains, "hevc", "libx265"},
};

// The match for "ac3" is exact because "eac3" contains it: with Contains, that other codec would
// be turned into plain ac3.
constexpr CodecAlias AudioCodecAliases[] = {
    {Exact, "wma7x", "wmav1"},
    {Exact, "wma8x", "wmav2"},
    {Exact, "ac3", "ac3"},
    {Contains, "aac", "libvo_aacenc"},
    {Contains, "mp3", "libmp3lame"},
    {Contains, "amr_nb", "libamr_nb"},
    {Contains, "amr_wb", "libamr_wb"},
    {Contains, "vorbis", "libvorbis"},
};

// FFmpeg's encoders have names in lower case, and hosts write them as they please.
std::string EncoderFor(std::span<const CodecAlias> aliases, std::string_view name) {
  std::string lower = ToLower(name);
  for (const CodecAlias& alias : aliases) {
    const bool matches = alias.match == Exact ? lower == alias.host_name
                                              : lower.find(alias.host_name) != std::string::npos;
    if (matches) return std::string(alias.encoder);
  }
  // A name without an alias is taken for the encoder's own name, so hosts can ask for encoders
  // that the tables do not list.
  return lower;
}

// Runs the body on the project's engine context. The caller works out valid beforehand, so a bad
// value is refused before the project is looked up, and the body can rely on its arguments.
template <typename Body>
int WithEngine(TavrelProject* project, bool valid, Body&& body) {
  if (!valid) return Fail(ErrorKind::BadArgument);
  return WithProject(project, [&](VirtualVideo& record) { return body(*record.hSlide); });
}

// The setting is chosen by a member pointer, so a plain field needs no setter of its own in the
// engine. Use it only where storing the value is all that has to happen.
template <typename Field, typename Value>
int SetEncoderField(TavrelProject* project, Field OutputSettings::*field, const Value& value,
                    bool valid = true) {
  return WithEngine(project, valid, [&](SlideCtx& slide) {
    slide.output.*field = value;
    return kOk;
  });
}

// Both limits are themselves allowed. The value goes into the project's output_format, not into
// the engine's settings.
int SetOutputFormat(TavrelProject* project, int PcmFormat::*field, int value, int least, int most) {
  if (value < least || value > most) return Fail(ErrorKind::BadArgument);
  return WithProject(project, [&](VirtualVideo& record) {
    record.output_format.*field = value;
    return kOk;
  });
}

/// The second of two opposite borders, grown by a pixel where the two would leave a side odd: the
/// frame's sides are even, and the video encoders refuse a picture whose sides are not.
int EvenedBorder(int first, int second) {
  // In C++ the remainder of a negative odd number is -1, hence the absolute values. Borders of 3
  // and 4 add up to 7, so the second becomes 5; 3 and 5 already add up to 8 and stay. The largest
  // int is left alone because adding 1 would overflow.
  const bool odd = std::abs(first % 2) != std::abs(second % 2);
  return odd && second < std::numeric_limits<int>::max() ? second + 1 : second;
}

}  // namespace

int qvVESetOutPath(TavrelProject* project, const char* path) {
  if (!IsPath(path, TAVREL_MAX_SHORT_PATH)) return Fail(ErrorKind::BadArgument);
  LogKernel("qvVESetOutPath obj:%p path:%s", static_cast<void*>(project), path);
  return CatchFailures([&] {
    // The extension is looked up before SetEncoderField is entered, so the outer CatchFailures is
    // what covers a failure there. A path without an extension is refused.
    return SetEncoderField(project, &OutputSettings::out_path, path, !ExtensionOf(path).empty());
  });
}

int qvVESetFrameSize(TavrelProject* project, int width, int height) {
  // The sides are checked before they are rounded, because adding 1 to the largest int would
  // overflow.
  if (!PictureBytes(KernelPixFmt::Bgra, {width, height})) return Fail(ErrorKind::BadArgument);
  // Odd sides grow by one: 641 by 359 becomes 642 by 360, and even sides stay.
  const Size size{width + width % 2, height + height % 2};
  // Rounding up may have taken the picture over the limit, so the new size is checked as well.
  if (!PictureBytes(KernelPixFmt::Bgra, size)) return Fail(ErrorKind::BadArgument);
  return WithProject(project, [&](VirtualVideo& record) {
    const int result = SetPictureSize(record, size);
    // The ratio follows the rounded size, and replaces one set earlier through
    // qvVESetDisplayRatio. A size that was not taken leaves it alone.
    if (result > 0) record.display_ratio = WholeOf(size).Width() / WholeOf(size).Height();
    LogKernel("handle:%p hSlide:%p width:%d height:%d ret:%d \n", static_cast<void*>(project),
              static_cast<void*>(record.hSlide.get()), size.width, size.height, result);
    return result;
  });
}

int qvVESetFrameAppendBlackSize(TavrelProject* project, int left, int top, int right, int bottom) {
  return WithEngine(project, true, [&](SlideCtx& slide) {
    return apiSetFrameAppendBlackSize(
        slide, {left, top, EvenedBorder(left, right), EvenedBorder(top, bottom)});
  });
}

int qvVESetFPS(TavrelProject* project, double fps) {
  return WithEngine(project, true, [&](SlideCtx& slide) {
    // The GIF rate is the one that is checked.
    const int result = apiSetGifFps(slide, fps);
    // Reached only when the GIF rate was accepted, so a refused rate leaves the preview's as it
    // was.
    return result < 0 ? result : apiSetPreviewFps(slide, fps);
  });
}

int qvVESetVideoBitrate(TavrelProject* project, int bit_rate) {
  return SetEncoderField(project, &OutputSettings::video_bitrate, bit_rate);
}

int qvVESetVideoCodec(TavrelProject* project, const char* name) {
  return WithEngine(project, IsText(name, kMaxVideoCodecLength), [&](SlideCtx& slide) {
    // The name is read only in this body, which runs after IsText has accepted it. Reading it
    // earlier would build a string_view from a pointer that may be null.
    return apiSetVideoCodec(slide, EncoderFor(VideoCodecAliases, name));
  });
}

int qvVESetVideoKeyFrame(TavrelProject* project, double seconds) {
  // Infinities and NaN are refused, while zero and negative numbers are stored as they come.
  return SetEncoderField(project, &OutputSettings::key_frame, seconds, std::isfinite(seconds));
}

int qvVESetVideoProfile(TavrelProject* project, const char* profile) {
  return WithEngine(project, IsText(profile, kMaxProfileLength),
                    [&](SlideCtx& slide) { return apiSetVideoProfile(slide, profile); });
}

int qvVEEnableHWEncoder(TavrelProject* project, int /*unused*/) {
  return SetEncoderField(project, &OutputSettings::hw_encoder, true);
}

int qvVESetAudioBitrate(TavrelProject* project, int kbit_per_second) {
  // Checked before the multiplication below, which could overflow for an unchecked value.
  const bool valid = kbit_per_second >= 1 && kbit_per_second <= kMaxAudioKbit;
  return WithEngine(project, valid, [&](SlideCtx& slide) {
    return apiSetAudioBitrate(slide, kbit_per_second * 1000);
  });
}

int qvVESetAudioSamples(TavrelProject* project, int sample_rate) {
  return SetOutputFormat(project, &PcmFormat::sample_rate, sample_rate, kMinSampleRate,
                         kMaxSampleRate);
}

int qvVESetAudioChannels(TavrelProject* project, int channels) {
  return SetOutputFormat(project, &PcmFormat::channels, channels, 1, kMaxChannels);
}

int qvVESetAudioCodec(TavrelProject* project, const char* name) {
  return WithEngine(project, IsText(name, kMaxAudioCodecLength), [&](SlideCtx& slide) {
    return apiSetAudioCodec(slide, EncoderFor(AudioCodecAliases, name));
  });
}
