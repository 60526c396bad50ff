#include "media/picture/box_filter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tavrel::test {
namespace {

// The mean of the footprint of target pixel (x, y), worked out in whole numbers from scratch.
int ExactMean(const std::vector<uint8_t>& source, Size from, Size to, int channels, int x, int y,
              int channel) {
  // In units of which a source pixel has `to` and a target pixel `from` along each axis.
  const auto overlap = [](int64_t pixel, int64_t source_units, int64_t start, int64_t length) {
    return std::max<int64_t>(0, std::min(start + length, (pixel + 1) * source_units) -
                                    std::max(start, pixel * source_units));
  };
  int64_t sum = 0;
  for (int row = 0; row < from.height; ++row) {
    const int64_t height = overlap(row, to.height, int64_t{y} * from.height, from.height);
    if (height == 0) continue;
    for (int column = 0; column < from.width; ++column) {
      const int64_t width = overlap(column, to.width, int64_t{x} * from.width, from.width);
      sum += height * width * source[(row * from.width + column) * channels + channel];
    }
  }
  const int64_t count = int64_t{from.width} * from.height;
  return static_cast<int>((2 * sum + count) / (2 * count));
}

TEST(BoxFilter, EachPixelIsTheRoundedMeanOfWhatItCovers) {
  struct Case {
    Size from;
    Size to;
  };
  // Whole ratios, the 3 to 2 of a 1080p picture in a 720p window, and ratios that share no divisor.
  const Case cases[] = {{{12, 8}, {6, 4}},   {{30, 18}, {20, 12}}, {{31, 17}, {30, 16}},
                        {{97, 61}, {13, 7}}, {{64, 36}, {1, 1}},   {{7, 5}, {7, 5}},
                        {{193, 2}, {64, 1}}};
  std::mt19937 random(7);
  for (const int channels : {1, 2, 4}) {
    for (const auto& [from, to] : cases) {
      std::vector<uint8_t> source(static_cast<size_t>(from.width) * from.height * channels);
      for (uint8_t& value : source) value = static_cast<uint8_t>(random() % 2 ? random() : 255);
      // Rows longer than the pixels, as in a picture with a pitch.
      const int stride = to.width * channels + 3;
      std::vector<uint8_t> target(static_cast<size_t>(stride) * to.height, 1);
      BoxReducePlane({source.data(), from, from.width * channels}, {target.data(), to, stride},
                     channels);
      for (int y = 0; y < to.height; ++y) {
        for (int x = 0; x < to.width * channels; ++x) {
          ASSERT_EQ(target[y * stride + x],
                    ExactMean(source, from, to, channels, x / channels, y, x % channels))
              << from.width << "x" << from.height << " to " << to.width << "x" << to.height
              << ", channels " << channels << " at " << x << ", " << y;
        }
        ASSERT_EQ(target[y * stride + to.width * channels], 1) << "past the row's pixels";
      }
    }
  }
}

}  // namespace
}  // namespace tavrel::test
