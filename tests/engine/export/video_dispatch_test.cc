#include "engine/export/video_dispatch.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>

#include "../timeline_support.h"
#include "engine/export/encoder_setup.h"
#include "support/video.h"

namespace tavrel::test {
namespace {

using namespace std::chrono_literals;

// A writer or a drawer slower than the decoder, as an encoder or a renderer of large pictures is:
// what waits for it is what the pipeline holds. The pictures that the decoder's pool hands out
// again tell how many were alive at once.
TEST(DispatchVideo, HoldsFewDecodedPicturesForASlowWriterOrDrawer) {
  struct Case {
    const char* name;
    bool takes_plain_pictures;  // Else every frame is drawn.
    size_t most_alive;
  };
  // Two on their way to the writer, or four to the drawers, and the one that waits to follow.
  constexpr Case kCases[] = {{"written as decoded", true, 3}, {"drawn", false, 5}};
  constexpr int kFrames = 40;
  const std::string video = NumberedVideo({.frames = kFrames});
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.name);
    const auto slide = MakeSlide();
    std::mutex mutex;
    std::set<const Picture*> decoded;
    std::atomic<int> drawn = 0;
    const auto wait_for = [&](const Picture* picture, bool slow) {
      {
        const std::lock_guard lock(mutex);
        decoded.insert(picture);
      }
      if (slow) std::this_thread::sleep_for(5ms);
    };
    slide->cb_video_encode_frame = [&](const FrameList& frame, KernelPixFmt, PixelView) {
      ++drawn;
      wait_for(frame.layers.front().picture.get(), !test.takes_plain_pictures);
      return kOk;
    };
    AddClip(*slide, video, {0, kFrames * kFrame});

    std::vector<int> numbers;
    const auto write = [&](const PictureRef& picture, int64_t) {
      if (test.takes_plain_pictures) {
        numbers.push_back(ReadNumber(ImageOf(*picture)));
        wait_for(picture.get(), true);
      }
      return kOk;
    };
    BeginRun(*slide);
    DispatchVideo(*slide, {.size = kFrameSize,
                           .fmt = KernelPixFmt::Rgba,
                           .write = write,
                           .takes_plain_pictures = test.takes_plain_pictures,
                           .matrix = OutputMatrix(*slide)});
    ASSERT_EQ(slide->run_error, 0);

    if (test.takes_plain_pictures) {
      std::vector<int> expected(kFrames);
      std::iota(expected.begin(), expected.end(), 0);
      EXPECT_EQ(numbers, expected);
    }
    EXPECT_EQ(drawn, test.takes_plain_pictures ? 0 : kFrames);
    EXPECT_LE(decoded.size(), test.most_alive);
  }
}

// A still picture is drawn once and its frames repeat it; only every tenth frame here draws
// anything new. Those all fall to the first of the two drawers, which goes on past the repeats
// while the writer holds the first frame, and stops when its pictures are all waiting.
TEST(DispatchVideo, DrawsAheadOverRepeatedFramesUpToItsPictures) {
  constexpr int kFrames = 100;
  constexpr int kDrawnEvery = 10;
  const auto slide = MakeSlide();
  std::mutex mutex;
  std::condition_variable changed;
  int drawn = 0;
  slide->cb_video_encode_frame = [&](const FrameList&, KernelPixFmt, PixelView) {
    const std::lock_guard lock(mutex);
    ++drawn;
    changed.notify_all();
    return kOk;
  };
  slide->cb_frames_drawn_alike = [](const FrameList& before, const FrameList& frame) {
    return before.pts / (kDrawnEvery * kFrame) == frame.pts / (kDrawnEvery * kFrame);
  };
  AddClip(*slide, ImageFixture(Quadrants(kFrameSize.width, kFrameSize.height)),
          {0, kFrames * kFrame});

  const auto ahead = static_cast<int>(PicturesDrawnAhead(kFrameSize));
  int written = 0;
  int drawn_while_held = 0;
  int drawn_later = 0;
  const auto write = [&](const PictureRef&, int64_t) {
    if (written++ == 0) {
      std::unique_lock lock(mutex);
      changed.wait_for(lock, 10s, [&] { return drawn >= ahead; });
      drawn_while_held = drawn;
      changed.wait_for(lock, 100ms, [&] { return drawn > ahead; });
      drawn_later = drawn;
    }
    return kOk;
  };
  BeginRun(*slide);
  DispatchVideo(*slide, {.size = kFrameSize, .fmt = KernelPixFmt::Rgba, .write = write});
  ASSERT_EQ(slide->run_error, 0);

  EXPECT_EQ(drawn_while_held, ahead);
  EXPECT_EQ(drawn_later, ahead);
  EXPECT_EQ(drawn, kFrames / kDrawnEvery);
  EXPECT_EQ(written, kFrames);
}

}  // namespace
}  // namespace tavrel::test
