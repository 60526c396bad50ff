#include "engine/export/video_dispatch.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <numeric>
#include <set>
#include <thread>

#include "../timeline_support.h"
#include "engine/export/encoder_setup.h"
#include "support/video.h"

namespace tavrel::test {
namespace {

using namespace std::chrono_literals;

// A writer slower than the decoder, as an encoder of large pictures is: what waits for it is what
// the pipeline holds. The pictures that a decoder's pool hands out again tell how many were alive
// at once.
TEST(DispatchVideo, HoldsFewDecodedPicturesForASlowWriterAndDrawsNone) {
  const auto slide = MakeSlide();
  std::atomic<int> drawn = 0;
  slide->cb_video_encode_frame = [&](const FrameList&, KernelPixFmt, PixelView) {
    ++drawn;
    return kOk;
  };
  constexpr int kFrames = 40;
  AddClip(*slide, NumberedVideo({.frames = kFrames}), {0, kFrames * kFrame});

  std::set<const Picture*> pictures;
  std::vector<int> numbers;
  const auto write = [&](const PictureRef& picture, int64_t) {
    pictures.insert(picture.get());
    numbers.push_back(ReadNumber(ImageOf(*picture)));
    std::this_thread::sleep_for(5ms);
    return kOk;
  };
  BeginRun(*slide);
  DispatchVideo(*slide, {.size = kFrameSize,
                         .fmt = KernelPixFmt::Rgba,
                         .write = write,
                         .takes_plain_pictures = true,
                         .matrix = OutputMatrix(*slide)});
  ASSERT_EQ(slide->run_error, 0);

  std::vector<int> expected(kFrames);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(numbers, expected);
  EXPECT_EQ(drawn, 0);
  // Two on their way to the writer and the one that waits to follow them.
  EXPECT_LE(pictures.size(), 3U);
}

}  // namespace
}  // namespace tavrel::test
