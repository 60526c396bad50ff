/*
 * Drives a context through its public calls and reads the fields back: refused settings, the total
 * time and clock that follow from groups and sounds, and the error a run leaves. The first test
 * uses a bare context, as it checks the values one starts with. The others start from MakeSlide,
 * and the last sets two contexts side by side to show what they share.
 */
#include <cmath>

#include "support/results.h"
#include "timeline_support.h"

namespace tavrel::test {
namespace {

TEST(SlideCtx, SettingsOutOfRangeChangeNothing) {
  const auto slide = apiCreateSlide();
  // Several values lie just past a limit: 644'001 is refused here while 644'000 is accepted at the
  // end. NAN is tried because it compares false with everything, so a check for "below the least
  // or above the most" alone would let it through.
  for (const int result :
       {apiSetFrameSize(*slide, {0, 100}), apiSetFrameAppendBlackSize(*slide, {2, 2, -1, 2}),
        apiSetGifFps(*slide, 0.5), apiSetGifFps(*slide, 61), apiSetGifFps(*slide, NAN),
        apiSetPreviewFps(*slide, NAN), apiSetAudioBitrate(*slide, 644'001),
        apiSetAudioChannels(*slide, 7), apiSetAudioSamples(*slide, 48'001),
        apiSetVideoCodec(*slide, std::string(64, 'x')),
        apiSetVideoProfile(*slide, std::string(32, 'x'))}) {
    EXPECT_TRUE(FailsWith(result, ErrorKind::BadArgument));
  }
  EXPECT_EQ(slide->size, (Size{640, 360}));
  EXPECT_EQ(slide->fps, 24);
  EXPECT_EQ(slide->audio_format, (PcmFormat{2, 44100}));
  EXPECT_EQ(slide->output.black.left, 0);
  EXPECT_EQ(slide->output.vcodec, "");
  EXPECT_EQ(apiSetAudioBitrate(*slide, 644'000), kOk);
}

TEST(SlideCtx, TheTimelineEndsWithItsLastGroupOrSound) {
  const auto slide = MakeSlide();
  SlideGroup* last = Made(apiCreateSlideGroup(*slide, {kSecond, 3 * kSecond}));
  Made(apiCreateSlideGroup(*slide, {0, 2 * kSecond}));
  slide->audio_media_list.push_back(std::make_shared<AudioMedia>());
  slide->audio_media_list[0]->timeline = {0, 3 * kSecond};
  UpdateTotalTime(*slide);
  EXPECT_EQ(slide->total_time, 3 * kSecond);
  EXPECT_EQ(slide->nClockType, ClockType::Video);

  // On a tie at 3 s the clock is Video. With the group one microsecond shorter, the sound is the
  // last to end and the clock turns to Audio.
  ASSERT_EQ(apiUpdateSlideGroupTimeline(*slide, last, {0, 3 * kSecond - 1}), kOk);
  EXPECT_EQ(slide->nClockType, ClockType::Audio);
  slide->audio_media_list.clear();
  // Emptying the audio list by hand recalculates nothing; clearing the group does, and the group
  // of 2 s is what remains.
  ASSERT_EQ(apiClearSlideGroup(*slide, last), kOk);
  EXPECT_EQ(slide->total_time, 2 * kSecond);
}

TEST(SlideCtx, TheFirstFailureIsKeptWithItsOwnContext) {
  const auto failing = MakeSlide();
  const auto other = MakeSlide();
  FailRun(*failing, Fail(ErrorKind::Decoding));
  FailRun(*failing, Fail(ErrorKind::Write));
  // Starting a run on the other context must clear neither the failed context's error nor
  // g_nLastErrorCode.
  BeginRun(*other);
  EXPECT_TRUE(FailsWith(failing->run_error, ErrorKind::Decoding));
  EXPECT_TRUE(FailsWith(g_nLastErrorCode, ErrorKind::Decoding));
  EXPECT_TRUE(failing->abort_request);
  EXPECT_EQ(other->run_error, 0);
  EXPECT_FALSE(other->abort_request);
}

}  // namespace
}  // namespace tavrel::test
