/*
 * Converts interleaved 16-bit PCM to the codec's sample format, rate and channel layout, and cuts
 * it anew into frames of the size the codec takes. Add and Finish both go through Resample, which
 * appends its output to a FIFO; Take reads from that FIFO. InitAudioResampler must succeed before
 * either end is used. After Finish, Take still has to be called until it returns 0 to empty the
 * FIFO.
 */
#include "media/encode/sound_converter.h"

#include <algorithm>

#include "media/picture/image_cache.h"
#include "media/resampler.h"
#include "platform/error.h"

namespace tavrel {
namespace {

// For codecs that take frames of any size.
constexpr int kPcmFrameSize = 1024;

}  // namespace

SoundConverter::SoundConverter(PcmFormat input, const AVCodecContext& codec)
    : input_(input), codec_(codec) {}

int SoundConverter::InitAudioResampler() {
  swr_ctx_ = MakeResampler(SampleFormatOf(input_),
                           {codec_.ch_layout, codec_.sample_fmt, codec_.sample_rate});
  audio_fifo_.reset(AllocateOrEvict([&] {
    return av_audio_fifo_alloc(codec_.sample_fmt, codec_.ch_layout.nb_channels, kPcmFrameSize);
  }));
  if (!swr_ctx_ || !audio_fifo_) return Fail(ErrorKind::OutOfMemory);
  return kOk;
}

int SoundConverter::Add(std::span<const int16_t> samples) {
  // The span counts single values: 960 of them in stereo are 480 sample frames.
  return Resample(samples.data(), static_cast<int>(samples.size() / input_.channels));
}

int SoundConverter::Finish() {
  finished_ = true;
  return Resample(nullptr, 0);
}

int SoundConverter::Take(FramePtr& frame) {
  const int frame_size = codec_.frame_size > 0 ? codec_.frame_size : kPcmFrameSize;
  const int count = std::min(av_audio_fifo_size(audio_fifo_.get()), frame_size);
  // With 1500 samples queued and a frame size of 1024, the first call takes 1024; the other 476
  // wait for more sound, or go out as a short frame once finished.
  if (count == 0 || (count < frame_size && !finished_)) return 0;

  frame = AllocateOrEvict([&] { return NewSoundFrame(count); });
  if (!frame) return Fail(ErrorKind::OutOfMemory);
  av_audio_fifo_read(audio_fifo_.get(), reinterpret_cast<void**>(frame->data), count);
  // Time is counted in samples at the codec's rate, so it runs on without gaps.
  frame->pts = samples_taken_;
  samples_taken_ += count;
  return kOk;
}

FramePtr SoundConverter::NewSoundFrame(int sample_count) const {
  FramePtr frame = NewFrame();
  frame->format = codec_.sample_fmt;
  frame->sample_rate = codec_.sample_rate;
  frame->nb_samples = sample_count;
  if (av_channel_layout_copy(&frame->ch_layout, &codec_.ch_layout) < 0) return nullptr;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  return frame;
}

int SoundConverter::Resample(const int16_t* samples, int frame_count) {
  const int room = swr_get_out_samples(swr_ctx_.get(), frame_count);
  if (room < 0) return Fail(ErrorKind::SampleConversion);
  // A frame without samples gets no buffer, hence at least one even when no output is due.
  const FramePtr converted = AllocateOrEvict([&] { return NewSoundFrame(std::max(room, 1)); });
  if (!converted) return Fail(ErrorKind::OutOfMemory);

  const auto* bytes = reinterpret_cast<const uint8_t*>(samples);
  // Null input makes the resampler flush its delayed samples.
  const int count =
      swr_convert(swr_ctx_.get(), converted->data, room, bytes ? &bytes : nullptr, frame_count);
  if (count < 0) return Fail(ErrorKind::SampleConversion);
  const bool queued = AllocateOrEvict([&] {
    // The FIFO grows as needed, so a failed write means memory ran out.
    return av_audio_fifo_write(audio_fifo_.get(), reinterpret_cast<void**>(converted->data),
                               count) == count;
  });
  return queued ? kOk : Fail(ErrorKind::OutOfMemory);
}

}  // namespace tavrel
