/*
 * Runs one encoding job from settings to finished file. apiEncoderEncode checks the settings,
 * opens codecs and file, and starts a writer thread for each encoded stream. Pushes convert
 * pictures or cut sound into blocks, queue them and report progress to the pacer, while copied
 * packets go straight to the file. A failure from any side lands in the shared `error` and closes
 * both queues, so the other threads stop waiting. apiEncoderClose then drains the queues, joins
 * the writers and finishes the file, in that order.
 */
#include "media/encode/encoder.h"

#include <cmath>

#include "media/encode/codec_setup.h"
#include "media/encode/writer_threads.h"
#include "platform/error.h"
#include "platform/log.h"
#include "platform/path.h"

namespace tavrel {
namespace {

// Pushes carry whole milliseconds, which tell no closer slots apart.
constexpr double kMaxFps = 500;
// Keeps the division by the rate in PushPicture finite: at this limit one picture lasts 1,000,000
// ms.
constexpr double kMinFps = 0.001;
constexpr int kMaxSampleRate = 384'000;
constexpr AVRational kMillisecondTimeBase{1, 1000};
constexpr double kMillisecondsPerSecond = 1000;

// Long pushes are queued in pieces, which bounds the memory and the time that a stop takes.
constexpr size_t kSoundBlockFrames = 4096;

// At least one channel is required because apiEncoderPushAudio divides by the channel count.
bool IsValid(PcmFormat format) {
  return format.channels >= 1 && format.channels <= kMaxChannels && format.sample_rate >= 1 &&
         format.sample_rate <= kMaxSampleRate;
}

bool EncodesPictures(const EncoderSettings& settings) {
  return settings.video_enabled && !settings.copy_stream;
}

bool IsValid(const EncoderSettings& settings) {
  // A NaN rate is refused too, since its comparisons are false. A copied stream skips the test, as
  // its size and rate are not taken from here.
  if (EncodesPictures(settings) && !(PictureBytes(KernelPixFmt::Bgra, settings.out_size) &&
                                     settings.fps >= kMinFps && settings.fps <= kMaxFps)) {
    return false;
  }
  if (!settings.audio_enabled) return settings.video_enabled;
  return IsValid(settings.audio_in) && IsValid(settings.audio_out) &&
         !ExtensionOf(settings.filename).empty();
}

// The codec is opened first because the converter needs the pixel format it settled on. A copied
// stream leaves both codec and converter null, so picture pushes must check EncodesPictures before
// touching either.
int NewVideoStream(RtmpContext& encoder, const AVOutputFormat& container) {
  EncodedStream& video = encoder.video;
  if (encoder.copy_stream) return video.index = encoder.file->AddCopiedStream(*encoder.copy_stream);
  if (const int result = OpenVideoEncoder(encoder, container, video.codec); result < 0) {
    return result;
  }
  encoder.picture_converter =
      std::make_unique<PictureConverter>(encoder.out_size, video.codec->pix_fmt,
                                         encoder.colors.matrix, CopiesEachPicture(*video.codec));
  return video.index = encoder.file->AddStream(*video.codec);
}

int NewAudioStream(RtmpContext& encoder, const AVOutputFormat& container) {
  EncodedStream& audio = encoder.audio;
  if (const int result = OpenAudioEncoder(encoder, container, audio.codec); result < 0) {
    return result;
  }
  encoder.sound_converter = std::make_unique<SoundConverter>(encoder.audio_in, *audio.codec);
  if (const int result = encoder.sound_converter->InitAudioResampler(); result < 0) return result;
  return audio.index = encoder.file->AddStream(*audio.codec);
}

// The file comes last, so that settings which cannot work leave an older file of that name alone.
int InitOutputFile(RtmpContext& encoder) {
  const AVOutputFormat* container = GuessContainer(encoder.filename);
  if (container) encoder.file = OutputFile::Create(*container, encoder.filename);
  if (!encoder.file) return Fail(ErrorKind::OutputSetup);

  int result = encoder.video_enabled ? NewVideoStream(encoder, *container) : kOk;
  if (result >= 0 && encoder.audio_enabled) result = NewAudioStream(encoder, *container);
  if (result >= 0) result = encoder.file->Open(encoder.inputs);
  if (result < 0) return result;
  return encoder.file->WriteHeader(encoder.index_reserve > 0);
}

// Closed queues let blocked pushes return and let writers drain what is left. Calling it again
// changes nothing in the queues.
void EndInput(RtmpContext& encoder) {
  encoder.video_queue.Close();
  encoder.audio_queue.Close();
  encoder.pacer.Release();
}

// The failure is noted before the queues close, so that a push woken by the closing returns it
// instead of success.
void NoteResult(RtmpContext& encoder, int result) {
  if (result >= 0) return;
  encoder.error.Note(result);
  EndInput(encoder);
}

// The thread holds a reference to the encoder, which must therefore stay in place until
// apiEncoderClose has joined it.
void StartWriter(RtmpContext& encoder, EncodedStream& stream, int (*body)(RtmpContext&)) {
  stream.writer = std::thread(
      [&encoder, body] { NoteResult(encoder, CatchFailures([&] { return body(encoder); })); });
}

int Start(RtmpContext& encoder) {
  if (const int result = InitOutputFile(encoder); result < 0) return result;
  // Only two separate producers may wait for each other. A single thread pushing both streams, or
  // a lone stream, could wait for progress that nobody else will make.
  const bool two_producers =
      EncodesPictures(encoder) && encoder.audio_enabled && !encoder.pace_audio_by_video;
  if (!two_producers) encoder.pacer.Release();
  // Set before the threads exist: if the second one cannot be started, apiEncoderEncode keeps the
  // file that the first may be using, and apiEncoderClose still joins it.
  encoder.started = true;
  if (EncodesPictures(encoder)) StartWriter(encoder, encoder.video, ThreadWriteVideo);
  if (encoder.audio_enabled) StartWriter(encoder, encoder.audio, ThreadWriteAudio);
  return kOk;
}

bool IgnoresPushes(const RtmpContext& encoder) { return encoder.abort_request || encoder.error; }

// Queues what `convert(converted)` makes of the picture for the slot nearest to its time.
template <typename Convert>
int PushPicture(RtmpContext& encoder, int64_t time_ms, Convert convert) {
  if (IgnoresPushes(encoder)) return encoder.error.Result();
  if (!encoder.started || !EncodesPictures(encoder)) return Fail(ErrorKind::Busy);
  // Dividing the limit, rather than multiplying the time, keeps a huge time from overflowing.
  if (time_ms > kMaxTime / kMillisecond) return Fail(ErrorKind::BadArgument);

  const AVRational slot_length = encoder.video.codec->time_base;
  // Rounds to the nearest slot: at 25 frames a second, 59 ms is 1.475 slots and takes slot 1,
  // while 60 ms is 1.5 and takes slot 2.
  const int64_t slot = av_rescale_q(time_ms, kMillisecondTimeBase, slot_length);
  LogDebug("apiEncoderPushVideo microtime: %ld nCount:%ld \r\n", time_ms, slot);
  // Dropped before the costly conversion, and reported as success. The sign needs its own test,
  // because -1 ms would round to slot 0.
  if (time_ms < 0 || slot < encoder.video_sync_opts) return kOk;

  const Stopwatch stopwatch;
  FramePtr converted;
  if (const int result = convert(converted); result < 0) return result;
  LogDebug("apiEncoderPushVideo SwscalePicture_MediaEncoder clock_abs: %ld \r\n",
           stopwatch.ElapsedMs());
  converted->pts = slot;
  encoder.video_sync_opts = slot + 1;
  // Uses the rate that was set, which may differ from the codec's. With 8 set and a codec at 25, a
  // picture at 1000 ms takes slot 25 and ends at 1125 ms, which gives end slot 28. With 60 set, a
  // picture at 40 ms would end in its own slot 1, so the maximum raises the end to 2.
  const auto end_ms = static_cast<int64_t>(
      std::ceil(static_cast<double>(time_ms) + kMillisecondsPerSecond / encoder.fps));
  encoder.video_end_slot =
      std::max(slot + 1, av_rescale_q(end_ms, kMillisecondTimeBase, slot_length));
  encoder.video_queue.Put(std::move(converted));
  // Progress is the end of the slot, not its start: slot 1 at 25 frames a second reports 80,000
  // microseconds.
  encoder.pacer.Advance(StreamPacer::kVideo,
                        av_rescale_q(slot + 1, slot_length, kMicrosecondTimeBase));
  return encoder.error.Result();
}

}  // namespace

// The writers must be joined while the members still exist; destroying a joinable std::thread
// would terminate the process.
RtmpContext::~RtmpContext() { apiEncoderClose(*this); }

std::unique_ptr<RtmpContext> apiEncoderCreate() { return std::make_unique<RtmpContext>(); }

int apiEncoderEncode(RtmpContext& encoder) {
  // One encoder serves one run, as either `file` or `error` stays set afterwards. A refusal here
  // is not noted, so corrected settings can be tried again.
  if (encoder.file || encoder.error || !IsValid(encoder)) return Fail(ErrorKind::BadArgument);
  const int result = CatchFailures([&] { return Start(encoder); });
  NoteResult(encoder, result);
  if (!encoder.started) encoder.file.reset();
  return result;
}

int apiEncoderPushVideo(RtmpContext& encoder, const RawFrame& frame, int64_t time_ms) {
  return PushPicture(encoder, time_ms, [&](FramePtr& converted) {
    return encoder.picture_converter->SwscalePicture(frame, converted);
  });
}

int apiEncoderPushPicture(RtmpContext& encoder, const PictureRef& picture, int64_t time_ms) {
  // Cleared first, so that a picture that is dropped, fails or is not R,G,B cannot leave an older
  // one to be repeated.
  encoder.repeatable.reset();
  return PushPicture(encoder, time_ms, [&](FramePtr& converted) {
    const int result = encoder.picture_converter->ConvertPicture(picture, converted);
    const KernelPixFmt fmt = picture->fmt;
    const bool rgb =
        fmt == KernelPixFmt::Rgba || fmt == KernelPixFmt::Bgra || fmt == KernelPixFmt::BgraPicture;
    // Cloned here because PushPicture moves `converted` into the queue. If the clone fails, the
    // next repeat just returns 0.
    if (result >= 0 && rgb) encoder.repeatable.reset(av_frame_clone(converted.get()));
    return result;
  });
}

int apiEncoderRepeatPicture(RtmpContext& encoder, int64_t time_ms) {
  if (!encoder.repeatable) return 0;
  const int result = PushPicture(encoder, time_ms, [&](FramePtr& converted) {
    // The codec only reads the picture, so the copy shares its pixels.
    converted.reset(av_frame_clone(encoder.repeatable.get()));
    return converted ? kOk : Fail(ErrorKind::OutOfMemory);
  });
  return result < 0 ? result : 1;
}

int apiEncoderPushAudio(RtmpContext& encoder, std::span<const int16_t> samples) {
  if (IgnoresPushes(encoder) || !encoder.audio_enabled) return encoder.error.Result();
  if (!encoder.started) return Fail(ErrorKind::Write);
  const auto channels = static_cast<size_t>(encoder.audio_in.channels);
  if (samples.size() % channels != 0) return Fail(ErrorKind::BadArgument);

  while (!samples.empty()) {
    // Blocks end on whole frames: 10,000 stereo frames are 20,000 samples, queued as 8192, 8192
    // and 3616.
    const auto block = samples.first(std::min(samples.size(), kSoundBlockFrames * channels));
    samples = samples.subspan(block.size());
    if (!encoder.audio_queue.Put({block.begin(), block.end()})) break;
    // Time is derived from the running total, so rounding does not build up from block to block.
    encoder.audio_frames_pushed += static_cast<int64_t>(block.size() / channels);
    encoder.pacer.Advance(StreamPacer::kAudio,
                          encoder.audio_in.TimeOf(encoder.audio_frames_pushed));
  }
  return encoder.error.Result();
}

int apiEncoderPushPacket(RtmpContext& encoder, const AVPacket& packet) {
  if (IgnoresPushes(encoder)) return encoder.error.Result();
  if (!encoder.started || !encoder.copy_stream) return 0;
  const PacketPtr copy(av_packet_clone(&packet));
  if (!copy) return Fail(ErrorKind::OutOfMemory);
  // Writes on the caller's thread, without a queue. A failure is noted so that it ends the sound
  // stream as well.
  NoteResult(encoder,
             encoder.file->Write(encoder.video.index, *copy, encoder.copy_stream->time_base));
  return encoder.error.Result();
}

// Leaves the sound queue open, so that sound can still be pushed after the last picture.
void apiEncodePushVideoTrailer(RtmpContext& encoder) {
  LogDebug("apiEncodePushVideoTrailer\n");
  encoder.video_queue.Close();
  encoder.repeatable.reset();
  encoder.pacer.Release();
}

void apiEncodePushAudioTrailer(RtmpContext& encoder) {
  LogDebug("apiEncodePushAudioTrailer\n");
  encoder.audio_queue.Close();
  encoder.pacer.Release();
}

void apiEncoderStop(RtmpContext& encoder) {
  LogDebug("apiEncoderStop\n");
  // Set before the queues close, so that a producer woken by the closing finds its next push
  // ignored.
  encoder.abort_request = true;
  EndInput(encoder);
}

int apiEncoderClose(RtmpContext& encoder) {
  EndInput(encoder);
  for (EncodedStream* stream : {&encoder.video, &encoder.audio}) {
    if (stream->writer.joinable()) stream->writer.join();
  }
  // The exchange lets only one call finish the file; a later one, such as the destructor's, just
  // returns the noted result.
  if (encoder.started.exchange(false)) {
    // A run that failed leaves what was at the path; a stopped one keeps what it wrote.
    if (!encoder.error) NoteResult(encoder, encoder.file->Finish());
    // Tested again because Finish itself may have failed just above.
    if (encoder.error) encoder.file.reset();
    LogDebug("apiEncoderClose out ret:%d \r\n", encoder.error.Result());
  }
  return encoder.error.Result();
}

void apiEncoderFail(RtmpContext& encoder, int failure) { NoteResult(encoder, failure); }

}  // namespace tavrel
