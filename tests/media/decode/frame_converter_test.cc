/*
 * Compares FrameConverter's 8-bit limited-range output with levels worked out in floating point.
 * For each shape the test fills a planar 4:2:0 frame with edge values and random samples, converts
 * it once, and then visits the same samples again in both pictures.
 */
#include "media/decode/frame_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "platform/error.h"

namespace tavrel::test {
namespace {

// `bits` also sets the storage: samples of more than 8 bits take two bytes, others one.
struct Shape {
  AVPixelFormat format;
  AVColorRange range;
  int bits;
};

// Deeper samples and full ranges reach 8-bit limited range each at its nearest level, which the
// scaler misses by one in places, dithering deeper ones. Ties round up; values past the range
// stay inside it.
TEST(FrameConverter, YuvOfAnotherDepthOrRangeTakesEachSampleToItsNearestLevel) {
  // Odd sides make the chroma planes round up, here to 18 by 5 samples.
  constexpr Size kSize{35, 9};
  const Shape shapes[] = {{AV_PIX_FMT_YUV420P10LE, AVCOL_RANGE_MPEG, 10},
                          {AV_PIX_FMT_YUV420P12LE, AVCOL_RANGE_MPEG, 12},
                          {AV_PIX_FMT_YUVJ420P, AVCOL_RANGE_JPEG, 8},
                          {AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG, 8},
                          {AV_PIX_FMT_YUV420P10LE, AVCOL_RANGE_JPEG, 10}};
  // The fixed seed gives the same samples in each run.
  std::mt19937 random(3);
  for (const auto& [format, range, bits] : shapes) {
    SCOPED_TRACE(testing::Message() << "format " << format << ", range " << range);
    FramePtr frame = NewFrame();
    frame->format = format;
    frame->width = kSize.width;
    frame->height = kSize.height;
    frame->color_range = range;
    ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    const int top = (1 << bits) - 1;
    const auto sample = [&](int plane, int x, int y) -> uint8_t* {
      return frame->data[plane] + y * frame->linesize[plane] + x * (bits > 8 ? 2 : 1);
    };
    const auto value_at = [&](int plane, int x, int y) {
      uint16_t value = 0;
      // A one-byte copy fills only the low byte, so `value` has to start at zero.
      std::memcpy(&value, sample(plane, x, y), bits > 8 ? 2 : 1);
      return value;
    };
    for (int plane = 0; plane < 3; ++plane) {
      const int shift = plane == 0 ? 0 : 1;
      for (int y = 0; y < (kSize.height + shift) >> shift; ++y) {
        for (int x = 0; x < (kSize.width + shift) >> shift; ++x) {
          // The first row holds ties and the ends of the range, and a deeper sample one past it.
          const int picked[] = {
              0, 1, 2, 3, 6, 10, 64, 512, top - 1, top, std::min(top + 1, 0xFFFF)};
          const int value = y == 0 && x < static_cast<int>(std::size(picked))
                                ? picked[x]
                                : static_cast<int>(random() % (top + 1));
          // In 8 bits the picks 512 and `top + 1`, which is 256, do not fit a byte and become 255.
          const uint16_t word = static_cast<uint16_t>(bits > 8 ? value : std::min(value, 255));
          std::memcpy(sample(plane, x, y), &word, bits > 8 ? 2 : 1);
        }
      }
    }
    Picture target = AllocPicture(KernelPixFmt::Yuv420p, kSize);
    FrameConverter converter;
    ASSERT_EQ(converter.ToYuv(*frame, 0, target), kOk);

    const auto level_at = [&](int plane, int x, int y) {
      const int half_pitch = target.pitch / 2;
      const uint8_t* chroma = target.Chroma();
      if (plane == 0) return target.pixels[y * target.pitch + x];
      // The second chroma plane follows the first at half the luma pitch, here after five rows.
      return chroma[(plane == 2 ? half_pitch * ((kSize.height + 1) / 2) : 0) + y * half_pitch + x];
    };
    for (int plane = 0; plane < 3; ++plane) {
      const int shift = plane == 0 ? 0 : 1;
      for (int y = 0; y < (kSize.height + shift) >> shift; ++y) {
        for (int x = 0; x < (kSize.width + shift) >> shift; ++x) {
          const double value = std::min<int>(value_at(plane, x, y), top);
          // In 10-bit limited range, 2 is 0.5 and rounds up to 1, while 1023 is 255.75 and would
          // round to 256 without the cap. In full range the luma ends 0 and `top` become 16 and
          // 235, and a chroma sample of 512 in 10 bits becomes 128.
          const double exact = range == AVCOL_RANGE_MPEG ? value / (1 << (bits - 8))
                               : plane == 0              ? 16 + 219 * value / top
                                            : 128 + 224 * (value - (top + 1) / 2) / top;
          ASSERT_EQ(level_at(plane, x, y), std::min(std::floor(exact + 0.5), 255.0))
              << "plane " << plane << " at " << x << ", " << y << ", value " << value;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tavrel::test
