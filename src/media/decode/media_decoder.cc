/*
 * Finds the frame shown at each instant of a cut video and converts it for output. Seek brings the
 * decoder to a frame at or before the instant, DecodeUpTo steps forward until the next frame would
 * come too late, and the two Get functions convert the frame then held. Callers use item time;
 * FileTime converts it, so comparisons with a frame's pts are made on the file's clock. The fields
 * decode_frame, shown_from and frame_pending carry the state from one call to the next.
 */
#include "media/decode/media_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "media/decode/decode_threads.h"
#include "media/decode/video_source.h"
#include "media/probe.h"
#include "platform/error.h"
#include "platform/log.h"
#include "platform/scaler.h"

namespace tavrel {
namespace {

bool CarriesAlpha(const AVStream& stream) {
  const AVDictionaryEntry* mode = av_dict_get(stream.metadata, "alpha_mode", nullptr, 0);
  return (mode && std::strtol(mode->value, nullptr, 10) != 0) || HasAlpha(FormatOf(stream));
}

int OutputAngle(const MediaDecoderCtx& decoder) { return decoder.no_rotate ? 0 : decoder.rotate; }

int64_t CutStart(const MediaDecoderCtx& decoder) {
  return std::max<int64_t>(decoder.time_start, 0);
}

// The latest time of the file at which a frame of the item may start. A frame that starts at the
// cut's end or later belongs to what follows the cut.
int64_t LastStart(const MediaDecoderCtx& decoder) {
  return decoder.time_end > CutStart(decoder) ? decoder.time_end - kStampRoundingUs : kMaxTime;
}

// The instant `time_us` of the item on the file's clock, where the cut has frames to show.
int64_t FileTime(const MediaDecoderCtx& decoder, int64_t time_us) {
  const int64_t cut_start = CutStart(decoder);
  // With a cut from 2 s to 5 s, instant 1 s gives 3 s, and instant 10 s gives just under 5 s.
  const int64_t time =
      std::min(cut_start + std::clamp<int64_t>(time_us, 0, kMaxTime), LastStart(decoder));
  // The lower bounds come last and so win: if the first frame starts after the cut's end, its time
  // is the result.
  return std::max({time, cut_start, decoder.source->first_time});
}

bool MustSeek(MediaDecoderCtx& decoder, int64_t file_time) {
  // shown_from can lie before the frame's own start: a frame at 80 ms chosen for 70 ms also
  // answers 75 ms without a seek back.
  if (!decoder.decode_frame || file_time < decoder.shown_from) return true;
  // A still stretch of variable-rate video may last far beyond the current frame's start.
  const AVFrame* next = decoder.source->run.next.get();
  return IsWorthSeeking(*decoder.source, (next ? next : decoder.decode_frame.get())->pts,
                        file_time);
}

void TakeCurrentFrame(MediaDecoderCtx& decoder) {
  decoder.decode_frame = TakeFrame(*decoder.source);
  if (decoder.decode_frame) decoder.shown_from = decoder.decode_frame->pts;
  decoder.frame_pending = true;
}

// Every frame that starts this little after the instant is shown at it, so a key frame there
// serves too.
void SeekAndDecode(MediaDecoderCtx& decoder, int64_t file_time) {
  // Dropped first, so that a failed seek leaves no frame, which is how MediaDecoderSeek recognises
  // failure.
  decoder.decode_frame.reset();
  decoder.frame_pending = true;
  // The cap keeps the rounding allowance from reaching a key frame beyond the cut.
  const int64_t aim = std::min(file_time + kStampRoundingUs, LastStart(decoder));
  if (SeekVideo(*decoder.source, aim)) TakeCurrentFrame(decoder);
}

// The last resort for a video that gives no frame: a new codec, without threads.
int MediaDecoderReOpenSoftwareCoder(MediaDecoderCtx& decoder) {
  LogDebug("MediaDecoderReOpenSoftwareCoder threads:%d\n", decoder.decode_threads);
  // Closing also clears codecs_opened; otherwise MediaDecoderOpenCoder would return at once. The
  // thread count of 1 is kept for later reopenings too.
  MediaDecoderCloseCoder(decoder);
  decoder.decode_threads = 1;
  return MediaDecoderOpenCoder(decoder);
}

}  // namespace

MediaDecoderCtx::MediaDecoderCtx() = default;
MediaDecoderCtx::~MediaDecoderCtx() = default;

std::unique_ptr<MediaDecoderCtx> MediaDecoderLoad(const std::string& path) {
  auto decoder = std::make_unique<MediaDecoderCtx>();
  decoder->path = path;
  return decoder;
}

void MediaDecoderSetTimeRange(MediaDecoderCtx& decoder, int64_t start_us, int64_t end_us) {
  decoder.time_start = start_us;
  decoder.time_end = end_us;
}

int MediaDecoderOpen(MediaDecoderCtx& decoder) {
  MediaDecoderCloseCoder(decoder);
  const InputOptions options{.probe_size = decoder.probesize, .log_name = "MediaDecoderOpen"};
  auto video = OpenStreamReader(decoder.path, OpenInput(decoder.path, options), AVMEDIA_TYPE_VIDEO);
  if (!video) return Fail(ErrorKind::MediaNotOpened);

  const AVStream& stream = *video->stream;
  decoder.frame_rate = stream.r_frame_rate.den > 0 ? av_q2d(stream.r_frame_rate) : 0;
  // Opening resets the angle, so MediaDecoderSetRotateAngle has to come afterwards.
  decoder.rotate = decoder.stream_rotate = StreamRotation(stream);
  decoder.alpha = CarriesAlpha(stream);
  decoder.duration = video->input->duration;
  if (decoder.duration < 0) decoder.duration = DetectMediaTypeWithAttr(decoder.path).duration_us;
  decoder.source = std::make_unique<VideoSource>(std::move(*video));
  return kOk;
}

int MediaDecoderOpenCoder(MediaDecoderCtx& decoder) {
  if (!decoder.source) return Fail(ErrorKind::BadArgument);
  if (decoder.codecs_opened) return kOk;
  // The budget is asked once and its answer stored, so closing and reopening the codec keeps the
  // same count.
  if (decoder.decode_threads <= 0) {
    decoder.decode_threads = ChooseDecodeThreads(decoder.source->size, g_nDecodeThreads);
  }
  const int result = OpenVideoCodec(*decoder.source, decoder.decode_threads);
  decoder.codecs_opened = result == kOk;
  return result;
}

// The source stays open, so the file need not be opened again. With no frame held, MustSeek asks
// for a seek whatever shown_from still says.
void MediaDecoderCloseCoder(MediaDecoderCtx& decoder) {
  decoder.decode_frame.reset();
  if (decoder.source) CloseVideoCodec(*decoder.source);
  decoder.codecs_opened = false;
}

int MediaDecoderSetRotateAngle(MediaDecoderCtx& decoder, int angle) {
  if (!decoder.source) return Fail(ErrorKind::BadArgument);
  // Added to the stream's own angle, not to the last result, so repeated calls do not add up: 90
  // on a stream turned by 90 stays 180.
  decoder.rotate = AddAngles(angle, decoder.stream_rotate);
  return kOk;
}

Size MediaDecoderGetVideoSize(const MediaDecoderCtx& decoder) {
  return decoder.source ? Turned(decoder.source->size, OutputAngle(decoder)) : Size{};
}

void MediaDecoderSetFrameSize(MediaDecoderCtx& decoder, Size size) {
  LogDebug("MediaDecoderSetFrameSize : width_output %d width_output:%d", size.width, size.height);
  decoder.output_size = size;
}

int MediaDecoderInit(MediaDecoderCtx& decoder) {
  const Size size = decoder.output_size;
  if (!decoder.source || !PictureBytes(KernelPixFmt::Bgra, size)) {
    return Fail(ErrorKind::BadArgument);
  }
  LogDebug("MediaDecoderInit: nOutWidth:%d nOutHeight:%d\n", size.width, size.height);
  return kOk;
}

int MediaDecoderSeek(MediaDecoderCtx& decoder, int64_t time_us) {
  if (const int result = MediaDecoderOpenCoder(decoder); result < 0) return result;
  const int64_t file_time = FileTime(decoder, time_us);
  if (!MustSeek(decoder, file_time)) return kNoSeekNeeded;
  SeekAndDecode(decoder, file_time);
  // With a single thread the retry would only repeat the same attempt.
  if (!decoder.decode_frame && decoder.decode_threads > 1) {
    if (const int result = MediaDecoderReOpenSoftwareCoder(decoder); result < 0) return result;
    SeekAndDecode(decoder, file_time);
  }
  return decoder.decode_frame ? kOk : Fail(ErrorKind::Decoding);
}

int MediaDecoderDecodeUpTo(MediaDecoderCtx& decoder, int64_t time_us) {
  // Any result that is not negative, kNoSeekNeeded included, means that a source and a current
  // frame exist, which the loop below relies on.
  if (const int result = MediaDecoderSeek(decoder, time_us); result < 0) return result;
  VideoSource& source = *decoder.source;
  const int64_t file_time = FileTime(decoder, time_us);
  const int64_t last_start = LastStart(decoder);
  // A frame that starts before the instant is never shown when a later one also does.
  source.run.skip_before = file_time;
  // Peeking leaves a rejected frame in the source for the next call. With frames every 40 ms,
  // made_frame_us at 0 and an instant of 70 ms, the frame at 80 ms is taken, being nearer than the
  // one at 40 ms, and the one at 120 ms ends the loop.
  for (const AVFrame* next;
       (next = PeekFrame(source)) && next->pts <= last_start &&
       ShowsNext(decoder.decode_frame->pts, next->pts, file_time, decoder.made_frame_us);) {
    TakeCurrentFrame(decoder);
  }
  // Later instants show it too, until the next frame is shown in its place.
  decoder.shown_from = std::min(decoder.shown_from, file_time);
  // Clearing the flag reports each frame once. A frame that a separate MediaDecoderSeek fetched is
  // still pending here, so it gives kOk even if the loop took nothing.
  return std::exchange(decoder.frame_pending, false) ? kOk : kSameFrame;
}

int MediaDecoderGetVideoFrame2(MediaDecoderCtx& decoder, Picture& target) {
  if (!decoder.decode_frame || target.size != decoder.output_size) {
    return Fail(ErrorKind::BadArgument);
  }
  return decoder.converter.ToYuv(*decoder.decode_frame, OutputAngle(decoder), target);
}

int MediaDecoderGetVideoRGBAFrame(MediaDecoderCtx& decoder, PixelView target) {
  if (!decoder.decode_frame || target.size != decoder.output_size) {
    return Fail(ErrorKind::BadArgument);
  }
  const Stopwatch stopwatch;
  const int result =
      decoder.converter.ToBgra(*decoder.decode_frame, OutputAngle(decoder), decoder.flip, target);
  LogDebug("MediaDecoderGetVideoRGBAFrame sws_scale time_elapse:%ld \n", stopwatch.ElapsedMs());
  return result;
}

}  // namespace tavrel
