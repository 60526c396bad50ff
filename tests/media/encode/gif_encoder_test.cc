/*
 * Encodes generated pictures to GIF files in a temporary folder, then decodes them to compare
 * order, colours, times and loop count. A shared helper opens the encoder, adds the frames and
 * returns the result of closing; other cases drive the context themselves to set a frame rate or
 * send input that is refused. The calls go open, add, close, and a context whose opening was
 * refused can be opened again.
 */
#include "media/encode/gif_encoder.h"

#include <gmock/gmock.h>

#include <random>

#include "media/encode/gif/neuquant.h"
#include "media/picture/test_pictures.h"
#include "support/files.h"
#include "support/results.h"
#include "support/video.h"

namespace tavrel::test {
namespace {

Image Noise(int width, int height) {
  Image image(width, height);
  std::minstd_rand random(1);
  for (uint8_t& byte : image.bgra) byte = static_cast<uint8_t>(random() >> 8);
  return image;
}

// The size comes from the first frame, so `frames` must not be empty. What adding a frame returns
// is ignored; an error met on the way has to come out of the close, whose result is returned.
int WriteGif(const std::string& path, const std::vector<Image>& frames, int workers = 1,
             int repeat = -1) {
  GifEncoderCtx gif{
      .size = ViewOf(frames[0]).size, .delay = 4, .repeat = repeat, .worker_count = workers};
  EXPECT_EQ(GifEncoderOpen(gif, path, {}), kOk);
  for (const Image& frame : frames) GifEncoderAddFrame(gif, ViewOf(frame));
  return GifEncoderClose(gif);
}

TEST(GifEncoderTest, FramesKeepTheirOrderAndColoursWithAnyNumberOfWorkers) {
  const TempDir dir;
  std::vector<Image> frames;
  for (int n = 0; n < 30; ++n) frames.push_back(NumberedImage(n, 192, 108));
  ASSERT_EQ(WriteGif(dir / "one.gif", frames, 1), kOk);
  ASSERT_EQ(WriteGif(dir / "eight.gif", frames, 8), kOk);
  EXPECT_TRUE(ReadFile(dir / "one.gif") == ReadFile(dir / "eight.gif"));

  const std::vector<Image> decoded = DecodeFrames(dir / "eight.gif");
  ASSERT_EQ(decoded.size(), frames.size());
  for (int n = 0; n < 30; ++n) {
    EXPECT_EQ(ReadNumber(decoded[n]), n);
    EXPECT_LT(MeanDifference(decoded[n], frames[n]), 2);
  }
  EXPECT_NEAR(FrameTimes(dir / "eight.gif").back(), 29 * 0.04, 1e-6);
}

// A delay counts whole hundredths of a second, so at 30 fps the frames take 3 or 4 in turn.
// Players take a delay below 2 for 10, so at 60 fps a sixth of the frames are left out instead.
TEST(GifEncoderTest, FramesShowAtTheirOwnTimeAtAnyRate) {
  const TempDir dir;
  constexpr int kFrames = 60;
  for (const double rate : {30.0, 24.0, 25.0, 29.97, 50.0, 55.0, 60.0}) {
    SCOPED_TRACE(testing::Message() << rate << " fps");
    GifEncoderCtx gif{.size = {192, 108}, .frame_rate = rate};
    ASSERT_EQ(GifEncoderOpen(gif, dir / "out.gif", {}), kOk);
    for (int n = 0; n < kFrames; ++n) GifEncoderAddFrame(gif, ViewOf(NumberedImage(n, 192, 108)));
    ASSERT_EQ(GifEncoderClose(gif), kOk);
    const std::vector<double> times = FrameTimes(dir / "out.gif");
    // Above 50 fps frames are left out, so a frame's place in the file no longer tells which it
    // was; the number drawn in it does.
    const std::vector<int> numbers = FrameNumbers(dir / "out.gif");
    ASSERT_EQ(numbers.size(), times.size());
    if (rate <= 50) {
      EXPECT_EQ(times.size(), size_t{kFrames});
    }
    EXPECT_GE(numbers.back(), kFrames - 2);
    // To the nearest hundredth, or beyond 50 fps the nearest fiftieth; a tie may go either way.
    const double within = rate > 50 ? 0.0101 : 0.0051;
    for (size_t i = 0; i < times.size(); ++i) {
      // At 30 fps frame 1 is due at 0.0333 s and shows at 0.03, off by 0.0033; at 60 fps it is due
      // at 0.0167 s, and the nearest fiftieth is 0.02.
      EXPECT_NEAR(times[i], numbers[i] / rate, within) << i;
      if (i > 0) {
        EXPECT_GE(times[i] - times[i - 1], 0.02 - 1e-6) << i;
      }
    }
  }
}

// Noise fills the code table many times over; the small sizes end at every code width.
TEST(GifEncoderTest, EveryPixelDecodesToItsNearestPaletteColour) {
  const TempDir dir;
  for (const Size size : {Size{1, 1}, Size{255, 1}, Size{257, 1}, Size{28, 28}, Size{160, 120}}) {
    const Image noise = Noise(size.width, size.height);
    ASSERT_EQ(WriteGif(dir / "out.gif", {noise}), kOk);
    const Image decoded = DecodeImage(dir / "out.gif");
    const std::string file = ReadFile(dir / "out.gif");
    // A GIF starts with a 6-byte signature and a 7-byte screen descriptor, so the global colour
    // table begins at byte 13. Its entries run red, green, blue, while the picture's bytes run
    // blue, green, red.
    const auto* palette = reinterpret_cast<const uint8_t*>(&file[13]);
    for (size_t at = 0; at < noise.bgra.size(); at += kBytesPerPixel) {
      const auto distance = [pixel = &noise.bgra[at]](int red, int green, int blue) {
        return std::abs(red - pixel[2]) + std::abs(green - pixel[1]) + std::abs(blue - pixel[0]);
      };
      int nearest = INT32_MAX;
      for (const uint8_t* color = palette; color < palette + sizeof(Palette); color += 3) {
        nearest = std::min(nearest, distance(color[0], color[1], color[2]));
      }
      const uint8_t* shown = &decoded.bgra[at];
      // Distances are compared rather than colours, as two palette entries can be equally near to
      // a pixel.
      ASSERT_EQ(distance(shown[2], shown[1], shown[0]), nearest) << size.width << " at " << at;
    }
  }
}

TEST(GifEncoderTest, PaletteFollowsThePicture) {
  const TempDir dir;
  const Image plain(192, 108, {201, 17, 99});
  Image gradient(192, 108);
  for (int y = 0; y < gradient.height; ++y) {
    // Gives 192 * 108 = 20736 different colours, far more than the 256 a GIF table can hold, so
    // this frame can come back only nearly right, whereas the plain one must be exact.
    for (int x = 0; x < gradient.width; ++x) gradient.Set(x, y, {x, 2 * y, 255 - x});
  }
  ASSERT_EQ(WriteGif(dir / "out.gif", {plain, gradient}), kOk);
  const std::vector<Image> decoded = DecodeFrames(dir / "out.gif");
  EXPECT_EQ(MeanDifference(decoded.at(0), plain), 0);
  EXPECT_LT(MeanDifference(decoded.at(1), gradient), 6);
}

TEST(GifEncoderTest, LoopsOnlyWhenAsked) {
  const TempDir dir;
  for (const int repeat : {-1, 3}) {
    ASSERT_EQ(WriteGif(dir / "out.gif", {Image(8, 8)}, 1, repeat), kOk);
    // The name is followed by the length 3, the id 1 and the low byte of the count, here 3. The
    // high byte is zero and would end the C string, so it is left out.
    const size_t block = ReadFile(dir / "out.gif").find("NETSCAPE2.0\x03\x01\x03");
    EXPECT_EQ(block != std::string::npos, repeat >= 0);
    EXPECT_EQ(DecodeFrames(dir / "out.gif").size(), 1u);
  }
}

TEST(GifEncoderTest, RefusesBadInputAndStillLeavesAValidFile) {
  const TempDir dir;
  // GIF stores a width in 16 bits, so 70'000 is beyond the largest, 65'535.
  GifEncoderCtx gif{.size = {70'000, 1}, .worker_count = 2};
  EXPECT_TRUE(FailsWith(GifEncoderOpen(gif, dir / "out.gif", {}), ErrorKind::BadArgument));
  gif.size = {16, 16};
  EXPECT_TRUE(FailsWith(GifEncoderOpen(gif, dir / "missing/out.gif", {}), ErrorKind::OutputSetup));
  ASSERT_EQ(GifEncoderOpen(gif, dir / "out.gif", {}), kOk);
  EXPECT_TRUE(FailsWith(GifEncoderAddFrame(gif, ViewOf(Image(16, 8))), ErrorKind::BadArgument));
  // No frame was accepted, as 16x8 does not fit 16x16, yet the closed file must decode to one
  // picture.
  ASSERT_EQ(GifEncoderClose(gif), kOk);
  EXPECT_EQ(DecodeFrames(dir / "out.gif").size(), 1u);
}

TEST(GifEncoderTest, FullDeviceIsAWriteFailure) {
  // `/dev/full` can be opened but fails writes for lack of space, so the error must arrive at the
  // close, for one small frame as for twenty noisy ones with four workers.
  EXPECT_TRUE(FailsWith(WriteGif("/dev/full", {Image(8, 8)}), ErrorKind::Write));
  EXPECT_TRUE(
      FailsWith(WriteGif("/dev/full", std::vector(20, Noise(96, 96)), 4), ErrorKind::Write));
}

}  // namespace
}  // namespace tavrel::test
