#include "media/decode/video_source.h"

#include <algorithm>

#include "media/decode/decode_threads.h"
#include "platform/error.h"
#include "platform/log.h"

namespace tavrel {
namespace {

// In HEVC, for one, a picture that is marked as no reference may still be one for a higher layer.
bool KnowsNonReferenceFrames(AVCodecID codec) {
  return codec == AV_CODEC_ID_H264 || codec == AV_CODEC_ID_MPEG2VIDEO;
}

// Whether the frame of the packet just read is hidden by a later one that the codec already has.
// This goes by the stamps alone, so it holds at any frame rate.
bool IsPassedOver(VideoSource& source) {
  DecodeRun& run = source.run;
  if (const auto sent = StreamTime(source.reader, source.reader.packet->dts)) {
    if (sent < run.sent_time) run.clock_restarted = true;
    run.sent_time = sent;
  }
  const auto time = StreamTime(source.reader, source.reader.packet->pts);
  if (!time || *time > run.skip_before || run.clock_restarted) return false;
  run.kept_time = std::max(run.kept_time, *time);
  return *time < run.kept_time && KnowsNonReferenceFrames(source.codec->codec_id) &&
         !run.deinterlacer.IsActive();
}

// Sends the codec the next packet, or the end of its input. False when interrupted.
bool MediaDecoderCheckPacket(VideoSource& source) {
  if (source.interrupt && source.interrupt()) source.interrupted = true;
  if (source.interrupted) return false;
  AVCodecContext& codec = *source.codec;
  if (!ReadPacket(source.reader)) {
    // B-frames and frame threads leave the codec late, so it is drained before the end is reported.
    // H.264 would withhold them as suspect when the run began in an open group of pictures.
    codec.flags |= AV_CODEC_FLAG_OUTPUT_CORRUPT;
    avcodec_send_packet(&codec, nullptr);
    return true;
  }
  codec.skip_frame = IsPassedOver(source) ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
  if (const int error = avcodec_send_packet(&codec, source.reader.packet.get()); error < 0) {
    source.run.damaged = true;
    LogDebug("MediaDecoderDecodeFrame size:%d ret:%d\n", source.reader.packet->size, error);
  }
  return true;
}

// Decoding from a key frame whose parameter sets or references the codec lacks conceals what it
// cannot decode, with grey or green blocks.
bool IsDamaged(const AVFrame& frame) {
  return frame.decode_error_flags != 0 || (frame.flags & AV_FRAME_FLAG_CORRUPT) != 0;
}

int64_t FrameTime(const VideoSource& source, const AVFrame& frame) {
  const auto stamped = StreamTime(source.reader, frame.best_effort_timestamp);
  const auto last = source.run.last_time;
  if (!last) return stamped.value_or(std::max(source.first_time, source.run.entry_time));
  return stamped && *stamped > *last - kClockRestartUs ? *stamped : *last + source.frame_interval;
}

void AcceptFrame(VideoSource& source, FramePtr frame) {
  DecodeRun& run = source.run;
  frame->pts = FrameTime(source, *frame);
  if (frame->pts < run.entry_time) return;
  run.damaged = run.damaged || IsDamaged(*frame);
  if (run.from_first_packet && !run.last_time) source.first_time = frame->pts;
  LogDebug("MediaDecoderDecodeFrame pts:%ld best_effort_timestamp:%ld\n", frame->pts,
           frame->best_effort_timestamp);
  run.last_time = frame->pts;
  run.deinterlacer.Push(std::move(frame));
}

// Runs the codec until it gives a frame or ends. False when interrupted.
bool MediaDecoderDecodeFrame(VideoSource& source) {
  FramePtr frame = NewFrame();
  for (;;) {
    const int result = avcodec_receive_frame(source.codec.get(), frame.get());
    if (result >= 0) {
      AcceptFrame(source, std::move(frame));
      return true;
    }
    if (result == AVERROR_EOF) {
      source.run.ended = true;
      source.run.deinterlacer.Finish();
      return true;
    }
    if (!MediaDecoderCheckPacket(source)) return false;
  }
}

}  // namespace

VideoSource::VideoSource(StreamReader video)
    : reader(std::move(video)),
      size{reader.stream->codecpar->width, reader.stream->codecpar->height},
      frame_interval(FrameInterval(FrameRateOf(*reader.stream))),
      first_time(StreamTime(reader, reader.stream->start_time).value_or(0)) {}

VideoSource::~VideoSource() { CloseVideoCodec(*this); }

int OpenVideoCodec(VideoSource& source, int threads) {
  CloseVideoCodec(source);
  source.codec = OpenDecoder(*source.reader.stream, threads, source.reader.origin);
  if (!source.codec) return Fail(ErrorKind::VideoDecoder);
  AddDecodeThreads(source.codec->thread_count);
  return kOk;
}

void CloseVideoCodec(VideoSource& source) {
  if (source.codec) AddDecodeThreads(-source.codec->thread_count);
  source.codec.reset();
  source.run.next.reset();
}

const AVFrame* PeekFrame(VideoSource& source) {
  DecodeRun& run = source.run;
  while (!run.next) {
    run.next = run.deinterlacer.Pop();
    if (run.next || run.ended || !MediaDecoderDecodeFrame(source)) break;
  }
  return run.next.get();
}

FramePtr TakeFrame(VideoSource& source) {
  PeekFrame(source);
  return std::move(source.run.next);
}

void ResetDecoding(VideoSource& source) {
  avcodec_flush_buffers(source.codec.get());
  source.codec->flags &= ~AV_CODEC_FLAG_OUTPUT_CORRUPT;
  source.run = {};
}

}  // namespace tavrel
