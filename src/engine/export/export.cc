/*
 * Runs one export from start to finish: Export checks the path and the timeline, then picks a
 * sound, GIF or video writer by extension and content. The video path feeds pictures from the
 * calling thread and sound from a second one into the same encoder. Failures met while the frames
 * or the sound are being made are kept in run_error, which is read both before the file is closed
 * and for the final result. The job mutex is held throughout, so a second export waits its turn.
 */
#include "engine/export/export.h"

#include <algorithm>
#include <limits>
#include <thread>

#include "engine/audio/audio_thread.h"
#include "engine/export/encoder_setup.h"
#include "engine/export/snapshot.h"
#include "engine/export/video_dispatch.h"
#include "platform/log.h"
#include "platform/path.h"
#include "platform/threads.h"

namespace tavrel {
namespace {

bool HasPictures(SlideCtx& slide) {
  const std::lock_guard lock(slide.frame_mutex);
  return !slide.media_list.empty() && !slide.group_list.empty();
}

// The size of the frame with its black borders; nothing when no picture can be that large.
std::optional<Size> EncodeSize(const SlideCtx& slide) {
  const Borders& black = slide.output.black;
  // Summed in 64 bits, since the size and two borders together could exceed an int.
  const int64_t width = int64_t{slide.size.width} + black.left + black.right;
  const int64_t height = int64_t{slide.size.height} + black.top + black.bottom;
  if (std::max(width, height) > std::numeric_limits<int>::max()) return std::nullopt;
  const Size size{static_cast<int>(width), static_cast<int>(height)};
  return PictureBytes(KernelPixFmt::Bgra, size) ? std::optional(size) : std::nullopt;
}

// Expects any video stream to be set up already, because the encoder starts here. Sound is
// configured before that for the same reason.
int StartEncoder(SlideCtx& slide, bool with_sound, RtmpContext& encoder) {
  if (with_sound) {
    if (const int result = SetUpAudioStream(slide, encoder); result < 0) return result;
  }
  encoder.inputs = slide.output.inputs;
  const int result = apiEncoderSetOutputPath(encoder, slide.output.out_path);
  return result < 0 ? result : apiEncoderEncode(encoder);
}

// A run that failed on the way leaves what was at the path; a stopped one keeps what it wrote.
int CloseEncoder(SlideCtx& slide, RtmpContext& encoder) {
  if (const int failure = slide.run_error) apiEncoderFail(encoder, failure);
  return apiEncoderClose(encoder);
}

// Sets up no video stream, and runs the mixer on the calling thread, which also makes it the one
// to report progress.
int ExportSound(SlideCtx& slide) {
  if (!HasAudioItems(slide)) return Fail(ErrorKind::BadArgument);
  const std::unique_ptr<RtmpContext> encoder = apiEncoderCreate();
  if (const int result = StartEncoder(slide, true, *encoder); result < 0) return result;
  ThreadDispatchAudio(slide, *encoder, /*report_progress=*/true);
  return CloseEncoder(slide, *encoder);
}

int ExportGif(SlideCtx& slide, Size size) {
  GifEncoderCtx gif;
  SetUpGif(slide, size, gif);
  if (const int result = GifEncoderOpen(gif, slide.output.out_path, slide.output.inputs);
      result < 0) {
    return result;
  }
  // The time is dropped: the GIF takes its pace from the frame rate set in SetUpGif.
  const auto add = [&](const PictureRef& picture, int64_t) {
    return GifEncoderAddFrame(gif, picture->View());
  };
  DispatchVideo(slide, {.size = size, .fmt = KernelPixFmt::BgraPicture, .write = add});
  if (const int failure = slide.run_error) GifEncoderFail(gif, failure);
  return GifEncoderClose(gif);
}

// Returns when both the pictures and the sound have been pushed.
void FeedEncoder(SlideCtx& slide, Size size, YuvMatrix matrix, bool with_sound,
                 RtmpContext& encoder) {
  const auto push = [&](const PictureRef& picture, int64_t time_us) {
    // The timeline counts in microseconds and the encoder in milliseconds.
    return apiEncoderPushPicture(encoder, picture, time_us / kMillisecond);
  };
  const auto repeat = [&](int64_t time_us) {
    return apiEncoderRepeatPicture(encoder, time_us / kMillisecond);
  };
  // The encoder converts drawn frames to `matrix`, and writes YUV pictures as they are.
  const FrameWriter writer{.size = size,
                           .fmt = KernelPixFmt::Rgba,
                           .write = push,
                           .repeat = repeat,
                           .takes_plain_pictures = true,
                           .matrix = matrix};

  // Joined by its destructor when this function returns, so the encoder is closed only after the
  // last sound is pushed. Without sound it stays empty and there is nothing to join.
  std::jthread audio_thread;
  if (with_sound) {
    audio_thread = std::jthread([&] {
      NameThisThread("tavrel-mix");
      ThreadDispatchAudio(slide, encoder, /*report_progress=*/false);
    });
  }
  DispatchVideo(slide, writer);
  // The stop has to come before the join at the end of the function, and the trailer is pushed for
  // a stopped run as well.
  if (slide.abort_request) apiEncoderStop(encoder);
  apiEncodePushVideoTrailer(encoder);
}

int ExportVideo(SlideCtx& slide, Size size) {
  const bool with_sound = HasAudioItems(slide);
  const std::unique_ptr<RtmpContext> encoder = apiEncoderCreate();
  // One matrix serves both the stream's colour tags and the frames; if the two differed, players
  // would show wrong colours.
  const YuvMatrix matrix = OutputMatrix(slide);
  if (const int result = SetUpVideoStream(slide, size, matrix, *encoder); result < 0) {
    return result;
  }
  if (const int result = StartEncoder(slide, with_sound, *encoder); result < 0) return result;
  FeedEncoder(slide, size, matrix, with_sound, *encoder);
  return CloseEncoder(slide, *encoder);
}

int Export(SlideCtx& slide) {
  const std::string& path = slide.output.out_path;
  const std::string extension = ExtensionOf(path);
  LogDebug("apiEditMedia path:%s\n", path.c_str());
  // Before all else, so that writing over an input is refused alike whatever the path's extension.
  if (slide.output.inputs.Holds(path)) return Fail(ErrorKind::BadArgument);
  if (extension == ".webp") return Fail(ErrorKind::Unsupported);
  if (extension.empty() || slide.total_time <= 0) {
    return Fail(ErrorKind::BadArgument);
  }

  const bool is_gif = extension == ".gif";
  // A timeline without pictures becomes a sound file even under a video extension. A GIF cannot
  // hold sound, so there it is an error.
  if (IsAudioOnlyPath(path) || !HasPictures(slide)) {
    return is_gif ? Fail(ErrorKind::BadArgument) : ExportSound(slide);
  }
  const std::optional<Size> size = EncodeSize(slide);
  if (!size) return Fail(ErrorKind::OutOfMemory);
  return is_gif ? ExportGif(slide, *size) : ExportVideo(slide, *size);
}

}  // namespace

bool IsAudioOnlyPath(const std::string& path) {
  const std::string extension = ExtensionOf(path);
  // Compares only the beginning, so a longer extension such as .mp3x counts as audio too.
  return std::ranges::any_of(
      std::initializer_list<const char*>{".mp3", ".m4a", ".m4r", ".aac", ".wav", ".wma", ".flac"},
      [&](const char* audio_extension) { return extension.starts_with(audio_extension); });
}

int apiEditMedia(SlideCtx& slide) {
  ExportState& state = slide.export_state;
  // Waits for a running job, whereas a snapshot only tries this lock and is refused while an
  // export holds it.
  const std::lock_guard job(slide.job_mutex);
  state.progress = 0;
  if (const int result = CatchFailures([&] { return Export(slide); }); result < 0) {
    FailRun(slide, result);
  }
  // Asked even when Export returned kOk, as a run can record its failure without returning it.
  if (const int failure = slide.run_error) return failure;
  // A stopped export also returns kOk, but its progress is not raised to kDone; that is how a
  // watcher can tell the two apart.
  if (!slide.abort_request) state.progress = ExportState::kDone;
  return kOk;
}

// The export's own threads stop the encoder, so a stop never meets one that is being closed.
void apiEditStop(SlideCtx& slide) {
  // Snapshots watch a flag of their own and exports the abort request, so both are set, whichever
  // is running.
  apiStopSnapShot(slide);
  RequestAbort(slide);
}

}  // namespace tavrel
