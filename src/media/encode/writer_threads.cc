#include "media/encode/writer_threads.h"

#include "platform/error.h"
#include "platform/threads.h"

namespace tavrel {
namespace {

constexpr int64_t kFillerSoundUs = 100 * kMillisecond;

// Encodes a frame, or drains the codec for null, and writes the packets that come out.
int Encode(OutputFile& file, EncodedStream& stream, const AVFrame* frame) {
  AVCodecContext* codec = stream.codec.get();
  const PacketPtr packet(av_packet_alloc());
  if (!packet) return Fail(ErrorKind::OutOfMemory);
  if (avcodec_send_frame(codec, frame) < 0) return Fail(ErrorKind::Encoding);
  while (true) {
    const int received = avcodec_receive_packet(codec, packet.get());
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return kOk;
    if (received < 0) return Fail(ErrorKind::Encoding);
    // Without a duration the last picture would be shown for no time, and players drop it.
    if (codec->codec_type == AVMEDIA_TYPE_VIDEO) packet->duration = 1;
    if (const int result = WritePacket(file, stream, *packet, codec->time_base); result < 0) {
      return result;
    }
  }
}

int EncodeBlackPicture(RtmpContext& encoder) {
  const std::vector<uint8_t> black(*PictureBytes(KernelPixFmt::Bgra, encoder.out_size));
  PictureConverter converter(encoder.out_size, encoder.video.codec->pix_fmt);
  FramePtr frame;
  const int result = converter.SwscalePicture(
      {.fmt = KernelPixFmt::Bgra, .size = encoder.out_size, .data = black}, frame);
  if (result < 0) return result;
  frame->pts = 0;
  return Encode(*encoder.file, encoder.video, frame.get());
}

int EncodeConvertedSound(RtmpContext& encoder) {
  while (true) {
    FramePtr frame;
    if (const int taken = encoder.sound_converter->Take(frame); taken <= 0) return taken;
    if (const int result = Encode(*encoder.file, encoder.audio, frame.get()); result < 0) {
      return result;
    }
  }
}

int EncodeSound(RtmpContext& encoder, std::span<const int16_t> samples) {
  const int result = encoder.sound_converter->Add(samples);
  return result < 0 ? result : EncodeConvertedSound(encoder);
}

int EncodeSilence(RtmpContext& encoder) {
  const PcmFormat format = encoder.audio_in;
  return EncodeSound(encoder,
                     std::vector<int16_t>(format.FrameAt(kFillerSoundUs) * format.channels));
}

}  // namespace

int WritePacket(OutputFile& file, EncodedStream& stream, AVPacket& packet, AVRational time_base) {
  if (packet.pts != AV_NOPTS_VALUE) {
    stream.clock_us = av_rescale_q(packet.pts, time_base, kMicrosecondTimeBase);
  }
  return file.Write(stream.index, packet, time_base);
}

int ThreadWriteVideo(RtmpContext& encoder) {
  NameThisThread("WriteVideo");
  bool empty = true;
  while (const std::optional<FramePtr> frame = encoder.video_queue.Get()) {
    empty = false;
    if (const int result = Encode(*encoder.file, encoder.video, frame->get()); result < 0) {
      return result;
    }
  }
  // Players refuse a file whose video stream has no picture.
  if (const int result = empty ? EncodeBlackPicture(encoder) : kOk; result < 0) return result;
  return Encode(*encoder.file, encoder.video, nullptr);
}

int ThreadWriteAudio(RtmpContext& encoder) {
  NameThisThread("WriteAudio");
  bool empty = true;
  while (const std::optional<std::vector<int16_t>> block = encoder.audio_queue.Get()) {
    empty = false;
    if (const int result = EncodeSound(encoder, *block); result < 0) return result;
  }
  // A file that was stopped before its first sample is to play as well.
  int result = empty && encoder.abort_request ? EncodeSilence(encoder) : kOk;
  if (result >= 0) result = encoder.sound_converter->Finish();
  if (result >= 0) result = EncodeConvertedSound(encoder);
  return result < 0 ? result : Encode(*encoder.file, encoder.audio, nullptr);
}

}  // namespace tavrel
