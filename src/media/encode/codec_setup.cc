/*
 * Turns encoder settings and a container format into an opened FFmpeg encoder. The video and the
 * audio path both choose an encoder by name or by container, fill in a new context and open it,
 * since size, rates, formats and flags have to be set before avcodec_open2. Video settings are
 * fitted to what the codec lists and then tried once. Audio is tried again at other bit rates and
 * at last in stereo, so the caller must read the format obtained from the context and not from its
 * settings.
 */
#include "media/encode/codec_setup.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "media/picture/picture.h"
#include "platform/error.h"
#include "platform/log.h"
#include "platform/path.h"

namespace tavrel {
namespace {

constexpr const char* kDefaultVideoCodec = "libx264";
constexpr const char* kDefaultAudioCodec = "aac";

// The container is matched against FFmpeg's short name for the muxer; the other two are names of
// encoders, not of codecs.
struct ContainerCodecs {
  std::string_view container;
  const char* video;
  const char* audio;
};

// Where what FFmpeg can put into a container is not what the container's players expect.
constexpr ContainerCodecs kContainerCodecs[] = {
    {"asf", "wmv2", "wmav2"},
    {"mpeg", "mpeg2video", "mp2"},
    {"mpegts", kDefaultVideoCodec, kDefaultAudioCodec},
};

// A container in the table gets the encoder listed there, or null if FFmpeg was built without it.
// For others the usual encoder is taken if the container can hold its codec, then the container's
// own default, as for WebM, which does not hold H.264. If the container has no default either, the
// usual one is returned after all, and it may be null.
const AVCodec* DefaultEncoder(const AVOutputFormat& container, AVMediaType type) {
  const bool video = type == AVMEDIA_TYPE_VIDEO;
  for (const ContainerCodecs& codecs : kContainerCodecs) {
    if (codecs.container == container.name) {
      return avcodec_find_encoder_by_name(video ? codecs.video : codecs.audio);
    }
  }
  const AVCodec* usual =
      avcodec_find_encoder_by_name(video ? kDefaultVideoCodec : kDefaultAudioCodec);
  // The query gives 1 for yes, 0 for no and a negative number when FFmpeg cannot tell, so a plain
  // truth test would take unknown for yes.
  if (usual && avformat_query_codec(&container, usual->id, FF_COMPLIANCE_NORMAL) == 1) return usual;
  const AVCodec* own = avcodec_find_encoder(video ? container.video_codec : container.audio_codec);
  return own ? own : usual;
}

const AVCodec* FindEncoder(const std::string& name, const AVOutputFormat& container,
                           AVMediaType type) {
  const AVCodec* codec =
      name.empty() ? DefaultEncoder(container, type) : avcodec_find_encoder_by_name(name.c_str());
  // The type is checked because a lookup by name finds encoders of every kind: "aac" asked for as
  // video ends here as not found. Whether the container can hold a codec asked for by name is not
  // checked.
  if (codec && codec->type == type) return codec;
  LogError("New%sStream codec(%s)not found\n", type == AVMEDIA_TYPE_VIDEO ? "Video" : "Audio",
           name.c_str());
  return nullptr;
}

CodecPtr NewContext(const AVCodec& codec, const AVOutputFormat& container) {
  CodecPtr context(avcodec_alloc_context3(&codec));
  if (!context) throw std::bad_alloc();
  // Such containers, MP4 among them, keep the codec's parameter sets in their header and not in
  // the stream, and the encoder has to know this before it is opened.
  if (container.flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  return context;
}

// ---- Video ----

// MPEG-4 has 16 bits for its time base.
constexpr int kMaxFrameRateTerm = 65535;
constexpr int kMaxAspectTerm = 255;
constexpr int kMpeg4Level = 3;
// Keeps the product in GopFrames within an int, as converting a larger double would be undefined.
constexpr double kMaxGopFrames = 1 << 30;
// MPEG-1 lists, after its eight rates, some that few players know and its encoder refuses.
constexpr size_t kMpeg1Rates = 8;

// Each set is the x264 preset of its name, and what we want otherwise.
const char* X264OptionSet(const std::string& preset) {
  if (preset == "superfast" || preset == "veryfast") return "preset=veryfast";
  if (preset == "fast") {
    return "preset=fast i_qfactor=0.71 qmin=10 qmax=51 weightp=2 b-pyramid=1 mbtree=0";
  }
  // Any other name ends up here, an empty one and "medium" included.
  return "preset=ultrafast i_qfactor=0.71";
}

// Options of the form "name=value name=value" that a codec gets beyond its defaults.
const char* CodecOptions(const AVCodec& codec, const EncoderSettings& settings) {
  const std::string_view name = codec.name;
  if (name == "libx264") return X264OptionSet(settings.x264_preset);
  // Only the first equals sign splits name from value, so x265-params receives "log-level=error"
  // whole.
  if (name == "libx265") return "x265-params=log-level=error";
  // libvpx's default effort is a few frames a second.
  if (name.starts_with("libvpx")) return "deadline=realtime cpu-used=6 row-mt=1";
  return "";
}

// A negative length stands for one second. Zero is raised to one frame, which makes every frame a
// key frame; 2 seconds at 25 frames a second give 50.
int GopFrames(const EncoderSettings& settings) {
  const double seconds = settings.gop_seconds >= 0 ? settings.gop_seconds : 1;
  return static_cast<int>(std::clamp(seconds * settings.fps, 1.0, kMaxGopFrames));
}

// A codec without a fixed list gets the closest fraction within the term limit, so 29.97 becomes
// 2997/100. With a list the rate may move noticeably: 26 becomes 25 where 25 and 30000/1001 are
// its neighbours.
AVRational NearestFrameRate(const AVCodec& codec, double fps) {
  const std::span<const AVRational> rates = FixedRatesOf(codec);
  if (rates.empty()) return av_d2q(fps, kMaxFrameRateTerm);
  return *std::ranges::min_element(rates, {},
                                   [&](AVRational rate) { return std::abs(av_q2d(rate) - fps); });
}

bool Lists(const AVPixelFormat* formats, AVPixelFormat wanted) {
  for (; formats && *formats != AV_PIX_FMT_NONE; ++formats) {
    if (*formats == wanted) return true;
  }
  return false;
}

// Decoded videos come as NV12, which a codec that copies its pictures then takes as they are.
AVPixelFormat NearestPixelFormat(const AVCodecContext& context) {
  const AVCodec& codec = *context.codec;
  // JPEG lists the limited range too, but only for streams that break its standard.
  if (codec.id == AV_CODEC_ID_MJPEG) return AV_PIX_FMT_YUVJ420P;
  if (!codec.pix_fmts) return AV_PIX_FMT_YUV420P;
  if (CopiesEachPicture(context) && Lists(codec.pix_fmts, AV_PIX_FMT_NV12)) return AV_PIX_FMT_NV12;
  // Picks the listed format that loses least when converted from YUV420P; the 0 says that there is
  // no alpha to preserve.
  return avcodec_find_best_pix_fmt_of_list(codec.pix_fmts, AV_PIX_FMT_YUV420P, 0, nullptr);
}

void DescribePictures(AVCodecContext& context, const EncoderSettings& settings) {
  context.width = settings.out_size.width;
  context.height = settings.out_size.height;
  context.framerate = NearestFrameRate(*context.codec, settings.fps);
  // One tick is one frame, so 30000/1001 frames a second give a time base of 1001/30000.
  context.time_base = av_inv_q(context.framerate);
  context.pix_fmt = NearestPixelFormat(context);
  // The colour tags describe limited-range YUV, so they are left off other formats, such as the
  // full-range one that JPEG gets.
  if (context.pix_fmt == AV_PIX_FMT_YUV420P || context.pix_fmt == AV_PIX_FMT_NV12) {
    context.colorspace = settings.colors.matrix;
    context.color_primaries = settings.colors.primaries;
    context.color_trc = settings.colors.transfer;
    context.color_range = AVCOL_RANGE_MPEG;
  }
  if (settings.display_aspect > 0) {
    // The shape of a pixel is the picture's aspect divided by width over height: 16:9 at 720x576
    // gives 1.7778 * 576 / 720 = 1.4222, or 64/45. Without a wanted aspect the ratio stays unset.
    context.sample_aspect_ratio =
        av_d2q(settings.display_aspect * context.height / context.width, kMaxAspectTerm);
    LogDebug("aspect:%.3f w:%d h:%d sample_aspect_ratio: %d/%d", settings.display_aspect,
             context.width, context.height, context.sample_aspect_ratio.num,
             context.sample_aspect_ratio.den);
  }
}

int OpenCodec(AVCodecContext& context, const EncoderSettings& settings) {
  AVDictionary* options = nullptr;
  // A profile for libx264 takes the place of the whole option set: neither x264_preset nor
  // gop_seconds is applied then.
  if (std::string_view(context.codec->name) == "libx264" && !settings.x264_profile.empty()) {
    av_dict_set(&options, "profile", settings.x264_profile.c_str(), 0);
  } else {
    context.gop_size = context.keyint_min = GopFrames(settings);
    const char* option_set = CodecOptions(*context.codec, settings);
    LogDebug("InitEncodeContext %s %s \n", context.codec->name, option_set);
    av_dict_parse_string(&options, option_set, "=", " ", 0);
  }
  const int result = avcodec_open2(&context, context.codec, &options);
  // avcodec_open2 removes the options it used and leaves the unknown ones in the dictionary
  // without failing, so it is freed on success and failure alike.
  av_dict_free(&options);
  return result;
}

// ---- Sound ----

constexpr int kStereo = 2;
// Channels come first, then the sample rate. The AMR codecs are mono with one fixed rate each.
constexpr PcmFormat kAmrNarrowBand{1, 8000};
constexpr PcmFormat kAmrWideBand{1, 16000};

// Encoders that FFmpeg once had under these names, and their successors.
constexpr std::pair<std::string_view, const char*> kFormerAudioCodecs[] = {
    {"libvo_aacenc", kDefaultAudioCodec},
    {"libamr_nb", "libopencore_amrnb"},
    {"libamr_wb", "libvo_amrwbenc"},
};

// The file's extension outranks the codec asked for: a name ending in .mp3 gives libmp3lame even
// if the settings say "aac". An empty codec name passes through, and FindEncoder then chooses by
// container.
std::string AudioCodecName(const EncoderSettings& settings) {
  const std::string extension = ExtensionOf(settings.filename);
  if (extension == ".mp3") return "libmp3lame";
  if (extension == ".wav") return "pcm_s16le";
  if (extension == ".flac") return "flac";
  for (const auto& [former, current] : kFormerAudioCodecs) {
    if (settings.audio_codec == former) return current;
  }
  return settings.audio_codec;
}

PcmFormat NearestPcmFormat(const AVCodec& codec, PcmFormat wanted) {
  if (codec.id == AV_CODEC_ID_AMR_NB) return kAmrNarrowBand;
  if (codec.id == AV_CODEC_ID_AMR_WB) return kAmrWideBand;
  // A null list means that the codec names no limits, so the wanted rate is kept. Otherwise the
  // list ends with 0, and on a tie the rate listed first wins.
  if (!codec.supported_samplerates) return wanted;

  int best = codec.supported_samplerates[0];
  for (const int* rate = codec.supported_samplerates; *rate != 0; ++rate) {
    if (std::abs(*rate - wanted.sample_rate) < std::abs(best - wanted.sample_rate)) best = *rate;
  }
  if (best != wanted.sample_rate) {
    LogWarning("Requested sampling rate unsupported using closest supported (%d)\n", best);
  }
  // The channel count is not checked here; OpenAudioEncoder falls back to stereo if opening fails.
  return {wanted.channels, best};
}

AVSampleFormat NearestSampleFormat(const AVCodec& codec) {
  if (!codec.sample_fmts) return AV_SAMPLE_FMT_S16;
  for (const AVSampleFormat* format = codec.sample_fmts; *format != AV_SAMPLE_FMT_NONE; ++format) {
    // Comparing the packed form accepts planar 16-bit samples as well as interleaved ones. A codec
    // with neither, such as FFmpeg's own AAC encoder, gets the first format it lists.
    if (av_get_packed_sample_fmt(*format) == AV_SAMPLE_FMT_S16) return *format;
  }
  return codec.sample_fmts[0];
}

// No codec tells which bit rates it takes, and many take only some: so the wanted one is tried
// first, and then the customary ones, the nearest first.
std::vector<int> BitRatesToTry(int wanted) {
  std::vector<int> rates = {16'000,  24'000,  32'000,  48'000,  64'000,  96'000,
                            128'000, 160'000, 192'000, 256'000, 320'000, 384'000};
  // Removed so that the wanted rate, put in front below, is not tried twice. The sort is stable
  // over an ascending list, so the lower rate wins a tie: 40'000 is followed by 32'000, 48'000,
  // 24'000, 16'000 and 64'000.
  std::erase(rates, wanted);
  std::ranges::stable_sort(rates, {}, [wanted](int rate) { return std::abs(rate - wanted); });
  rates.insert(rates.begin(), wanted);
  return rates;
}

CodecPtr TryAudioEncoder(const AVCodec& codec, const AVOutputFormat& container, PcmFormat format,
                         int wanted_bit_rate) {
  for (const int bit_rate : BitRatesToTry(wanted_bit_rate)) {
    // Each try has a new context, so nothing from a refused opening carries over to the next.
    CodecPtr context = NewContext(codec, container);
    av_channel_layout_default(&context->ch_layout, format.channels);
    context->sample_rate = format.sample_rate;
    context->sample_fmt = NearestSampleFormat(codec);
    // Timestamps count samples: a frame of 1024 samples moves the time on by 1024.
    context->time_base = {1, format.sample_rate};
    context->bit_rate = bit_rate;
    // Without this FFmpeg refuses to open the encoders that it marks as experimental.
    context->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    if (avcodec_open2(context.get(), &codec, nullptr) >= 0) return context;
  }
  return nullptr;
}

// The x265 of this platform corrupts its own heap on pictures from 33 to 48 pixels wide, and
// refuses those narrower than 16 itself. Nobody needs HEVC at that size.
bool IsNarrowerThanX265Copes(const AVCodec& codec, const AVCodecContext& context) {
  constexpr int kNarrowestX265 = 64;
  return std::string_view(codec.name) == "libx265" && context.width < kNarrowestX265;
}

}  // namespace

// An empty result means that the codec has no fixed rates, not that it takes none. The span points
// into the codec's own table, which ends with a zero rate, so nothing has to be freed.
std::span<const AVRational> FixedRatesOf(const AVCodec& codec) {
  const AVRational* rates = codec.supported_framerates;
  if (!rates) return {};
  size_t count = 0;
  while (rates[count].num != 0) ++count;
  if (codec.id == AV_CODEC_ID_MPEG1VIDEO) count = std::min(count, kMpeg1Rates);
  return {rates, count};
}

// x264 copies a picture into its own frames in the call that it is sent by.
bool CopiesEachPicture(const AVCodecContext& codec) {
  return std::string_view(codec.codec->name) == "libx264";
}

// `opened` is replaced only on success; after a failure it still holds what the caller passed in.
int OpenVideoEncoder(const EncoderSettings& settings, const AVOutputFormat& container,
                     CodecPtr& opened) {
  const AVCodec* codec = FindEncoder(settings.video_codec, container, AVMEDIA_TYPE_VIDEO);
  if (!codec) return Fail(ErrorKind::BadArgument);

  CodecPtr context = NewContext(*codec, container);
  DescribePictures(*context, settings);
  // The width is known only once DescribePictures has run, and the test has to come before the
  // encoder is opened.
  if (IsNarrowerThanX265Copes(*codec, *context)) return Fail(ErrorKind::BadArgument);
  context->bit_rate = settings.video_bit_rate;
  context->codec_tag = settings.codec_tag;
  // Zero lets FFmpeg choose the number of threads, and a negative setting is treated the same way.
  context->thread_count = std::max(settings.threads, 0);
  if (codec->id == AV_CODEC_ID_MPEG4) {
    context->profile = FF_PROFILE_MPEG4_SIMPLE;
    context->level = kMpeg4Level;
  }
  if (OpenCodec(*context, settings) < 0) {
    LogError("OpenCodec avcodec_open2 failed!\n");
    return Fail(ErrorKind::VideoEncoder);
  }
  opened = std::move(context);
  return kOk;
}

// Unlike with video, a failed opening leaves `opened` null, because each round of tries assigns
// its result to it.
int OpenAudioEncoder(const EncoderSettings& settings, const AVOutputFormat& container,
                     CodecPtr& opened) {
  const AVCodec* codec = FindEncoder(AudioCodecName(settings), container, AVMEDIA_TYPE_AUDIO);
  if (!codec) return Fail(ErrorKind::BadArgument);

  const PcmFormat format = NearestPcmFormat(*codec, settings.audio_out);
  opened = TryAudioEncoder(*codec, container, format, settings.audio_bit_rate);
  // More than two channels may be what the encoder refused, so all the bit rates are tried again
  // in stereo. Mono and stereo get no second round.
  if (!opened && format.channels > kStereo) {
    opened =
        TryAudioEncoder(*codec, container, {kStereo, format.sample_rate}, settings.audio_bit_rate);
  }
  if (!opened) {
    LogError("OpenCodec avcodec_open2 failed!\n");
    return Fail(ErrorKind::AudioEncoder);
  }
  return kOk;
}

}  // namespace tavrel
