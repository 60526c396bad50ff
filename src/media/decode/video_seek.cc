#include <algorithm>

#include "media/decode/video_source.h"
#include "platform/log.h"

namespace tavrel {
namespace {

// Decoding this much costs less than flushing the codec and seeking.
constexpr int64_t kNearJumpUs = 200 * kMillisecond;
// Where nothing is known of the key frames, a jump longer than this seeks.
constexpr int64_t kFarJumpUs = kSecond;
// A blind seek aims this much before the key frame that it wants.
constexpr int64_t kKeyFrameMarginUs = 100 * kMillisecond;
constexpr int64_t kMaxOvershootUs = 10 * kSecond;

// Each frame of an animation is drawn over the one before it, and a bare stream has no times.
bool OnlyPlaysFromStart(const StreamReader& reader) {
  const AVCodecID codec = reader.stream->codecpar->codec_id;
  return codec == AV_CODEC_ID_GIF || codec == AV_CODEC_ID_APNG ||
         (reader.input->iformat->flags & AVFMT_NOTIMESTAMPS) != 0;
}

// The transparency of VP8 and VP9 is a second video beside each packet, with its own key frames.
bool HasAlphaInterFrame(const AVPacket& packet, AVCodecID codec) {
  constexpr size_t kIdBytes = 8;
  constexpr uint8_t kVp8InterBit = 0x01;
  constexpr uint8_t kVp9InterBits = 0x0C;
  size_t size = 0;
  const uint8_t* alpha =
      av_packet_get_side_data(&packet, AV_PKT_DATA_MATROSKA_BLOCKADDITIONAL, &size);
  if (size <= kIdBytes) return false;
  return (codec == AV_CODEC_ID_VP8 && (alpha[kIdBytes] & kVp8InterBit)) ||
         (codec == AV_CODEC_ID_VP9 && (alpha[kIdBytes] & kVp9InterBits));
}

// Reads on to a packet that decoding can begin with, and holds it. False when `time_us` comes
// first.
bool FindEntryPoint(StreamReader& reader, int64_t time_us) {
  // A blind seek may land within a frame. Its rest then takes the stamp of the next frame, and the
  // times are one frame out until a packet brings a stamp of its own. A seek to the byte of an
  // entry point, in a file whose clock restarts, lands on a packet's start.
  bool in_step = !SeeksBlindly(reader) || reader.restarts;
  if (!in_step && !ReadPacket(reader)) return false;
  while (ReadPacket(reader)) {
    const AVPacket& packet = *reader.packet;
    in_step = in_step || packet.pos >= 0;
    if (DecodingTime(reader) > time_us) return false;
    if (in_step && (packet.flags & AV_PKT_FLAG_KEY) &&
        !HasAlphaInterFrame(packet, reader.stream->codecpar->codec_id)) {
      reader.packet_held = true;
      return StreamTime(reader, packet.pts) <= time_us;
    }
  }
  return false;
}

// Seeks to `aim_us`. True when the frame that then comes is not after `time_us`, and decoded
// without an error: an entry point that the codec cannot start from is no entry point.
bool LandsInTime(VideoSource& source, int64_t aim_us, int64_t time_us) {
  StreamReader& reader = source.reader;
  if (!SeekDemuxer(reader, *reader.stream, aim_us) || !FindEntryPoint(reader, time_us)) {
    return false;
  }
  ResetDecoding(source);
  source.run.from_first_packet = false;
  source.run.entry_time = StreamTime(reader, reader.packet->pts).value_or(kBeforeAllFrames);
  const AVFrame* frame = PeekFrame(source);
  if (frame && source.run.damaged) LogDebug("MediaDecoderSeek damaged entry:%ld\n", frame->pts);
  return frame && frame->pts <= time_us && !source.run.damaged;
}

// Aims earlier and earlier until a seek lands in time. False when none does.
bool SeekToKeyFrame(VideoSource& source, int64_t time_us) {
  const auto key = source.scan ? source.scan->KeyFrameBefore(time_us) : std::nullopt;
  if (key && LandsInTime(source, *key - kKeyFrameMarginUs, time_us)) return true;

  const int64_t duration = source.reader.input->duration;
  const int64_t from = duration > 0 ? std::min(time_us, duration) : time_us;
  for (int64_t lead = source.seek_overshoot; !source.interrupted; lead = LongerLead(lead)) {
    if (LandsInTime(source, from - lead, time_us)) {
      if (SeeksBlindly(source.reader)) source.seek_overshoot = std::min(lead, kMaxOvershootUs);
      source.farthest_seek = std::max(source.farthest_seek, time_us);
      return true;
    }
    if (from - lead < source.first_time) break;
  }
  return false;
}

void StartScanIfBlind(VideoSource& source) {
  if (!source.scan && SeeksBlindly(source.reader)) {
    source.scan = std::make_unique<KeyFrameIndex>(source.reader.path);
  }
}

// The last key frame that the container's index has at or before the time. Some demuxers read
// their index only as far as they have been sought, and then nothing is known.
std::optional<int64_t> IndexedKeyFrameBefore(const VideoSource& source, int64_t time_us) {
  const StreamReader& reader = source.reader;
  const auto entry = [&](int64_t near_us, int flags) {
    const int64_t stamp =
        av_rescale_q(near_us + reader.start_time, kMicrosecondTimeBase, reader.stream->time_base);
    return avformat_index_get_entry_from_timestamp(reader.stream, stamp, flags);
  };
  // An index may hold decoding times, which lie before those at which the frames are shown.
  const int64_t decoded_us = time_us - source.codec->has_b_frames * source.frame_interval;
  if (time_us > source.farthest_seek && !entry(decoded_us, AVSEEK_FLAG_ANY)) return std::nullopt;
  const AVIndexEntry* key = entry(decoded_us, AVSEEK_FLAG_BACKWARD);
  return key ? StreamTime(reader, key->timestamp) : std::nullopt;
}

}  // namespace

bool SeekVideo(VideoSource& source, int64_t time_us) {
  LogDebug("MediaDecoderSeek IN time_start:%ld\n", time_us);
  StreamReader& reader = source.reader;
  source.interrupted = false;
  time_us = std::max(time_us, source.first_time);
  const bool is_there = reader.at_start && time_us - source.first_time <= kNearJumpUs;
  if (!is_there && !OnlyPlaysFromStart(reader)) {
    // One seek, to where a clip is cut, does not repay a scan of the file.
    if (!reader.at_start) StartScanIfBlind(source);
    if (SeekToKeyFrame(source, time_us)) return true;
  }
  ResetDecoding(source);
  if (RewindStream(reader)) return true;
  LogError("MediaDecoderSeek ERROR \n");
  return false;
}

bool IsWorthSeeking(VideoSource& source, int64_t from_us, int64_t to_us) {
  if (to_us - from_us <= kNearJumpUs || source.run.ended || OnlyPlaysFromStart(source.reader)) {
    return false;
  }
  StartScanIfBlind(source);
  const auto key =
      source.scan ? source.scan->KeyFrameBefore(to_us) : IndexedKeyFrameBefore(source, to_us);
  return key ? *key - from_us > kNearJumpUs : to_us - from_us > kFarJumpUs;
}

}  // namespace tavrel
