/*
 * Tests which frame the video decoder shows at an instant, and how that picture is turned, scaled
 * and coloured. Many clips carry the frame number in the picture, so a test reads from the output
 * itself which frame it got. Open brings a decoder to the point where it can decode; the helpers
 * then decode up to a time and fetch the frame in one of two pixel layouts. Times are microseconds
 * from the start of the decoder's range, not of the file.
 */
#include "media/decode/media_decoder.h"

#include <gmock/gmock.h>

#include "media/decode/decode_threads.h"
#include "media/picture/pixel_ops.h"
#include "platform/error.h"
#include "platform/threads.h"
#include "support/files.h"
#include "support/results.h"
#include "video_kinds.h"

namespace tavrel::test {
namespace {

constexpr int64_t kFrameUs = 40'000;

// A new size is followed by a new MediaDecoderInit, also on a decoder that has already given
// frames.
void SetSize(MediaDecoderCtx& decoder, Size size) {
  MediaDecoderSetFrameSize(decoder, size);
  EXPECT_EQ(MediaDecoderInit(decoder), kOk);
}

// `start` and `end` are on the file's clock, and an `end` of 0 leaves the clip uncut. The video
// size is asked for only after the coder is open.
std::unique_ptr<MediaDecoderCtx> Open(const std::string& path, int64_t start = 0, int64_t end = 0) {
  auto decoder = MediaDecoderLoad(path);
  MediaDecoderSetTimeRange(*decoder, start, end);
  EXPECT_EQ(MediaDecoderOpen(*decoder), kOk);
  EXPECT_EQ(MediaDecoderOpenCoder(*decoder), kOk);
  SetSize(*decoder, MediaDecoderGetVideoSize(*decoder));
  return decoder;
}

Image BgraAt(MediaDecoderCtx& decoder, int64_t time) {
  // Any status above zero will do, since asking again for the same instant, as when one frame is
  // fetched in both layouts, gives kSameFrame and not kOk.
  EXPECT_GT(MediaDecoderDecodeUpTo(decoder, time), 0);
  Image image(decoder.output_size.width, decoder.output_size.height);
  EXPECT_EQ(MediaDecoderGetVideoRGBAFrame(decoder, {image.bgra.data(), decoder.output_size}), kOk);
  return image;
}

Image Nv12At(MediaDecoderCtx& decoder, int64_t time) {
  EXPECT_GT(MediaDecoderDecodeUpTo(decoder, time), 0);
  Picture picture = AllocPicture(KernelPixFmt::Nv12, decoder.output_size);
  EXPECT_EQ(MediaDecoderGetVideoFrame2(decoder, picture), kOk);
  Image image(picture.size.width, picture.size.height);
  ConvertToBgra(picture, {image.bgra.data(), picture.size});
  return image;
}

int NumberAt(MediaDecoderCtx& decoder, int64_t time) { return ReadNumber(Nv12At(decoder, time)); }

class DecoderOfKind : public testing::TestWithParam<VideoKind> {};
INSTANTIATE_TEST_SUITE_P(Videos, DecoderOfKind, VideoKinds(), testing::PrintToStringParamName());

TEST_P(DecoderOfKind, ShowsTheFrameNearestEachInstantInAnyOrder) {
  const std::string path = NumberedVideo(GetParam().recipe);
  const std::vector<int64_t> starts = FrameStarts(path);
  const int count = GetParam().recipe.frames;
  // The list of starts may be one shorter than the clip, so count - 2 is the last index used
  // below.
  ASSERT_GE(std::ssize(starts), count - 1);
  const auto decoder = Open(path);
  for (const int number : EveryOrder(count - 2)) {
    // With frames 40 ms apart, frame 5 starts at 200 ms and is the nearest from 180 to 220 ms. It
    // is asked for at 199 ms and must still stand at 219 ms.
    ASSERT_EQ(NumberAt(*decoder, starts[number] - 1'000), number);
    const int64_t midway = (starts[number] + starts[number + 1]) / 2;
    ASSERT_EQ(MediaDecoderDecodeUpTo(*decoder, midway - 1'000), kSameFrame) << number;
  }
  EXPECT_EQ(NumberAt(*decoder, starts[count - 2]), count - 2);
  // Instants outside the clip hold its last or first frame, and even the largest time must not
  // overflow on the way.
  EXPECT_EQ(NumberAt(*decoder, 100 * kSecond), count - 1);
  EXPECT_EQ(MediaDecoderDecodeUpTo(*decoder, kMaxTime), kSameFrame);
  EXPECT_EQ(NumberAt(*decoder, -kSecond), 0);
  EXPECT_EQ(NumberAt(*decoder, kMaxTime), count - 1);

  // A cut range, twice, as a repeating clip plays it.
  const auto cut = Open(path, starts[23], starts[40]);
  for (int round = 0; round < 2; ++round) {
    // The range end is exclusive, so frame 39 is the last and stays for the four instants after
    // it. The second round then has to jump back to frame 23.
    for (int number = 23; number < 44; ++number) {
      ASSERT_EQ(NumberAt(*cut, starts[number] - starts[23]), std::min(number, 39));
    }
  }
}

TEST(MediaDecoder, SeeksOnTheItemsClockAndOnlyWhenItMust) {
  // The range starts at 1 s, so at 25 frames a second instant 0 is frame 25 and instant 1 s is
  // frame 50.
  const auto decoder = Open(NumberedVideo({.frames = 100}), kSecond);
  EXPECT_EQ(MediaDecoderSeek(*decoder, 0), kOk);
  EXPECT_EQ(MediaDecoderDecodeUpTo(*decoder, 0), kOk);
  // A short way ahead is reached by decoding on; a long way, or one frame back, takes a seek.
  EXPECT_EQ(MediaDecoderSeek(*decoder, 150'000), kNoSeekNeeded);
  EXPECT_EQ(MediaDecoderSeek(*decoder, kSecond), kOk);
  EXPECT_EQ(NumberAt(*decoder, kSecond), 50);
  EXPECT_EQ(MediaDecoderSeek(*decoder, kSecond - kFrameUs), kOk);
  EXPECT_EQ(NumberAt(*decoder, kSecond - kFrameUs), 49);

  const auto one_key_frame =
      Open(NumberedVideo({.options = "-c:v libx264 -pix_fmt yuv420p -x264-params scenecut=0"}));
  EXPECT_EQ(NumberAt(*one_key_frame, 0), 0);
  // With no later key frame to land on, a seek could only return to the start, so even 1.6 s ahead
  // is reached by decoding on.
  EXPECT_EQ(MediaDecoderSeek(*one_key_frame, 1'600'000), kNoSeekNeeded);
}

TEST(MediaDecoder, TurnsFlipsAndScalesToOddSizes) {
  // The letters are the corner colours: top left, top right, bottom left, bottom right. A quarter
  // turn clockwise brings the bottom left B to the top left, so RGBY becomes BRYG.
  const std::pair<int, std::string> turns[] = {
      {0, "RGBY"}, {90, "BRYG"}, {180, "YBGR"}, {270, "GYRB"}};
  for (const auto& [degrees, corners] : turns) {
    const auto decoder = Open(NumberedVideo({.frames = 3, .rotate = degrees}));
    EXPECT_EQ(decoder->output_size, Turned({192, 108}, degrees));
    for (const Size size : {decoder->output_size, Size{77, 45}}) {
      SetSize(*decoder, size);
      EXPECT_EQ(Corners(Nv12At(*decoder, 0)), corners);
      EXPECT_EQ(Corners(BgraAt(*decoder, 0)), corners);
    }
    decoder->no_rotate = true;
    EXPECT_EQ(MediaDecoderGetVideoSize(*decoder), (Size{192, 108}));
    // The switch works on an open decoder, and the frame is still drawn at the odd size set last.
    EXPECT_EQ(Corners(Nv12At(*decoder, 0)), "RGBY");

    decoder->no_rotate = false;
    decoder->flip = kFlipHorizontal;
    // The angle adds to the file's own, so each case ends at 90 degrees. The flip comes after the
    // turn: BRYG mirrored is RBGY, while flipping first would give YGBR.
    MediaDecoderSetRotateAngle(*decoder, 90 - degrees);
    EXPECT_EQ(Corners(BgraAt(*decoder, 0)), "RBGY");
  }
}

TEST(MediaDecoder, GivesTrueColoursInEveryPixelFormat) {
  constexpr Color kShade{200, 120, 30};
  const std::string input =
      "-i " + Quote(ImageFixture(Image(65, 37, kShade))) + " -sws_flags +full_chroma_inp ";
  for (const std::string options :
       {"-c:v ffv1 -pix_fmt yuv420p", "-c:v mjpeg -q:v 1 -pix_fmt yuvj420p",
        "-c:v ffv1 -vf scale=out_range=pc -color_range pc -pix_fmt yuv420p",
        "-c:v ffv1 -pix_fmt yuv420p10le", "-c:v ffv1 -pix_fmt yuv422p",
        "-c:v ffv1 -pix_fmt yuv444p", "-c:v rawvideo -pix_fmt nv21", "-c:v png"}) {
    const auto decoder = Open(FfmpegFixture(".mkv", input + options));
    for (const Image& image : {Nv12At(*decoder, 0), BgraAt(*decoder, 0)}) {
      EXPECT_TRUE(Near(image.At(0, 0), kShade, 4)) << options;
      // The far corner lies in the odd last column and row, where the chroma has only a part of
      // its block to cover.
      EXPECT_TRUE(Near(image.At(64, 36), kShade, 4)) << options;
    }
  }
  const auto high_definition = Open(FfmpegFixture(
      ".mkv",
      input + "-c:v ffv1 -vf scale=out_color_matrix=bt709 -colorspace bt709 -pix_fmt yuv420p"));
  // Read with the BT.601 matrix, these samples would give a red of about 192 instead of 200, which
  // is beyond the tolerance.
  EXPECT_TRUE(Near(BgraAt(*high_definition, 0).At(8, 8), kShade, 4));
}

TEST(MediaDecoder, KeepsStraightAlpha) {
  const std::string input = "-i " + Quote(ImageFixture(Image(64, 36, {255, 0, 0, 100})));
  for (const std::string codec : {" -c:v libvpx-vp9", " -c:v libvpx -auto-alt-ref 0"}) {
    const auto decoder = Open(FfmpegFixture(".webm", input + codec + " -pix_fmt yuva420p"));
    EXPECT_TRUE(decoder->alpha);
    const Color color = BgraAt(*decoder, 0).At(30, 20);
    // Straight alpha leaves red at 255; multiplied by its alpha of 100 it would be 100.
    EXPECT_TRUE(Near(color, kRed));
    EXPECT_NEAR(color.a, 100, 3);
  }
  EXPECT_FALSE(Open(NumberedVideo())->alpha);
}

TEST(MediaDecoder, RemovesTheCombOfInterlacedMotion) {
  // A white bar that has moved on by 12 pixels between the two fields.
  const auto decoder = Open(FfmpegFixture(
      ".ts",
      "-f lavfi -i \"color=s=192x96:r=50:d=0.24,geq=lum='16+219*between(X,N*12,N*12+24)':cb=128:"
      "cr=128,interlace=lowpass=off\" -c:v mpeg2video -q:v 1 -flags +ildct+ilme -top 1"));
  // Frame 2 joins source pictures 4 and 5, with the bar at 48 to 72 in the even rows and 60 to 84
  // in the odd ones. Column 54 of row 41 is therefore black in the file, and is white only if that
  // row is rebuilt from the other field.
  const Image image = BgraAt(*decoder, 2 * kFrameUs);
  for (int x = 3; x < image.width; x += 6) EXPECT_TRUE(Near(image.At(x, 40), image.At(x, 41), 40));
  EXPECT_TRUE(Near(image.At(54, 41), kWhite, 40));
}

TEST(MediaDecoder, FollowsAChangeOfSizeAndClock) {
  const TempDir folder;
  const std::string first = NumberedVideo({.frames = 25, .extension = ".ts"});
  const std::string second = NumberedVideo(
      {.frames = 25, .width = 320, .height = 240, .first_number = 25, .extension = ".ts"});
  // The second clip brings its own size and timestamps that start over, yet its frame 25 is
  // expected at 1 s, scaled to the size set for the first.
  const auto decoder = Open(WriteFile(folder / "two.ts", ReadFile(first) + ReadFile(second)));
  for (int number = 0; number < 50; ++number) {
    ASSERT_EQ(NumberAt(*decoder, number * kFrameUs), number);
    ASSERT_EQ(ReadNumber(BgraAt(*decoder, number * kFrameUs)), number);
  }
}

TEST(MediaDecoder, HoldsTheLastFrameOfACutOffFileAndRefusesOneWithout) {
  const TempDir folder;
  const std::string bytes = ReadFile(
      FfmpegFixture(".mp4", "-i " + Quote(NumberedVideo()) + " -c copy -movflags faststart"));
  // The index lies before the media data, so a file cut or overwritten from here on still opens.
  // The cut keeps the head and half of the data.
  const size_t data = bytes.find("mdat") + 4;
  const auto half =
      Open(WriteFile(folder / "half.mp4", bytes.substr(0, (data + bytes.size()) / 2)));
  EXPECT_THAT(NumberAt(*half, 1'900'000), testing::AllOf(testing::Gt(12), testing::Lt(36)));
  // Having run into the missing end, the decoder must still be able to go back.
  EXPECT_EQ(NumberAt(*half, 5 * kFrameUs), 5);

  const std::string junk = bytes.substr(0, data) + std::string(bytes.size() - data, 'x');
  const auto blank = Open(WriteFile(folder / "blank.mp4", junk));
  EXPECT_TRUE(FailsWith(MediaDecoderDecodeUpTo(*blank, kSecond), ErrorKind::Decoding));
  Picture picture = AllocPicture(KernelPixFmt::Nv12, blank->output_size);
  // No frame was ever decoded, so there is none to fetch.
  EXPECT_TRUE(FailsWith(MediaDecoderGetVideoFrame2(*blank, picture), ErrorKind::BadArgument));

  for (const std::string& path :
       {folder / "missing.mp4", FfmpegFixture(".wav", "-f lavfi -i sine=d=1")}) {
    EXPECT_TRUE(FailsWith(MediaDecoderOpen(*MediaDecoderLoad(path)), ErrorKind::MediaNotOpened));
  }
}

TEST(MediaDecoder, SharesABudgetOfThreads) {
  const int usual = std::min(GetProcessorCount(), 3);
  // The larger the second argument, the fewer threads: at 1920x1080 it may reach 24 before the
  // choice drops to one, at 3840x2160 a 1 is enough.
  EXPECT_EQ(ChooseDecodeThreads({3840, 2160}, 0), usual);
  EXPECT_EQ(ChooseDecodeThreads({3840, 2160}, 1), 1);
  EXPECT_EQ(ChooseDecodeThreads({1920, 1080}, 24), usual);
  EXPECT_EQ(ChooseDecodeThreads({1920, 1080}, 25), 1);

  auto decoder = Open(NumberedVideo());
  EXPECT_EQ(NumberAt(*decoder, 5 * kFrameUs), 5);
  MediaDecoderCloseCoder(*decoder);
  // The count is shared by the whole process, so these checks need all other decoders to be
  // closed. Closing the coder gives its threads back, and the next decode opens it again and takes
  // them anew.
  EXPECT_EQ(g_nDecodeThreads, 0);
  EXPECT_EQ(NumberAt(*decoder, 6 * kFrameUs), 6);
  EXPECT_EQ(g_nDecodeThreads, usual);
  decoder.reset();
  EXPECT_EQ(g_nDecodeThreads, 0);
}

}  // namespace
}  // namespace tavrel::test
