/*
 * Gives a file's sound as interleaved 16-bit samples at a chosen rate and channel count.
 * AudioGetData alternates between Deliver, which copies out converted sound, and Refill, which
 * sends the next decoded frame through the resampler. `position`, `buffer_start` and `buffer_end`
 * count sample frames at the target's rate, so once sound has been converted, a change of target
 * has to drop it and seek. Frames that follow on in one format share a resampler; a gap or another
 * format ends it, and the next frame starts a new one.
 */
#include "media/decode/audio_reader.h"

#include <algorithm>
#include <numeric>

#include "media/probe.h"
#include "media/resampler.h"
#include "platform/error.h"
#include "platform/log.h"

namespace tavrel {
namespace {

constexpr int kHighestOutputRate = 768'000;
// Decoding this much costs no more than a seek with its pre-roll.
constexpr int64_t kNearJumpUs = kSecond;

bool HasFormatOf(const AVFrame& frame, const AVFrame& other) {
  return frame.format == other.format && frame.sample_rate == other.sample_rate &&
         av_channel_layout_compare(&frame.ch_layout, &other.ch_layout) == 0;
}

SampleFormat FormatOf(const AVFrame& frame) {
  SampleFormat format = SampleFormatOf({frame.ch_layout.nb_channels, frame.sample_rate},
                                       static_cast<AVSampleFormat>(frame.format));
  // Only a native layout is taken over. It is a plain channel mask, so copying the struct shares
  // no memory, as it would for a custom layout with its allocated map. Otherwise the layout from
  // SampleFormatOf stays.
  if (frame.ch_layout.order == AV_CHANNEL_ORDER_NATIVE) format.layout = frame.ch_layout;
  return format;
}

// Begins a stretch with `frame`. The resampler is started at an instant that has a sample at both
// rates, so that it gives the same samples wherever the reading began.
int StartResampler(AudioReaderCtx& reader, const AVFrame& frame) {
  AVFrame& format = *reader.swr_format;
  format.format = frame.format;
  format.sample_rate = frame.sample_rate;
  if (av_channel_layout_copy(&format.ch_layout, &frame.ch_layout) < 0) {
    return Fail(ErrorKind::OutOfMemory);
  }
  reader.swr_ctx = MakeResampler(FormatOf(frame), SampleFormatOf(reader.target));
  if (!reader.swr_ctx) return Fail(ErrorKind::BadArgument);

  // From 44100 to 48000 Hz the period is 147 source samples, which last as long as 160 output
  // samples. A frame at 1000 gets 118 samples of silence before it, so the resampler starts at
  // 882, which is exactly output frame 960. The second modulo keeps the padding from being
  // negative when the stamp is.
  const int period = frame.sample_rate / std::gcd(frame.sample_rate, reader.target.sample_rate);
  const auto padding = static_cast<int>((frame.pts % period + period) % period);
  if (swr_inject_silence(reader.swr_ctx.get(), padding) < 0) return Fail(ErrorKind::OutOfMemory);
  // Convert begins its buffer where the last one ended, so setting the end here places the first
  // buffer of the stretch.
  reader.buffer_end = av_rescale(frame.pts - padding, reader.target.sample_rate, frame.sample_rate);
  return kOk;
}

// Replaces the buffer by what follows it: `frame` converted, or without one the resampler's rest.
int Convert(AudioReaderCtx& reader, const AVFrame* frame) {
  const int count = frame ? frame->nb_samples : 0;
  // At least 1, so that `audio_buf` is never left empty after a conversion; IsUnread takes an
  // empty buffer to mean that nothing was read. The buffer only grows here, so its size says
  // nothing of how much sound it holds: that is `buffer_end - buffer_start`.
  const int room = std::max(swr_get_out_samples(reader.swr_ctx.get(), count), 1);
  const size_t needed = static_cast<size_t>(room) * reader.target.channels;
  if (reader.audio_buf.size() < needed) reader.audio_buf.resize(needed);
  auto* output = reinterpret_cast<uint8_t*>(reader.audio_buf.data());
  const auto** input = frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr;
  const int made = swr_convert(reader.swr_ctx.get(), &output, room, input, count);
  reader.buffer_start = reader.buffer_end;
  if (made < 0) return Fail(ErrorKind::OutOfMemory);
  reader.buffer_end += made;
  return kOk;
}

// Converts the next piece of sound into the buffer. 0 at the end of the file.
int Refill(AudioReaderCtx& reader) {
  const AVFrame* frame = PeekFrame(reader.decoder);
  if (reader.swr_ctx) {
    // The end of the file counts as the same format, so the log call below always has a frame to
    // read from.
    const bool same_format = !frame || HasFormatOf(*frame, *reader.swr_format);
    if (!same_format) {
      LogDebug("AudioGetData attr change! channels:%d sample_rate:%d sample_fmt:%d\n",
               frame->ch_layout.nb_channels, frame->sample_rate, frame->format);
    }
    // The resampler still holds some sound, which has to come out before the stretch ends. The
    // peeked frame is not marked as taken, so the next call finds it again and starts a resampler
    // for it. After a frame at 0 with 1024 samples, one at 2048 comes this way, and Deliver fills
    // the time between with silence.
    if (!frame || !same_format || frame->pts != reader.swr_end) {
      const int result = Convert(reader, nullptr);
      reader.swr_ctx.reset();
      return result;
    }
  } else {
    if (!frame) return 0;
    if (const int result = StartResampler(reader, *frame); result < 0) return result;
  }
  reader.decoder.frame_ready = false;
  reader.swr_end = frame->pts + frame->nb_samples;
  // Success must be above 0 here, since AudioGetData takes 0 for the end of the file.
  return Convert(reader, frame);
}

// Moves up to `room` sample frames out of the buffer, or out of the gap before it.
int64_t Deliver(AudioReaderCtx& reader, int16_t* samples, int64_t room) {
  const int channels = reader.target.channels;
  const bool in_gap = reader.position < reader.buffer_start;
  // Needs `position` to be before `buffer_end`, which AudioGetData checks. One call stops at the
  // end of the gap, and the next goes on with the buffer.
  const int64_t count =
      std::min(room, (in_gap ? reader.buffer_start : reader.buffer_end) - reader.position);
  if (in_gap) {
    std::fill_n(samples, count * channels, 0);
  } else {
    const int64_t offset = (reader.position - reader.buffer_start) * channels;
    std::copy_n(reader.audio_buf.begin() + offset, count * channels, samples);
  }
  reader.position += count;
  return count;
}

// Whether no frame has been taken from the decoder since it was opened or sought.
bool IsUnread(const AudioReaderCtx& reader) { return reader.audio_buf.empty(); }

// Counts in the target's rate, so a new target must be set before the call. Without `seek` only
// the position moves, and the converted sound stays usable.
int Reposition(AudioReaderCtx& reader, int64_t time_us, bool seek) {
  reader.seek_time = time_us;
  reader.position = reader.target.FrameAt(time_us);
  if (!seek) return kOk;
  reader.swr_ctx.reset();
  reader.audio_buf.clear();
  reader.buffer_start = reader.buffer_end = 0;
  if (SeekAudio(reader.decoder, time_us)) return kOk;
  LogError("AudioSeek failed time_start:%ld\n", time_us);
  return Fail(ErrorKind::MediaNotOpened);
}

}  // namespace

std::unique_ptr<AudioReaderCtx> AudioLoad2(const std::string& path, int64_t start_us,
                                           int64_t end_us, int64_t probe_size) {
  const InputOptions options{.probe_size = probe_size > 0 ? probe_size : kFullProbeSize,
                             .log_name = "AudioLoad2",
                             .reads_video = false};
  auto sound = OpenStreamReader(path, OpenInput(path, options), AVMEDIA_TYPE_AUDIO);
  auto decoder = sound ? OpenAudioSource(std::move(*sound)) : std::nullopt;
  if (!decoder) return nullptr;

  LogDebug("AudioLoad2 audio_src_fmt:%d\n", decoder->frame->format);
  auto reader = std::make_unique<AudioReaderCtx>();
  const int channels = decoder->frame->ch_layout.nb_channels;
  reader->time_start = start_us;
  reader->time_end = end_us;
  reader->path = path;
  reader->duration = std::clamp<int64_t>(StatedDuration(*decoder->reader.input, path), 0, kMaxTime);
  reader->source = {channels > kMaxChannels ? 2 : channels, decoder->frame->sample_rate};
  // Has to be set before AudioSeek below, which turns times into positions by it.
  reader->target = reader->source;
  reader->decoder = std::move(*decoder);
  reader->swr_format = NewFrame();
  if (AudioSeek(*reader, start_us) < 0) return nullptr;
  LogDebug("AudioLoad2 suc! %s\n", path.c_str());
  return reader;
}

int AudioSetOutFormat(AudioReaderCtx& reader, PcmFormat format) {
  if (format.channels < 1 || format.channels > kMaxChannels || format.sample_rate < 1 ||
      format.sample_rate > kHighestOutputRate) {
    return Fail(ErrorKind::BadArgument);
  }
  LogDebug("AudioSetOutFormat src ch:%d freq:%d \n", reader.source.channels,
           reader.source.sample_rate);
  LogDebug("AudioSetOutFormat tag ch:%d freq:%d \n", format.channels, format.sample_rate);
  if (format == reader.target) return kOk;
  const bool unread = IsUnread(reader);
  // An unread reader goes by the time that was asked for, not by a position already rounded to the
  // old rate. It also needs no seek, as there is no converted sound to drop.
  const int64_t time_us = unread ? reader.seek_time : reader.target.TimeOf(reader.position);
  reader.target = format;
  return Reposition(reader, time_us, !unread);
}

int AudioGetData(AudioReaderCtx& reader, std::span<int16_t> samples) {
  const int channels = reader.target.channels;
  int64_t wanted = std::ssize(samples) / channels;
  // An end of 0 or less means no limit. Past the end `wanted` is negative, so the loop does not
  // run and the result is 0.
  if (reader.time_end > 0) {
    const int64_t end = reader.target.FrameAt(std::min(reader.time_end, kMaxTime));
    wanted = std::min(wanted, end - reader.position);
  }
  int64_t done = 0;
  while (done < wanted) {
    if (reader.position < reader.buffer_end) {
      done += Deliver(reader, &samples[done * channels], wanted - done);
    } else if (const int result = Refill(reader); result <= 0) {
      if (result < 0) return result;
      LogDebug("AudioGetData read over! *size:%ld\n", done);
      break;
    }
  }
  return static_cast<int>(done);
}

int AudioSeek(AudioReaderCtx& reader, int64_t time_us) {
  time_us = std::clamp<int64_t>(time_us, 0, kMaxTime);
  LogDebug("AudioSeek time_start:%ld\n", time_us);
  const int64_t ahead = reader.target.FrameAt(time_us) - reader.position;
  // Going back always seeks. At 48000 Hz a jump of 48000 frames ahead is still decoded through,
  // and one of 48001 seeks.
  return Reposition(reader, time_us, ahead < 0 || ahead > reader.target.FrameAt(kNearJumpUs));
}

}  // namespace tavrel
