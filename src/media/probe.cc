#include "media/probe.h"

#include <algorithm>
#include <limits>
#include <span>
#include <string_view>

#include "media/picture/picture_io.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/path.h"
#include "platform/picture_codec.h"

namespace tavrel {
namespace {

constexpr int64_t kInfoProbeSize = 12'800;
constexpr int kLargestAspectTerm = 1 << 20;
constexpr double kWebpFrameRate = 25;
// What FFmpeg's reader of single pictures states.
constexpr double kStillPictureFrameRate = 25;

// Both lie below kShortestVideoUs, which makes such a file a still picture.
constexpr int64_t kOneFrameGifUs = 20'000;
constexpr int64_t kOneFrameWebpUs = 40'000;

constexpr int64_t kUnstampedFrameUs = 100'000;

bool IsStillPicture(const AVFormatContext& input) {
  const std::string_view format = input.iformat->name;
  return format == "image2" || format.ends_with("_pipe");
}

bool IsGif(const AVFormatContext& input) { return std::string_view(input.iformat->name) == "gif"; }

// Whatever their headers say, pictures and animations are drawn with square pixels.
bool HasSquarePixels(const AVFormatContext& input) {
  return IsStillPicture(input) || IsGif(input) || std::string_view(input.iformat->name) == "apng";
}

bool IsAsf(const AVFormatContext& input) { return std::string_view(input.iformat->name) == "asf"; }

bool IsFlv(const AVFormatContext& input) { return std::string_view(input.iformat->name) == "flv"; }

// FFmpeg gives each stream of an ASF the play duration that the header states for the whole file,
// and so has the file last that long from the start of its latest stream.
int64_t AsfPlayDuration(const AVFormatContext& input) {
  int64_t duration_us = 0;
  for (const AVStream* stream : std::span(input.streams, input.nb_streams)) {
    duration_us =
        std::max(duration_us, ToMicroseconds(stream->duration, stream->time_base).value_or(0));
  }
  return duration_us > 0 ? duration_us : input.duration;
}

// FFmpeg takes the size of these from the header, even when the picture is cut off after it or is
// one that our reader refuses from its header.
bool IsBrokenPicture(const MediaStreams& media, const std::string& path) {
  if (!media.video || !IsStillPicture(*media.input)) return false;
  const AVCodecID codec = media.video->codecpar->codec_id;
  const bool is_ours = codec == AV_CODEC_ID_PNG || codec == AV_CODEC_ID_BMP ||
                       codec == AV_CODEC_ID_TIFF || codec == AV_CODEC_ID_WEBP ||
                       codec == AV_CODEC_ID_MJPEG;
  return is_ours && !GDIPlusReadImageAttr(path);
}

// Nothing unless the file has a stream that can be used.
std::optional<MediaStreams> OpenMedia(const std::string& path, const char* log_name) {
  if (IsRefusedForItsSize(path)) return std::nullopt;
  auto media = OpenStreams(path, {.probe_size = kInfoProbeSize, .log_name = log_name});
  if (!media || (!media->audio && !media->video) || IsBrokenPicture(*media, path)) {
    return std::nullopt;
  }
  return media;
}

struct LastPacket {
  int64_t time_us = 0;
  int64_t end_us = 0;
};

// Reads the input to its end.
LastPacket FindLastPacket(AVFormatContext& input, const AVStream& stream) {
  LastPacket last;
  while (const PacketPtr packet = NextPacket(input)) {
    if (packet->stream_index != stream.index) continue;
    last.time_us = PacketTime(*packet, stream.time_base).value_or(last.time_us + kUnstampedFrameUs);
    const int64_t shown_us = ToMicroseconds(packet->pts, stream.time_base).value_or(last.end_us);
    const int64_t length_us = ToMicroseconds(packet->duration, stream.time_base).value_or(0);
    last.end_us = std::clamp(shown_us + length_us, last.end_us, kMaxTime);
  }
  return last;
}

// Reads the file to its end, from the key frame before `from_us` or else from its start. 0 when
// it cannot be read.
int64_t MeasureDuration(const std::string& path, std::optional<int64_t> from_us = std::nullopt) {
  const auto media = IsRegularFile(path) ? OpenMedia(path, "MeasureDuration") : std::nullopt;
  if (!media) return 0;
  AVFormatContext& input = *media->input;
  const int64_t start_us = InputStartTime(input);
  // Where the seek fails, the reading begins at the start.
  if (from_us) av_seek_frame(&input, -1, start_us + *from_us, AVSEEK_FLAG_BACKWARD);
  const AVStream& stream = media->video ? *media->video : *media->audio;
  return std::max<int64_t>(FindLastPacket(input, stream).end_us - start_us, 0);
}

int64_t DurationOf(const MediaStreams& media, const std::string& path) {
  const AVFormatContext& input = *media.input;
  if (IsStillPicture(input)) return 0;
  if (IsGif(input) && media.video->nb_frames == 1) return kOneFrameGifUs;
  // A recording that was written as a stream, as browsers do, does not state its length.
  if (input.duration < 0 || !IsSaneTime(input.duration)) return MeasureDuration(path);
  return StatedDuration(input, path);
}

// The time at which the last frame appears.
int64_t GifDuration(const MediaStreams& media) {
  const int64_t time_us = FindLastPacket(*media.input, *media.video).time_us;
  const int64_t duration_us = time_us > 0 ? time_us : kOneFrameGifUs;
  LogDebug("DetectMediaTypeWithAttr gif duration:%ld\n", duration_us);
  return duration_us;
}

std::optional<WebpAnimInfo> ProbeWebp(const std::string& path) {
  auto webp = WebpAnimProbe(path);
  if (webp && webp->frame_count == 1) webp->duration_us = kOneFrameWebpUs;
  return webp;
}

void CopyDecoderName(AVCodecID codec, std::span<char> name) {
  if (const AVCodec* decoder = avcodec_find_decoder(codec)) {
    std::string_view(decoder->name).copy(name.data(), name.size() - 1);
  }
}

int32_t ToBitRate(int64_t bits_per_second) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(bits_per_second, 0, std::numeric_limits<int32_t>::max()));
}

MediaAudioInfo DescribeAudio(const AVStream& stream) {
  const AVCodecParameters& codec = *stream.codecpar;
  MediaAudioInfo info{.channels = codec.ch_layout.nb_channels,
                      .sample_rate = codec.sample_rate,
                      .bit_rate = ToBitRate(codec.bit_rate)};
  CopyDecoderName(codec.codec_id, info.codec_name);
  return info;
}

YuvMatrix StreamMatrix(const AVStream& stream) {
  return NearestMatrix(KnownTag(stream.codecpar->color_space, AVCOL_SPC_NB, AVCOL_SPC_UNSPECIFIED));
}

Size DisplayedSize(const AVStream& stream) {
  return Turned({stream.codecpar->width, stream.codecpar->height}, StreamRotation(stream));
}

// FFmpeg knows no EXIF orientation, but our picture reader does.
Size ShownSize(const MediaStreams& media, const std::string& path) {
  if (IsStillPicture(*media.input)) {
    if (const auto size = GDIPlusReadImageAttr(path)) return *size;
  }
  return DisplayedSize(*media.video);
}

double DisplayAspect(AVStream& stream) {
  const AVRational pixel = av_guess_sample_aspect_ratio(nullptr, &stream, nullptr);
  if (pixel.num <= 0) return 0;
  AVRational aspect{};
  av_reduce(&aspect.num, &aspect.den, int64_t{pixel.num} * stream.codecpar->width,
            int64_t{pixel.den} * stream.codecpar->height, kLargestAspectTerm);
  if (aspect.num <= 0 || aspect.den <= 0) return 0;
  return av_q2d(IsQuarterTurn(StreamRotation(stream)) ? av_inv_q(aspect) : aspect);
}

double VideoFrameRate(const AVStream& video) {
  return av_q2d(FrameRateOf(video).value_or(AVRational{0, 1}));
}

int64_t VideoStart(const AVFormatContext& input, const AVStream& video) {
  const auto start = ToMicroseconds(video.start_time, video.time_base);
  return std::max<int64_t>(start.value_or(0) - InputStartTime(input), 0);
}

int64_t LeadWithinFrame(int64_t video_start_us, double frame_rate) {
  const bool within_frame =
      frame_rate > 0 && static_cast<double>(video_start_us) * frame_rate < kSecond;
  return within_frame ? video_start_us : 0;
}

// `spare_bit_rate` is what the container's rate leaves for a stream that states none.
MediaVideoInfo DescribeVideo(AVStream& stream, int64_t spare_bit_rate) {
  const AVCodecParameters& codec = *stream.codecpar;
  const Size size = DisplayedSize(stream);
  MediaVideoInfo info{.width = size.width,
                      .height = size.height,
                      .bit_rate = ToBitRate(codec.bit_rate > 0 ? codec.bit_rate : spare_bit_rate),
                      .frame_rate = VideoFrameRate(stream),
                      .display_aspect = DisplayAspect(stream),
                      .rotate = StreamRotation(stream)};
  CopyDecoderName(codec.codec_id, info.codec_name);
  if (info.rotate != 0) LogDebug("GetMediaInfo szRotate:%d  \r\n", info.rotate);
  return info;
}

MediaAttributes DetectStreams(const std::string& path) {
  const auto media = OpenMedia(path, "DetectMediaTypeWithAttr");
  if (!media) return {};
  if (!media->video) return {MediaType::Audio, DurationOf(*media, path)};
  MediaAttributes attributes{.type = media->audio ? MediaType::VideoWithAudio : MediaType::Video,
                             .size = ShownSize(*media, path),
                             .rotate = StreamRotation(*media->video),
                             .matrix = StreamMatrix(*media->video)};
  if (!media->audio && IsStillPicture(*media->input)) {
    attributes.type = MediaType::Picture;
  } else {
    attributes.duration_us = IsGif(*media->input) ? GifDuration(*media) : DurationOf(*media, path);
  }
  return attributes;
}

MediaAttributes DetectPicture(const std::string& path) {
  const auto size = GDIPlusReadImageAttr(path);
  return size ? MediaAttributes{.type = MediaType::Picture, .size = *size} : MediaAttributes{};
}

}  // namespace

int64_t StatedDuration(const AVFormatContext& input, const std::string& path) {
  if (input.duration < 0 || !IsSaneTime(input.duration)) return input.duration;
  // FFmpeg guesses the length of a VBR MP3 without its Xing header from the first frames' bit rate.
  if (input.duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) {
    const int64_t measured = MeasureDuration(path);
    return measured > 0 ? measured : input.duration;
  }
  // An ASF header states a play duration, which its streams may run past.
  if (IsAsf(input)) {
    const int64_t stated_us = AsfPlayDuration(input);
    return std::max(stated_us, MeasureDuration(path, stated_us));
  }
  // An FLV's header states where its last packet ends on its clock, which its first packet may
  // start some way into, after the B-frames' delay.
  if (IsFlv(input)) return std::max<int64_t>(input.duration - InputStartTime(input), 0);
  return input.duration;
}

int64_t SoundLead(const MediaInfo& info) {
  return LeadWithinFrame(info.video_start_us, info.video.frame_rate);
}

int64_t SoundLead(const AVFormatContext& input, const AVStream& video) {
  return LeadWithinFrame(VideoStart(input, video), VideoFrameRate(video));
}

InputPtr GetMediaInfo(const std::string& path, MediaInfo* info) {
  auto media = OpenMedia(path, "GetMediaInfo");
  if (!media) return nullptr;
  if (info) {
    *info = {.duration_us = DurationOf(*media, path)};
    if (media->audio) info->audio = DescribeAudio(*media->audio);
    if (media->video) {
      const int64_t spare_bit_rate = ToBitRate(media->input->bit_rate) - info->audio.bit_rate;
      info->video = DescribeVideo(*media->video, spare_bit_rate);
      info->video_matrix = StreamMatrix(*media->video);
      const Size shown = ShownSize(*media, path);
      info->video.width = shown.width;
      info->video.height = shown.height;
      if (HasSquarePixels(*media->input)) info->video.display_aspect = 0;
      info->video_start_us = VideoStart(*media->input, *media->video);
    }
  }
  return std::move(media->input);
}

std::optional<MediaInfo> GetMediaInfoEx(const std::string& path) {
  // A still picture's header says what its decoded stream would, and a vast one is not decoded.
  if (IsStillPictureFile(path)) {
    if (const auto size = GDIPlusReadImageAttr(path)) {
      MediaInfo picture{.video = {.width = size->width,
                                  .height = size->height,
                                  .frame_rate = kStillPictureFrameRate}};
      CopyDecoderName(PictureCodecOf(path), picture.video.codec_name);
      return picture;
    }
  }
  MediaInfo info;
  if (const auto webp = ProbeWebp(path)) {
    info.duration_us = webp->duration_us;
    info.video = {
        .width = webp->size.width, .height = webp->size.height, .frame_rate = kWebpFrameRate};
    // FFmpeg's decoder reads only still pictures.
    if (webp->frame_count == 1) CopyDecoderName(AV_CODEC_ID_WEBP, info.video.codec_name);
    return info;
  }
  return GetMediaInfo(path, &info) ? std::optional(info) : std::nullopt;
}

MediaAttributes DetectMediaTypeWithAttr(const std::string& path) {
  if (path.find('.') == std::string::npos) return {};
  if (const auto webp = ProbeWebp(path)) return {MediaType::Picture, webp->duration_us, webp->size};

  // The first bytes only say which reader to try first.
  const bool is_picture = IsStillPictureFile(path);
  const MediaAttributes found = is_picture ? DetectPicture(path) : DetectStreams(path);
  if (found.type != MediaType::None) return found;
  return is_picture ? DetectStreams(path) : DetectPicture(path);
}

}  // namespace tavrel
