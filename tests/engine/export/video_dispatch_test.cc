#include "engine/export/video_dispatch.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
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

}  // namespace
}  // namespace tavrel::test
