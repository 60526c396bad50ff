/*
 * Opens generated animations whose pictures show their own frame number, so that NumberOf can tell
 * from the pixels which frame came back. One test reads in order and after seeks; the other alters
 * the bytes to see what is refused on opening.
 */
#include "platform/webp_animation.h"

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/video.h"

namespace tavrel::test {
namespace {

int NumberOf(const WebpFrame& frame) {
  return frame.pixels ? ReadNumber(Image(192, 108, frame.pixels)) : -1;
}

TEST(WebpAnimation, ReadsEachFrameWithItsTimeAndSeeksBothWays) {
  const WebpAnimPtr decoder = apiCreateNalvo(NumberedWebp(5, 100));
  ASSERT_TRUE(decoder);
  // Fetching frame 3 by index must not move the reading position: the loop below still starts at
  // 0.
  EXPECT_EQ(Corners(Image(192, 108, apiWebpGetFrame(*decoder, 3).pixels)), "RGBY");
  for (int i = 0; i < 5; ++i) {
    const WebpFrame frame = apiWebpReadFrame(*decoder);
    EXPECT_EQ(NumberOf(frame), i);
    EXPECT_EQ(frame.time_us, i * 100'000);
    EXPECT_EQ(frame.duration_us, 100'000);
  }
  EXPECT_FALSE(apiWebpReadFrame(*decoder).pixels);

  // A seek picks the frame on show at that time. Frame 1 lasts from 100,000 up to 200,000, so
  // 150,000 and 199,999 both give 1; times outside the animation give the first or the last frame.
  const std::pair<int64_t, int> seeks[] = {
      {199'999, 1}, {150'000, 1}, {300'000, 3}, {-1, 0}, {9'000'000, 4}};
  for (const auto& [time_us, number] : seeks) {
    apiWebpSeekTime(*decoder, time_us);
    EXPECT_EQ(NumberOf(apiWebpReadFrame(*decoder)), number) << time_us;
  }
}

TEST(WebpAnimation, RefusesACutOffFileAndAnAbsurdCanvas) {
  const TempDir folder;
  std::string bytes = ReadFile(NumberedWebp(5, 100));
  EXPECT_FALSE(apiCreateNalvo(WriteFile(folder / "cut.webp", bytes.substr(0, bytes.size() / 2))));
  // Width and height less one, as three bytes each, least significant first.
  const auto with_canvas = [&](const std::string& name, int width, int height) {
    // Twelve bytes of RIFF header, eight of chunk header and four of flags come before the size:
    // 12 + 8 + 4 = 24.
    constexpr size_t kCanvasSizeOffset = 24;
    std::string sides;
    for (const int side : {width - 1, height - 1}) {
      for (int shift = 0; shift < 24; shift += 8)
        sides += static_cast<char>((side >> shift) & 0xFF);
    }
    return WriteFile(folder / name, std::string(bytes).replace(kCanvasSizeOffset, 6, sides));
  };
  EXPECT_FALSE(apiCreateNalvo(with_canvas("vast.webp", 20481, 20481)));
  // Its frames cover 192 x 108 of it; the rest would cost memory and hold nothing.
  EXPECT_FALSE(apiCreateNalvo(with_canvas("wide.webp", 1'000'000, 108)));
  const WebpAnimPtr roomy = apiCreateNalvo(with_canvas("roomy.webp", 400, 200));
  ASSERT_TRUE(roomy);
  EXPECT_EQ(apiWebpGetWidth(*roomy), 400);
}

}  // namespace
}  // namespace tavrel::test
