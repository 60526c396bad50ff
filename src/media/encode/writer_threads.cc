#include "media/encode/writer_threads.h"

#include "media/encode/codec_setup.h"

#include "platform/error.h"
#include "platform/log.h"
#include "platform/sanitizer.h"
#include "platform/threads.h"

namespace tavrel {
namespace {

constexpr int64_t kFillerSoundUs = 100 * kMillisecond;

// Encodes a frame, or drains the codec for null, and writes the packets that come out.
int Encode(OutputFile& file, EncodedStream& stream, const AVFrame* frame) {
  AVCodecContext* codec = stream.codec.get();
  const PacketPtr packet = NewPacket();
  if (avcodec_send_frame(codec, frame) < 0) return Fail(ErrorKind::Encoding);
  for (;;) {
    const int received = avcodec_receive_packet(codec, packet.get());
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return kOk;
    if (received < 0) return Fail(ErrorKind::Encoding);
    // Without a duration the last picture would be shown for no time, and players drop it.
    if (codec->codec_type == AVMEDIA_TYPE_VIDEO) packet->duration = 1;
    if (const int result = file.Write(stream.index, *packet, codec->time_base); result < 0) {
      return result;
    }
  }
}

int EncodeBlackPicture(RtmpContext& encoder) {
  const Picture black = AllocPicture(KernelPixFmt::Bgra, encoder.out_size);
  if (!black) return Fail(ErrorKind::OutOfMemory);
  PictureConverter converter(encoder.out_size, encoder.video.codec->pix_fmt, encoder.colors.matrix);
  FramePtr frame;
  const int result = converter.SwscalePicture(AsRawFrame(black), frame);
  if (result < 0) return result;
  frame->pts = 0;
  return Encode(*encoder.file, encoder.video, frame.get());
}

int EncodePicture(RtmpContext& encoder, const AVFrame& frame) {
  const int result = Encode(*encoder.file, encoder.video, &frame);
  // The codec has copied the picture by now, and its buffer goes back to the converter's pool.
  if (const AVBufferRef* buffer = frame.buf[0]) LetGoOf(buffer->data);
  return result;
}

// Shows `shown` in every slot before `slot` that follows it.
int RepeatUntil(RtmpContext& encoder, const FramePtr& shown, int64_t slot) {
  for (; shown && shown->pts + 1 < slot;) {
    ++shown->pts;
    if (const int result = EncodePicture(encoder, *shown); result < 0) return result;
  }
  return kOk;
}

int EncodeConvertedSound(RtmpContext& encoder) {
  for (;;) {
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

int ThreadWriteVideo(RtmpContext& encoder) {
  NameThisThread("WriteVideo");
  LogDebug("ThreadWriteVideo IN \r\n");
  const bool repeats = !FixedRatesOf(*encoder.video.codec->codec).empty();
  FramePtr shown;  // The last picture, where it is repeated.
  bool empty = true;
  for (;; empty = false) {
    std::optional<FramePtr> frame = encoder.video_queue.Get();
    if (!frame) break;
    if (const int result = RepeatUntil(encoder, shown, (*frame)->pts); result < 0) return result;
    if (const int result = EncodePicture(encoder, **frame); result < 0) return result;
    if (repeats) shown = std::move(*frame);
  }
  // Players refuse a file whose video stream has no picture.
  if (const int result = empty ? EncodeBlackPicture(encoder) : kOk; result < 0) return result;
  if (!encoder.abort_request) {
    if (const int result = RepeatUntil(encoder, shown, encoder.video_end_slot); result < 0) {
      return result;
    }
  }
  shown.reset();
  return Encode(*encoder.file, encoder.video, nullptr);
}

int ThreadWriteAudio(RtmpContext& encoder) {
  NameThisThread("WriteAudio");
  LogDebug("ThreadWriteAudio IN \r\n");
  bool empty = true;
  for (;;) {
    const std::optional<std::vector<int16_t>> block = encoder.audio_queue.Get();
    if (!block) break;
    empty = empty && block->empty();
    if (const int result = EncodeSound(encoder, *block); result < 0) return result;
  }
  // A file that was stopped before its first sample, or whose sound is shorter than one, is to
  // play as well: a stream without a packet leaves some containers with no byte at all.
  int result = empty ? EncodeSilence(encoder) : kOk;
  if (result >= 0) result = encoder.sound_converter->Finish();
  if (result >= 0) result = EncodeConvertedSound(encoder);
  return result < 0 ? result : Encode(*encoder.file, encoder.audio, nullptr);
}

}  // namespace tavrel
