#include "media/decode/audio_source.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"

namespace tavrel {
namespace {

// A frame of MP3 or AAC is only right when several before it were decoded too.
constexpr int64_t kPreRollUs = 400 * kMillisecond;
// The part of the pre-roll that is handed on, for a resampler to settle on.
constexpr int64_t kResamplerLeadUs = 50 * kMillisecond;
// Stamps that stray no more than this from the count of samples are merely inexact.
constexpr int64_t kStampJitterUs = 30 * kMillisecond;
// A longer gap is a damaged stamp, and would be filled with silence for as good as ever.
constexpr int64_t kLongestGapUs = 3600 * kSecond;
// The frames of Vorbis differ in length, by multiples of this.
constexpr int kVorbisFrameStep = 64;

int64_t FramesIn(int64_t time_us, int rate) { return av_rescale(time_us, rate, kSecond); }

// Some containers round stamps to milliseconds. Frames of one length begin at known positions
// though, so a position that is within rounding of one of these is that one.
int64_t SnapToGrid(const AudioSource& source, const AVFrame& frame, int64_t position) {
  const double tick = av_q2d(source.reader.stream->time_base) * frame.sample_rate;
  if (tick <= 1 || !source.grid || source.grid->rate != frame.sample_rate) return position;
  const double step =
      source.codec->codec_id == AV_CODEC_ID_VORBIS ? kVorbisFrameStep : frame.nb_samples;
  const double error = std::remainder(static_cast<double>(position - source.grid->position), step);
  return std::abs(error) <= 2 * tick ? position - std::llround(error) : position;
}

// Frames follow one another without a seam unless their stamps show a real gap or overlap.
int64_t PositionOf(const AudioSource& source, const AVFrame& frame, bool afresh) {
  const int rate = frame.sample_rate;
  const auto time = StreamTime(source.reader, frame.best_effort_timestamp);
  if (!source.end || (afresh && time)) {
    return SnapToGrid(source, frame, FramesIn(time.value_or(0), rate));
  }
  const int64_t expected = av_rescale(source.end->position, rate, source.end->rate);
  if (!time) return expected;
  const int64_t late_us = *time - av_rescale(expected, kSecond, rate);
  const int64_t duration = source.reader.input->duration;
  const bool credible = late_us >= -kClockRestartUs && late_us <= kLongestGapUs &&
                        (duration <= 0 || *time <= duration);
  return credible && std::abs(late_us) > kStampJitterUs ? FramesIn(*time, rate) : expected;
}

bool IsUsable(const AVFrame& frame) {
  constexpr int kHighestRate = 10'000'000;
  return frame.nb_samples > 0 && frame.ch_layout.nb_channels > 0 && frame.sample_rate > 0 &&
         frame.sample_rate <= kHighestRate;
}

void SendNextPacket(AudioSource& source) {
  const AVPacket* packet = ReadPacket(source.reader) ? source.reader.packet.get() : nullptr;
  const int result = avcodec_send_packet(source.codec.get(), packet);
  if (result < 0) LogDebug("AudioGetData ret:%d\n", result);
}

// Replaces the frame by the next. With `afresh`, its stamp alone says where it lies.
bool DecodeFrame(AudioSource& source, bool afresh) {
  AVFrame& frame = *source.frame;
  source.frame_ready = false;
  for (int result; (result = avcodec_receive_frame(source.codec.get(), &frame)) != AVERROR_EOF;) {
    if (result < 0) {
      SendNextPacket(source);
      continue;
    }
    // The MPEG decoders label the first frame after a change of rate with the old rate.
    frame.sample_rate = source.codec->sample_rate;
    if (!IsUsable(frame)) continue;
    // A recording that was put after another starts where its stamps say, though the sound of the
    // one before ran on into that time, as a coder pads its last frame.
    const bool seam = source.reader.restarts && source.reader.part != source.part;
    source.part = source.reader.part;
    frame.pts = PositionOf(source, frame, afresh || seam);
    source.end = {frame.pts + frame.nb_samples, frame.sample_rate};
    source.frame_ready = true;
    break;
  }
  return source.frame_ready;
}

// A container with an index has it for its video, if there is any.
const AVStream& StreamToSeekBy(const StreamReader& reader) {
  const AVStream* video = GetFirstStreamOfType(*reader.input, AVMEDIA_TYPE_VIDEO);
  return video && !SeeksBlindly(reader) ? *video : *reader.stream;
}

// The last page of an Ogg file is stamped with where the sound is cut, not with where its packets
// end, so their times are only known when coming from the page before.
bool MayBeOnLastOggPage(const StreamReader& reader) {
  constexpr int64_t kLargestPageBytes = 65'307;
  return IsContainer(reader, "ogg") &&
         avio_size(reader.input->pb) - reader.packet->pos <= kLargestPageBytes;
}

// Seeks to `aim_us`. True when the packet that then comes is not after `time_us`.
bool LandsInTime(StreamReader& reader, int64_t aim_us, int64_t time_us) {
  if (!SeekDemuxer(reader, StreamToSeekBy(reader), aim_us) || !ReadPacket(reader)) return false;
  reader.packet_held = true;
  const auto landed = DecodingTime(reader);
  return landed && *landed <= time_us && !MayBeOnLastOggPage(reader);
}

// Aims earlier and earlier until a seek lands in time. False when none does.
bool SeekToPacket(AudioSource& source, int64_t time_us) {
  const int64_t duration = source.reader.input->duration;
  const int64_t from = duration > 0 ? std::min(time_us, duration) : time_us;
  for (int64_t lead = 0; from - lead > source.first_time; lead = LongerLead(lead)) {
    if (LandsInTime(source.reader, from - lead, time_us)) return true;
  }
  return false;
}

// Decodes and drops the frames before `time_us`. The first stamps after a seek are often guesses,
// so the position is taken afresh from each.
void PreRoll(AudioSource& source, int64_t time_us) {
  while (DecodeFrame(source, /*afresh=*/true)) {
    const AVFrame& frame = *source.frame;
    const int64_t end_us = av_rescale(frame.pts + frame.nb_samples, kSecond, frame.sample_rate);
    if (end_us > time_us - kResamplerLeadUs) return;
  }
}

}  // namespace

std::optional<AudioSource> OpenAudioSource(StreamReader reader) {
  CodecPtr codec = OpenDecoder(*reader.stream);
  if (!codec) return std::nullopt;
  AudioSource source{.reader = std::move(reader), .codec = std::move(codec), .frame = NewFrame()};
  const AVFrame* first = PeekFrame(source);
  if (!first) return std::nullopt;
  source.grid = source.end;
  source.first_time = av_rescale(first->pts, kSecond, first->sample_rate);
  if (source.first_time > kLongestGapUs) return std::nullopt;
  return source;
}

const AVFrame* PeekFrame(AudioSource& source) {
  return source.frame_ready || DecodeFrame(source, /*afresh=*/false) ? source.frame.get() : nullptr;
}

bool SeekAudio(AudioSource& source, int64_t time_us) {
  source.frame_ready = false;
  source.end.reset();
  if (SeekToPacket(source, time_us - kPreRollUs)) {
    avcodec_flush_buffers(source.codec.get());
    PreRoll(source, time_us);
    return true;
  }
  // Only a new codec drops the encoder's lead-in again.
  CodecPtr codec = RewindStream(source.reader) ? OpenDecoder(*source.reader.stream) : nullptr;
  if (!codec) return false;
  source.codec = std::move(codec);
  return true;
}

}  // namespace tavrel
