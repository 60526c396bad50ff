/*
 * Carries the mixed timeline into an export's encoder, block by block, until the end, an abort or
 * a failure. ThreadDispatchAudio notes a failure through FailRun before it pushes the trailer.
 */
#include "engine/audio/audio_thread.h"

#include <algorithm>

#include "engine/audio/audio_mixer.h"
#include "media/encode/encoder.h"
#include "platform/log.h"

namespace tavrel {
namespace {

// Even a stopped export gets this much: players do not recognise a shorter raw stream.
constexpr int64_t kShortestSound = 200 * kMillisecond;

int MixInto(SlideCtx& slide, RtmpContext& encoder, bool report_progress) {
  AudioMixer mixer(slide);
  while (!mixer.AtEnd() && !(slide.abort_request && mixer.time() >= kShortestSound)) {
    if (const int result = mixer.MixBlock(); result < 0) return result;
    // A result of 0 is a failure too, but once an abort is requested a refused push just ends the
    // loop without an error.
    if (const int result = apiEncoderPushAudio(encoder, mixer.block()); result <= 0) {
      if (slide.abort_request) break;
      return result < 0 ? result : Fail(ErrorKind::General);
    }
    if (report_progress) {
      // The end is asked for separately, because the division rounds down and could stop short of
      // kDone.
      slide.export_state.progress =
          mixer.AtEnd() ? ExportState::kDone
                        : static_cast<int>(mixer.time() * ExportState::kDone / slide.total_time);
    }
  }
  return kOk;
}

}  // namespace

void ThreadDispatchAudio(SlideCtx& slide, RtmpContext& encoder, bool report_progress) {
  LogDebug("ThreadDispatchAudio in");
  const int result = CatchFailures([&] { return MixInto(slide, encoder, report_progress); });
  if (result < 0) FailRun(slide, result);
  apiEncodePushAudioTrailer(encoder);
  LogDebug("ThreadDispatchAudio over! error:%d", std::min(result, 0));
}

}  // namespace tavrel
