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
  EXPECT_EQ(Corners(Image(192, 108, apiWebpGetFrame(*decoder, 3).pixels)), "RGBY");
  for (int i = 0; i < 5; ++i) {
    const WebpFrame frame = apiWebpReadFrame(*decoder);
    EXPECT_EQ(NumberOf(frame), i);
    EXPECT_EQ(frame.time_us, i * 100'000);
    EXPECT_EQ(frame.duration_us, 100'000);
  }
  EXPECT_FALSE(apiWebpReadFrame(*decoder).pixels);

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
  constexpr size_t kCanvasSizeOffset = 24;
  bytes.replace(kCanvasSizeOffset, 6, std::string("\0\x50\0\0\x50\0", 6));
  EXPECT_FALSE(apiCreateNalvo(WriteFile(folder / "vast.webp", bytes)));
}

}  // namespace
}  // namespace tavrel::test
