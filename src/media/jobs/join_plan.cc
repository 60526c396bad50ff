#include "media/jobs/join_plan.h"

extern "C" {
#include <libavutil/parseutils.h>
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

// What has to be the same in all clips for one stream to hold them.
struct StreamShape {
  AVCodecID codec = AV_CODEC_ID_NONE;
  Size size;
  PcmFormat sound;
  std::string sound_setup;

  bool operator==(const StreamShape&) const = default;
};

struct ClipShape {
  std::optional<StreamShape> video;
  std::optional<StreamShape> audio;
  std::vector<uint8_t> video_header;
};

std::optional<StreamShape> ShapeOf(const AVStream* stream) {
  if (!stream) return std::nullopt;
  const AVCodecParameters& codec = *stream->codecpar;
  return StreamShape{codec.codec_id,
                     {codec.width, codec.height},
                     {codec.ch_layout.nb_channels, codec.sample_rate},
                     DecoderSetupOf(codec)};
}

ClipShape ShapeOf(const MediaStreams& source) {
  ClipShape shape{ShapeOf(source.video), ShapeOf(source.audio)};
  if (source.video) {
    const AVCodecParameters& codec = *source.video->codecpar;
    shape.video_header.assign(codec.extradata, codec.extradata + codec.extradata_size);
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
    const std::optional<MediaStreams> source =
        OpenStreams(clip.path, {.log_name = "MediaJoinInit", .reads_video = false});
    if (!source) return TAVREL_JOIN_CLIP_NOT_OPENED;
    if (!source->video && !source->audio) return TAVREL_JOIN_CLIP_WITHOUT_STREAMS;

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
