#include "media/jobs/clip_copier.h"

#include <algorithm>

#include "media/input.h"
#include "media/jobs/video_splice.h"
#include "platform/clock.h"
#include "platform/error.h"

namespace tavrel {
namespace {

// A picture that begins this soon after the sound is only making room for the sound's priming.
constexpr int64_t kMaxPrimingUs = 200 * kMillisecond;

// More than any well-made file stores ahead of its video.
constexpr size_t kMaxHeldSoundPackets = 4096;

// Sound is read this far past the end, for the frames that are written past it.
constexpr int64_t kSoundOverrunUs = kSecond;

// Where frames are missing, their average lasts longer than any one of them.
int64_t UsualFrameDuration(const AVStream& video) {
  const AVRational base = video.r_frame_rate;
  return FrameInterval(base.num > 0 && base.den > 0 ? base : FrameRateOf(video));
}

}  // namespace

ClipCopier::ClipCopier(const MediaStreams& source, Range range, JoinOutput& output)
    : source_(source),
      range_(range),
      output_(output),
      video_done_(!source.video),
      audio_done_(!source.audio) {
  if (!source.video) {
    shift_ = output.audio.end_us - range.start.value_or(InputStartTime(*source.input));
  }
}

int ClipCopier::Add(PacketPtr packet) {
  int result = kOk;
  if (!video_done_ && packet->stream_index == source_.video->index) {
    result = AddVideo(TimeVideo(std::move(packet)));
  } else if (!audio_done_ && packet->stream_index == source_.audio->index) {
    held_sound_.push_back(TimeAudio(std::move(packet)));
    audio_done_ = held_sound_.back().pts > range_.end + kSoundOverrunUs;
  }
  return result < 0 ? result : WriteDueSound();
}

void ClipCopier::EndWithWrittenFrames() {
  if (!shift_) {
    video_done_ = audio_done_ = true;
    return;
  }
  const JoinTrack& track = source_.video ? output_.video : output_.audio;
  range_.end = std::min(range_.end, track.end_us - *shift_);
}

// Some containers leave out decoding times, others presentation times.
ClipCopier::Timed ClipCopier::TimeVideo(PacketPtr packet) {
  const AVStream& stream = *source_.video;
  int64_t duration = ToMicroseconds(packet->duration, stream.time_base).value_or(0);
  if (duration <= 0) duration = UsualFrameDuration(stream);
  const std::optional<int64_t> pts = ToMicroseconds(packet->pts, stream.time_base);
  const int64_t dts =
      ToMicroseconds(packet->dts, stream.time_base)
          .value_or(next_video_dts_.value_or(pts.value_or(0) - stream.codecpar->video_delay *
                                                                   UsualFrameDuration(stream)));
  next_video_dts_ = dts + duration;
  return {std::move(packet), pts.value_or(dts), std::min(dts, pts.value_or(dts)), duration};
}

// A file's last packet may be stated shorter than it decodes, and at a seam all of it is heard.
ClipCopier::Timed ClipCopier::TimeAudio(PacketPtr packet) {
  const AVStream& stream = *source_.audio;
  const int samples = av_get_audio_frame_duration2(stream.codecpar, packet->size);
  const int64_t duration = samples > 0
                               ? av_rescale(samples, kSecond, stream.codecpar->sample_rate)
                               : ToMicroseconds(packet->duration, stream.time_base).value_or(0);
  const int64_t pts = PacketTime(*packet, stream.time_base).value_or(next_audio_pts_);
  next_audio_pts_ = pts + duration;
  return {std::move(packet), pts, pts, duration};
}

int64_t ClipCopier::ShiftToBeginAt(int64_t key_frame_time) const {
  const int64_t file_start = InputStartTime(*source_.input);
  const bool sound_leads =
      source_.audio && !range_.start && key_frame_time - file_start > kMaxPrimingUs;
  return output_.video.end_us - (sound_leads ? file_start : key_frame_time);
}

int ClipCopier::AddVideo(Timed frame) {
  if (!shift_) {
    if (!(frame.packet->flags & AV_PKT_FLAG_KEY) || frame.pts < range_.start) return kOk;
    first_frame_time_ = frame.pts;
    shift_ = ShiftToBeginAt(frame.pts);
    if (output_.video.last_dts) MarkAsSplicePoint(*source_.video->codecpar, *frame.packet);
  }
  const int64_t shift = *shift_;
  // These would be predicted from frames before the key frame.
  if (frame.pts < first_frame_time_) return kOk;

  const bool in_range = frame.pts < range_.end;
  video_done_ = frame.dts >= range_.end;
  held_frames_.push_back(std::move(frame));
  for (; in_range && !held_frames_.empty(); held_frames_.pop_front()) {
    Timed& next = held_frames_.front();
    // The range grows to take in the frames between, or the picture would stand still there.
    range_.end = std::max(range_.end, next.pts + 1);
    if (const int result = join_do_streamcopy(next, shift, output_.video); result < 0) {
      return result;
    }
  }
  return kOk;
}

int ClipCopier::WriteDueSound() {
  for (; !held_sound_.empty(); held_sound_.pop_front()) {
    Timed& sound = held_sound_.front();
    const bool overflows = !video_done_ && held_sound_.size() > kMaxHeldSoundPackets;
    if (!shift_) {
      if (overflows) continue;
      break;
    }
    const int64_t end = source_.video ? output_.video.end_us : range_.end + *shift_;
    const int64_t middle = sound.pts + sound.duration / 2 + sound_shift_.value_or(*shift_);
    if (middle >= end && !overflows) break;
    if (const int result = WriteSound(sound, *shift_); result < 0) return result;
  }
  return kOk;
}

int ClipCopier::WriteSound(Timed& sound, int64_t shift) {
  JoinTrack& track = output_.audio;
  if (!sound_shift_) {
    // The file's very first packets prime the decoder, and stay before time 0.
    const bool opens_file = !track.last_dts && !range_.start;
    // Where a cut opens the output's sound, the decoder skips what the header says primes it, and
    // the first sound heard follows that.
    const AVCodecParameters& codec = *source_.audio->codecpar;
    const int64_t skipped = track.last_dts || opens_file ? 0 : SkippedAtStart(codec);
    const int64_t gap = sound.pts + skipped + shift - track.end_us;
    if (!opens_file && gap < -sound.duration / 2) {
      if (!track.last_dts && FirstPacketOnlyPrimes(codec)) {
        priming_ = std::move(sound);
      }
      return kOk;
    }
    sound_shift_ = !opens_file && gap <= sound.duration / 2 ? shift - gap : shift;
    if (const int result = WritePriming(sound.pts, *sound_shift_); result < 0) return result;
  }
  const int64_t sound_shift = *sound_shift_;
  if (output_.flac && !output_.flac->Append(*sound.packet)) return kOk;
  // Trimming that was meant for the clip's ends would put the sound out of step here.
  if (track.last_dts) av_packet_shrink_side_data(sound.packet.get(), AV_PKT_DATA_SKIP_SAMPLES, 0);
  return join_do_streamcopy(sound, sound_shift, track);
}

// Where a cut opens the sound of the output, the decoder needs the packet before the first one
// heard. It gives no sound of its own, so it goes a tick before that one, and the sound begins with
// the picture however it is played.
int ClipCopier::WritePriming(int64_t first_pts, int64_t shift) {
  if (!priming_) return kOk;
  const AVRational time_base = output_.file->TimeBase(output_.audio.index);
  const int64_t tick = av_rescale_q_rnd(1, time_base, kMicrosecondTimeBase, AV_ROUND_UP);
  Timed priming = std::move(*priming_);
  priming_.reset();
  priming.pts = priming.dts = first_pts - tick;
  priming.duration = 0;
  return join_do_streamcopy(priming, shift, output_.audio);
}

int ClipCopier::join_do_streamcopy(Timed& timed, int64_t shift, JoinTrack& track) {
  const AVRational time_base = output_.file->TimeBase(track.index);
  const auto ticks = [&](int64_t time_us) {
    return av_rescale_q(time_us, kMicrosecondTimeBase, time_base);
  };
  AVPacket& packet = *timed.packet;
  // A clip that reorders more frames than the one before begins to decode before that has ended.
  packet.dts = ticks(timed.dts + shift);
  if (track.last_dts) packet.dts = std::max(packet.dts, *track.last_dts + 1);
  packet.pts = std::max(ticks(timed.pts + shift), packet.dts);
  packet.duration = ticks(timed.duration);
  packet.flags &= ~AV_PKT_FLAG_DISCARD;
  track.last_dts = packet.dts;
  track.end_us = std::max(track.end_us, timed.pts + shift + timed.duration);
  return output_.file->Write(track.index, packet, time_base);
}

}  // namespace tavrel
