#include "media/jobs/join_plan.h"

extern "C" {
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>

#include "media/input.h"
#include "media/jobs/audio_splice.h"
#include "media/pcm.h"
#include "media/probe.h"
#include "platform/error.h"
#include "platform/log.h"
#include "tavrel/join.h"

namespace tavrel {
namespace {

// How a decoder lays out the pictures that it gives, which it sets up once for a stream: the depth
// and the chroma format. The range is left out, as a change of it in the parameter sets is
// followed.
struct PictureLayout {
  int depth = 0;
  int chroma_width_shift = 0;
  int chroma_height_shift = 0;
  int planes = 0;
  bool rgb = false;

  bool operator==(const PictureLayout&) const = default;
};

// What has to be the same in all clips for one stream to hold them.
struct StreamShape {
  AVCodecID codec = AV_CODEC_ID_NONE;
  Size size;
  std::optional<PictureLayout> picture;
  PcmFormat sound;
  std::string sound_setup;

  bool operator==(const StreamShape&) const = default;
};

struct ClipShape {
  std::optional<StreamShape> video;
  std::optional<StreamShape> audio;
  std::vector<uint8_t> video_header;
};

std::optional<PictureLayout> LayoutOf(int pixel_format) {
  const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(AVPixelFormat(pixel_format));
  if (!format) return std::nullopt;
  return PictureLayout{.depth = format->comp[0].depth,
                       .chroma_width_shift = format->log2_chroma_w,
                       .chroma_height_shift = format->log2_chroma_h,
                       .planes = format->nb_components,
                       .rgb = (format->flags & AV_PIX_FMT_FLAG_RGB) != 0};
}

using ParserPtr = Owner<AVCodecParserContext, av_parser_close>;

// What the codec's parser finds in the packet, which costs far less than decoding it.
int ParsedPixelFormat(const AVStream& video, const AVPacket& packet) {
  const ParserPtr parser(av_parser_init(video.codecpar->codec_id));
  const CodecPtr codec(avcodec_alloc_context3(nullptr));
  if (!parser || !codec || avcodec_parameters_to_context(codec.get(), video.codecpar) < 0) {
    return AV_PIX_FMT_NONE;
  }
  parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
  uint8_t* unit = nullptr;
  int unit_size = 0;
  av_parser_parse2(parser.get(), codec.get(), &unit, &unit_size, packet.data, packet.size,
                   packet.pts, packet.dts, packet.pos);
  return parser->format;
}

int DecodedPixelFormat(const AVStream& video, const AVPacket& packet) {
  const CodecPtr codec = OpenDecoder(video);
  const FramePtr frame = NewFrame();
  const bool decoded = codec && avcodec_send_packet(codec.get(), &packet) >= 0 &&
                       avcodec_send_packet(codec.get(), nullptr) >= 0 &&
                       avcodec_receive_frame(codec.get(), frame.get()) >= 0;
  return decoded ? frame->format : AV_PIX_FMT_NONE;
}

// A probe that leaves the video undecoded does not learn the layout. The first picture tells it.
// The probe has read past its packet.
std::optional<PictureLayout> LayoutOfFirstPicture(MediaStreams& source) {
  AVStream& video = *source.video;
  video.discard = AVDISCARD_DEFAULT;
  if (!SeekBackTo(source, InputStartTime(*source.input))) return std::nullopt;
  for (PacketPtr packet; (packet = NextPacket(*source.input));) {
    if (packet->stream_index != video.index) continue;
    const int parsed = ParsedPixelFormat(video, *packet);
    return LayoutOf(parsed >= 0 ? parsed : DecodedPixelFormat(video, *packet));
  }
  return std::nullopt;
}

std::optional<StreamShape> ShapeOf(const AVStream* stream) {
  if (!stream) return std::nullopt;
  const AVCodecParameters& codec = *stream->codecpar;
  return StreamShape{codec.codec_id,
                     {codec.width, codec.height},
                     codec.codec_type == AVMEDIA_TYPE_VIDEO ? LayoutOf(codec.format) : std::nullopt,
                     {codec.ch_layout.nb_channels, codec.sample_rate},
                     DecoderSetupOf(codec)};
}

ClipShape ShapeOf(MediaStreams& source) {
  ClipShape shape{ShapeOf(source.video), ShapeOf(source.audio)};
  if (shape.video) {
    const AVCodecParameters& codec = *source.video->codecpar;
    shape.video_header.assign(codec.extradata, codec.extradata + codec.extradata_size);
    if (!shape.video->picture) shape.video->picture = LayoutOfFirstPicture(source);
  }
  return shape;
}

// On the container's clock. Nothing when the container does not state it: FFmpeg's estimates fall
// short, and cutting by one would lose frames.
std::optional<int64_t> StatedEnd(const AVFormatContext& input, const AVStream& stream) {
  if (input.duration_estimation_method != AVFMT_DURATION_FROM_STREAM) return std::nullopt;
  const int64_t duration = ToMicroseconds(stream.duration, stream.time_base).value_or(0);
  if (duration > 0) {
    return ToMicroseconds(stream.start_time, stream.time_base).value_or(0) + duration;
  }
  const AVDictionaryEntry* tag = av_dict_get(stream.metadata, "DURATION", nullptr, 0);
  int64_t end = 0;
  if (tag && av_parse_time(&end, tag->value, 1) >= 0 && end > 0 && IsSaneTime(end)) return end;
  return std::nullopt;
}

// Where the shorter of picture and sound ends; kMaxTime when there is no such limit.
int64_t CommonEnd(const MediaStreams& source) {
  if (!source.video || !source.audio) return kMaxTime;
  const auto video = StatedEnd(*source.input, *source.video);
  const auto audio = StatedEnd(*source.input, *source.audio);
  if (!video || !audio) return kMaxTime;
  LogDebug(" nDurationAudio:%ld nDurationVideo:%ld ", *audio, *video);
  // In AVI, the last of reordered frames is stamped with the very end.
  return std::min(*video + kMillisecond, *audio) - InputStartTime(*source.input);
}

int64_t FileDuration(const MediaStreams& source, const std::string& path) {
  const int64_t stated = source.input->duration;
  if (stated > 0 && IsSaneTime(stated)) return stated;
  const std::optional<MediaInfo> measured = GetMediaInfoEx(path);
  return measured ? measured->duration_us : 0;
}

// Notes which kinds all clips have, and whether those can share a stream.
bool CompareClips(const std::vector<ClipShape>& shapes, JoinPlan& plan) {
  const auto all_have = [&](auto member) {
    return std::ranges::all_of(shapes, [&](const ClipShape& clip) { return !!(clip.*member); });
  };
  const auto all_alike = [&](auto member) {
    return std::ranges::adjacent_find(shapes, std::not_equal_to(), member) == shapes.end();
  };
  plan.has_video = all_have(&ClipShape::video);
  plan.has_audio = all_have(&ClipShape::audio);
  plan.video_headers_differ = !all_alike(&ClipShape::video_header);
  return (plan.has_video || plan.has_audio) && (!plan.has_video || all_alike(&ClipShape::video)) &&
         (!plan.has_audio || all_alike(&ClipShape::audio));
}

}  // namespace

int MediaJoinInit(const std::vector<MediaJoinClip>& clips, JoinPlan& plan) {
  if (clips.empty()) return TAVREL_JOIN_NO_CLIP;
  std::vector<ClipShape> shapes;
  for (MediaJoinClip clip : clips) {
    LogDebug("MediaJoinInit:szPath:%s time_start:%ld time_end:%ld", clip.path.c_str(),
             clip.time_start, clip.time_end);
    std::optional<MediaStreams> source =
        OpenStreams(clip.path, {.log_name = "MediaJoinInit", .reads_video = false});
    if (!source) return TAVREL_JOIN_CLIP_NOT_OPENED;
    if (!source->video && !source->audio) return TAVREL_JOIN_CLIP_WITHOUT_STREAMS;

    // As a clip's cut does, so that a join and a clip cut alike.
    const int64_t lead = source->video ? SoundLead(*source->input, *source->video) : 0;
    if (clip.time_start > 0) clip.time_start += lead;
    if (clip.time_end > 0) clip.time_end += lead;

    clip.time_end = std::min(clip.time_end > 0 ? clip.time_end : kMaxTime, CommonEnd(*source));
    const int64_t length =
        std::min(clip.time_end, FileDuration(*source, clip.path)) - clip.time_start;
    if (length <= 0) continue;
    plan.total_time = std::min(plan.total_time + length, kMaxTime);
    plan.clips.push_back(clip);
    shapes.push_back(ShapeOf(*source));
  }
  LogDebug(" total_time:%ld ", plan.total_time);
  if (plan.clips.empty()) return TAVREL_JOIN_NO_LENGTH;
  return CompareClips(shapes, plan) ? kOk : TAVREL_JOIN_CLIPS_DIFFER;
}

}  // namespace tavrel
