/*
 * Takes snapshots from videos whose pictures show their own frame number, and reads that number
 * back to tell which frame came out. A context is kept through a whole series of requests, so a
 * wrong answer can also come from what an earlier request left in it: the read position, cached
 * frames or an interrupted read. The parameterized test goes through the kinds of video in
 * VideoKinds(), and the others use small numbered videos.
 */
#include "media/decode/media_snapshot.h"

#include "media/picture/pixel_ops.h"
#include "platform/error.h"
#include "support/results.h"
#include "video_kinds.h"

namespace tavrel::test {
namespace {

// One frame at 25 a second, so frame 26 starts at 1'040'000.
constexpr int64_t kFrameUs = 40'000;

// Gives the number read from the picture, or the error code in its place, so one comparison covers
// both.
int NumberAt(MediaSnapshotCtx& media, int64_t time, Size size = {192, 108}) {
  Image image(size.width, size.height);
  const int result = TakeMediaSnapshot(media, time, PixelView{image.bgra.data(), size}, true);
  return result == kOk ? ReadNumber(image) : result;
}

class SnapshotOfKind : public testing::TestWithParam<VideoKind> {};
INSTANTIATE_TEST_SUITE_P(Videos, SnapshotOfKind, VideoKinds(), testing::PrintToStringParamName());

TEST_P(SnapshotOfKind, IsTheFrameNearestTheTimeInAnyOrder) {
  const std::string path = NumberedVideo(GetParam().recipe);
  const std::vector<int64_t> starts = FrameStarts(path);
  for (const bool cache_frames : {false, true}) {
    const auto media = OpenMediaSnapshot(path);
    ASSERT_TRUE(media);
    media->cache_frames = cache_frames;
    media->nMaxCacheSize = 200'000;  // A few frames: less than lie between two key frames.
    for (const int number : EveryOrder(static_cast<int>(starts.size()))) {
      // One millisecond early is still nearest to this frame, not to the one before. If frame 0
      // starts at 0, this asks for a negative time.
      ASSERT_EQ(NumberAt(*media, starts[number] - 1'000), number) << cache_frames;
      if (number + 1 == std::ssize(starts)) continue;
      // Between starts 20 ms apart this asks for 9 ms after the first, which leaves 11 ms to the
      // next. The last frame has no next one and is skipped above.
      const int64_t midway = (starts[number] + starts[number + 1]) / 2;
      ASSERT_EQ(NumberAt(*media, midway - 1'000, {127, 71}), number) << cache_frames;
      // A single frame may be larger than the whole limit and is still kept.
      ASSERT_TRUE(media->frames.size() == 1 || media->cached_bytes <= media->nMaxCacheSize);
    }
  }
}

TEST(Snapshot, WalksBackwardsOutOfItsCacheWithoutReadingAgain) {
  const auto media = OpenMediaSnapshot(NumberedVideo());
  int packets = 0;
  media->cache_frames = true;
  // The condition is never true, so this only counts the calls and interrupts nothing.
  media->interrupt = [&] { return ++packets < 0; };
  Picture picture = AllocPicture(KernelPixFmt::Nv12, {192, 108});
  Image image(192, 108);
  for (int number = 49; number >= 0; --number) {
    ASSERT_EQ(TakeMediaSnapshot(*media, number * kFrameUs, picture, true), kOk);
    ConvertToBgra(picture, {image.bgra.data(), picture.size});
    ASSERT_EQ(ReadNumber(image), number);
  }
  // Each packet once, and for each key frame those that fill the codec's threads.
  EXPECT_LT(packets, 120);
}

TEST(Snapshot, FillsThePlanesOfAPlanarPicture) {
  for (const std::string& path : {NumberedVideo({.frames = 3}), NumberedWebp(3, 40)}) {
    Picture picture = AllocPicture(KernelPixFmt::Yuv420p, {64, 36});
    ASSERT_EQ(TakeMediaSnapshot(*OpenMediaSnapshot(path), 0, picture, true), kOk);
    // The top left corner is red.
    EXPECT_NEAR(picture.pixels[0], 81, 4);
    EXPECT_NEAR(picture.Chroma()[0], 90, 4);
    // Chroma of a 64 x 36 picture is 32 x 18, so the second chroma plane starts at byte 576.
    EXPECT_NEAR(picture.Chroma()[32 * 18], 240, 4);
  }
}

TEST(Snapshot, FailsWhenInterruptedAndStaysUsable) {
  const auto media = OpenMediaSnapshot(NumberedVideo());
  for (const int allowed : {0, 2, 7}) {
    // The count lives in the lambda: with 2 allowed, the third call interrupts.
    media->interrupt = [left = allowed]() mutable { return --left < 0; };
    EXPECT_TRUE(FailsWith(NumberAt(*media, 35 * kFrameUs), ErrorKind::General));
    media->interrupt = nullptr;
    EXPECT_EQ(NumberAt(*media, 26 * kFrameUs), 26);
  }
}

}  // namespace
}  // namespace tavrel::test
