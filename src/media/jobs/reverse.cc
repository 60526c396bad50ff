/*
 * Re-encodes a range of a video with its frames and sound in reverse order. apiMediaReverseEncode
 * opens the source, starts the encoder and then runs two sides joined by a short queue: a new
 * thread takes snapshots from the last slot to the first, and the calling thread pushes them with
 * rising timestamps, each followed by its share of reversed sound. Both sides share one
 * ReverseRun, and stop when it holds a failure or the job's abort flag is set. StopReverse, called
 * from another thread, reaches the encoder through the job.
 */
#include "media/jobs/reverse.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <thread>

#include "media/decode/media_snapshot.h"
#include "media/decode/video_source.h"
#include "media/jobs/reversed_sound.h"
#include "media/lists.h"
#include "platform/log.h"
#include "platform/path.h"
#include "platform/scaler.h"
#include "platform/threads.h"

namespace tavrel {
namespace {

constexpr double kUnknownFps = 24;
constexpr int kMinVideoKbit = 500;
constexpr int kUnknownAudioKbit = 128;
constexpr int64_t kMegabyte = 1 << 20;
constexpr size_t kQueuedFrames = 5;
constexpr double kProgressBeforeClose = 99;

// Lives on the stack of apiMediaReverseEncode, which joins the producer before it returns. Once
// both sides run, only the decoding one touches media and only the pushing one touches sound.
struct ReverseRun {
  MediaReverseCtx& job;
  std::unique_ptr<MediaSnapshotCtx> media;
  std::unique_ptr<ReversedSound> sound;
  std::shared_ptr<RtmpContext> encoder = apiEncoderCreate();
  int64_t start_us = 0;
  int64_t end_us = 0;
  double fps = 0;
  FrameQueue<PictureRef> queue{kQueuedFrames};
  FirstFailure failure;

  bool IsAborted() const { return job.abort || failure; }
  // Computed from the slot's number rather than by adding up a rounded frame length, so that
  // errors do not build up: at 30 fps slot 1 is at 33333 us and slot 3 at exactly 100000.
  int64_t TimeOfSlot(int64_t slot) const {
    return std::llround(static_cast<double>(slot) * kSecond / fps);
  }
  // Rounds to whole frames, but gives at least one: at 30 fps, 0.99 s and 1.01 s both make 30
  // slots.
  int64_t SlotCount() const {
    const double seconds = static_cast<double>(end_us - start_us) / kSecond;
    return std::max<int64_t>(std::llround(seconds * fps), 1);
  }
};

bool ReverseInterruptCallback(const ReverseRun& run) { return run.IsAborted(); }

// A rate of 1 or less counts as unknown, in the job as in the source. When the job sets none, a 60
// fps source is written at 30, and one of unknown rate at 24.
double OutputFps(const MediaReverseCtx& job, const MediaVideoInfo& source) {
  const double fps = job.fps > 1 ? job.fps : source.frame_rate;
  return fps > 1 ? std::min(fps, kMaxReverseFps) : kUnknownFps;
}

int OpenSource(ReverseRun& run) {
  const MediaReverseCtx& job = run.job;
  run.media = OpenMediaSnapshot(job.input_path);
  if (!run.media) {
    LogError("MediaOpen failed! path:%s \n", job.input_path.c_str());
    return Fail(ErrorKind::MediaNotOpened);
  }
  MediaSnapshotCtx& media = *run.media;
  // Slots are asked for in falling order, while coded video decodes forwards from a key frame, so
  // without cached frames the same stretch would be decoded again and again.
  media.cache_frames = true;
  media.fail_at_end = true;
  media.interrupt = std::bind_front(ReverseInterruptCallback, std::cref(run));
  if (job.max_cache_megabytes > 0) {
    media.nMaxCacheSize = job.max_cache_megabytes * kMegabyte;
    LogDebug("MediaSetMaxCacheSize size:%d nMaxCacheSize:%ld \n", job.max_cache_megabytes,
             media.nMaxCacheSize);
  }

  const int64_t duration = media.webp ? apiWebpGetDuration(*media.webp) : media.info.duration_us;
  run.start_us = std::max<int64_t>(job.cut_start, 0);
  run.end_us = job.cut_end == 0 ? duration : std::min(job.cut_end, duration);
  if ((!media.video && !media.webp) || run.end_us <= run.start_us) {
    return Fail(ErrorKind::BadArgument);
  }
  run.fps = OutputFps(job, media.info.video);
  // The picture is made of whole frames from the cut start on, and the sound goes with it.
  if (media.info.audio.channels > 0) {
    run.sound = ReversedSound::Open(job.input_path, run.start_us,
                                    run.start_us + run.TimeOfSlot(run.SlotCount()));
  }
  return kOk;
}

Size OutputSize(const MediaReverseCtx& job, const MediaVideoInfo& source) {
  // Clears the lowest bit, since 4:2:0 chroma covers two pixels each way: 1081 becomes 1080. Each
  // side falls back on its own, so setting only the width keeps the source's height.
  const auto side = [](int wanted, int own) { return (wanted > 0 ? wanted : own) & ~1; };
  return {side(job.output_size.width, source.width), side(job.output_size.height, source.height)};
}

// Matroska and others state a bit rate only for the whole file.
int SourceVideoKbit(const MediaSnapshotCtx& media) {
  int64_t bit_rate = media.info.video.bit_rate;
  if (bit_rate == 0 && media.video) bit_rate = media.video->reader.input->bit_rate;
  return static_cast<int>(std::clamp<int64_t>(bit_rate / 1000, kMinVideoKbit, INT32_MAX));
}

// YUV frames go from decoder to encoder as they are, and so mean what they meant in the source.
ColorTags SourceColors(const MediaSnapshotCtx& media) {
  if (!media.video) return {};
  const AVStream& stream = *media.video->reader.stream;
  if (IsRgb(FormatOf(stream))) return {};
  const AVCodecParameters& codec = *stream.codecpar;
  return {KnownTag(codec.color_space, AVCOL_SPC_NB, AVCOL_SPC_UNSPECIFIED),
          KnownTag(codec.color_primaries, AVCOL_PRI_NB, AVCOL_PRI_UNSPECIFIED),
          KnownTag(codec.color_trc, AVCOL_TRC_NB, AVCOL_TRC_UNSPECIFIED)};
}

int StartEncoder(ReverseRun& run) {
  MediaReverseCtx& job = run.job;
  RtmpContext& encoder = *run.encoder;
  const MediaInfo& source = run.media->info;
  if (run.sound) {
    const int kbit = source.audio.bit_rate / 1000;
    apiEncoderSetAudioInput(encoder, ReversedSound::kFormat);
    apiEncoderSetAudioOutput(encoder, ReversedSound::kFormat);
    apiEncoderSetAudioBitrate(encoder, kbit > 0 ? kbit : kUnknownAudioKbit);
  }
  const Size size = OutputSize(job, source.video);
  apiEncoderSetInputSize(encoder, size);
  apiEncoderSetOutputSize(encoder, size);
  encoder.display_aspect = source.video.display_aspect;
  encoder.colors = SourceColors(*run.media);
  apiEncoderSetVideoBitrate(encoder,
                            job.video_kbit > 0 ? job.video_kbit : SourceVideoKbit(*run.media));
  apiEncoderSetFps(encoder, run.fps);
  apiEncoderSetEnocdeThreads(encoder, std::max(job.encoder_threads, 1));
  AddFilesReachedFrom(job.input_path, encoder.inputs);
  if (const int result = apiEncoderSetOutputPath(encoder, job.output_path); result < 0) {
    return result;
  }
  {
    // StopReverse sets abort and looks for the encoder under this same mutex. So either it finds
    // the encoder published here, or the check below sees its flag, and no stop is lost in
    // between.
    const std::lock_guard lock(job.encoder_mutex);
    job.encoder = run.encoder;
    if (job.abort) apiEncoderStop(encoder);
  }
  return apiEncoderEncode(encoder);
}

// Walks the range from its last slot to its first. The slots count from the cut start, and each
// shows the frame nearest to where it begins, so that the frame there is the last one out whatever
// the length of the range, and each frame meets the sound that it had.
int ThreadSnapshotVideoUseSnapshot(ReverseRun& run) {
  NameThisThread("ReverseDecode");
  LogDebug("ThreadSnapshotVideoUseSnapshot start_time:%ld end_time:%ld \n", run.start_us,
           run.end_us);
  MediaSnapshotCtx& media = *run.media;
  PicturePool pool;
  // In the codec's own layout, a picture is encoded without a copy.
  const KernelPixFmt layout = run.encoder->video.codec->pix_fmt == AV_PIX_FMT_NV12
                                  ? KernelPixFmt::Nv12
                                  : KernelPixFmt::Yuv420p;
  // For 2 s at 30 fps the slots run from 59, which lies 1966667 us after the cut start, down to 0.
  for (int64_t slot = run.SlotCount() - 1; slot >= 0 && !run.IsAborted(); --slot) {
    const std::shared_ptr<Picture> picture = pool.Take(layout, run.encoder->out_size);
    if (!picture) return Fail(ErrorKind::OutOfMemory);
    const int64_t time_us = run.start_us + run.TimeOfSlot(slot);
    int result = TakeMediaSnapshot(media, time_us, *picture, true);
    if (KindOf(result) == ErrorKind::EndOfFile && media.nMaxTime) {
      LogDebug("ThreadSnapshotVideoUseSnapshot ERROR_READ_FILE_EOF end_time:%ld \n", time_us);
      // Where the sound runs on for longer, the last frame stands.
      result = TakeMediaSnapshot(media, *media.nMaxTime, *picture, true);
    }
    // An interrupted read returns an error too, and after a stop that is no failure of the job.
    if (result < 0) return run.IsAborted() ? kOk : result;
    run.queue.Put(picture);
  }
  return kOk;
}

// Pushes each frame, and the sound as far as that frame reaches.
int ThreadResverseDispatchVideo(ReverseRun& run) {
  RtmpContext& encoder = *run.encoder;
  for (int64_t slot = 0;; ++slot) {
    const std::optional<PictureRef> picture = run.queue.Get();
    if (!picture || run.IsAborted()) return kOk;
    // Slots count up here while the producer counts down, which is what turns the video round: at
    // 30 fps the range's last picture gets 0 ms, the next 33, then 66.
    int result = apiEncoderPushPicture(encoder, *picture, run.TimeOfSlot(slot) / kMillisecond);
    if (result >= 0 && run.sound) result = run.sound->PushUpTo(encoder, run.TimeOfSlot(slot + 1));
    if (result < 0) return result;
    run.job.progress =
        std::min(100 * static_cast<double>(slot + 1) / static_cast<double>(run.SlotCount()),
                 kProgressBeforeClose);
  }
}

// Whichever side ends closes the queue, and so ends the other.
void RunSide(ReverseRun& run, int (*side)(ReverseRun&)) {
  // An exception that left the producer's thread function would end the process, so it is caught
  // here. The failure is noted before the queue closes, so that the other side already sees it
  // when it wakes.
  run.failure.Note(CatchFailures([&] { return side(run); }));
  run.queue.Close();
}

}  // namespace

int apiMediaReverseEncode(MediaReverseCtx& job) {
  if (job.input_path.empty() || job.output_path.empty()) return Fail(ErrorKind::BadArgument);
  const Stopwatch stopwatch;
  job.progress = 0;
  ReverseRun run{job};
  if (const int result = OpenSource(run); result < 0) return result;
  if (const int result = StartEncoder(run); result < 0) return result;

  // The producer reads the encoder's codec and output size, so StartEncoder must have succeeded by
  // now.
  std::thread producer(RunSide, std::ref(run), ThreadSnapshotVideoUseSnapshot);
  RunSide(run, ThreadResverseDispatchVideo);
  producer.join();
  if (run.failure) apiEncoderFail(*run.encoder, run.failure.Result());
  run.failure.Note(apiEncoderClose(*run.encoder));

  if (!run.IsAborted()) job.progress = 100;
  LogDebug("apiMediaReverseEncode ret:%d elapse:%ld \n", run.failure.Result(),
           stopwatch.ElapsedMs());
  return run.failure.Result();
}

void StopReverse(MediaReverseCtx& job) {
  const std::lock_guard lock(job.encoder_mutex);
  job.abort = true;
  // The job holds the encoder weakly: before it is published, or once the run has released it,
  // only the flag is set.
  if (const std::shared_ptr<RtmpContext> encoder = job.encoder.lock()) apiEncoderStop(*encoder);
}

}  // namespace tavrel
