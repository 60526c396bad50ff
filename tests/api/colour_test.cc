#include <array>

#include "api/project_support.h"

namespace tavrel::test {
namespace {

// Full colours, and some that no clipping can put right.
constexpr std::array<Color, 8> kBars = {
    kRed,          kGreen,        kBlue,          kYellow, Color{200, 40, 40},
    {40, 200, 40}, {40, 40, 200}, {224, 172, 140}};

std::string BarsVideo(const std::string& conversion, const std::string& tags) {
  Image image(kWidth, kHeight);
  for (size_t i = 0; i < kBars.size(); ++i) {
    image.Fill({1.0 * i / kBars.size(), 0, (i + 1.0) / kBars.size(), 1}, kBars[i]);
  }
  return FfmpegFixture(".mp4", "-loop 1 -t 0.2 -i " + Quote(ImageFixture(image)) + " -vf scale=" +
                                   conversion + " -c:v libx264 -crf 5 -pix_fmt yuv420p " + tags);
}

void ExpectSameBars(const Image& actual, const Image& expected, const char* what) {
  for (size_t i = 0; i < kBars.size(); ++i) {
    const double x = (i + 0.5) / kBars.size();
    EXPECT_TRUE(Near(actual.AtFraction(x, 0.5), expected.AtFraction(x, 0.5), 4)) << what;
  }
}

// A green picture-in-picture over these frames. It is flipped, which shows nothing, but has the
// frames drawn.
void DrawnInset(Project& project, Region place, int first_frame, int end_frame) {
  const Shot inset =
      project.AddPip(PlainPicture(kGreen), place, first_frame * kFrame, end_frame * kFrame);
  Ok(qvVESetMediaFlip(inset.clip, TAVREL_FLIP_HORIZONTAL));
}

TEST(Colour, AClipKeepsItsColoursWhateverItsMatrixAndRange) {
  const std::pair<const char*, const char*> cases[] = {
      {"out_color_matrix=bt601", ""},
      {"out_color_matrix=bt709", "-colorspace bt709"},
      {"out_color_matrix=bt709:out_range=pc", "-colorspace bt709 -color_range pc"},
      {"out_color_matrix=bt2020", "-colorspace bt2020nc"}};
  for (const auto& [conversion, tags] : cases) {
    SCOPED_TRACE(conversion);
    const std::string path = BarsVideo(conversion, tags);
    const Image source = DecodeImage(path);
    Project project;
    TavrelClip* clip = project.AddScene(path, 0, 3 * kFrame).clip;
    Ok(qvVESetVideoBitrate(project, 5000));

    ExpectSameBars(project.Snapshot(), source, "snapshot");
    Image unrendered(kWidth, kHeight);
    Ok(qvVEGetMediaSnapshot(clip, kWidth, kHeight, unrendered.bgra.data()));
    ExpectSameBars(unrendered, source, "the clip's own snapshot");
    ExpectSameBars(DecodeImage(project.Export()), source, "export");
  }
}

// Whatever the container, the codec, the depth, the range and the matrix, a clip's colours stay
// within a level where its frames go to the encoder as they were decoded, and within three where
// they are drawn. The judge converts with exact rounding, since its quick one is itself two off.
TEST(Colour, EverySourceKeepsItsColoursWhetherItsFramesAreDrawnOrNot) {
  struct Case {
    const char* extension;
    const char* coding;
    int direct_tolerance = 1;
  };
  const Case cases[] = {
      {".mp4", "-c:v libx264 -crf 5 -pix_fmt yuv420p"},
      {".mkv",
       "-c:v libx264 -crf 5 -pix_fmt yuv420p -vf scale=out_color_matrix=bt709 "
       "-colorspace bt709"},
      {".mp4", "-c:v libx264 -crf 5 -pix_fmt yuvj420p -color_range pc"},
      {".webm", "-c:v libvpx-vp9 -crf 5 -b:v 0 -pix_fmt yuv420p"},
      {".webm",
       "-c:v libvpx -crf 4 -b:v 5M -pix_fmt yuv420p -vf "
       "scale=out_color_matrix=bt709:out_range=pc -colorspace bt709 -color_range pc"},
      {".ts", "-c:v mpeg2video -q:v 2"},
      {".mpg", "-c:v mpeg2video -q:v 2"},
      {".ogg", "-c:v libtheora -q:v 10"},
      {".avi", "-c:v mpeg4 -q:v 2"},
      {".flv", "-c:v flv1 -q:v 2"},
      {".asf", "-c:v wmv2 -q:v 2"},
      // Eight bits cannot hold ten: even an exact conversion is two levels off in places.
      {".mov", "-c:v libx264 -crf 5 -pix_fmt yuv420p10le", 2}};
  constexpr Region kInset{0, 0, 0.05, 0.05};
  constexpr int kInsetFirst = 2;
  constexpr int kInsetEnd = 4;
  constexpr int kDrawnTolerance = 3;
  Image bars(kWidth, kHeight);
  for (size_t i = 0; i < kBars.size(); ++i) {
    bars.Fill({1.0 * i / kBars.size(), 0, (i + 1.0) / kBars.size(), 1}, kBars[i]);
  }
  const std::string still = ImageFixture(bars);
  for (const auto& [extension, coding, direct_tolerance] : cases) {
    SCOPED_TRACE(testing::Message() << extension << " " << coding);
    // Every frame a key frame, so that all are alike.
    const std::string source =
        FfmpegFixture(extension, "-loop 1 -t 0.24 -i " + Quote(still) + " -g 1 " + coding);
    const Image expected = DecodeFramesExactly(source).at(0);
    Project project;
    project.AddScene(source, 0, 6 * kFrame);
    DrawnInset(project, kInset, kInsetFirst, kInsetEnd);
    Ok(qvVESetVideoBitrate(project, 20000));
    const std::vector<Image> frames = DecodeFramesExactly(project.Export());
    ASSERT_EQ(frames.size(), 6U);
    for (size_t index = 0; index < frames.size(); ++index) {
      const bool drawn = index >= kInsetFirst && index < kInsetEnd;
      SCOPED_TRACE(testing::Message() << "frame " << index << (drawn ? ", drawn" : ""));
      for (size_t i = 0; i < kBars.size(); ++i) {
        const double x = (i + 0.5) / kBars.size();
        EXPECT_TRUE(Near(frames[index].AtFraction(x, 0.7), expected.AtFraction(x, 0.7),
                         drawn ? kDrawnTolerance : direct_tolerance))
            << "bar " << i;
      }
    }
  }
}

// A frame with a picture-in-picture is drawn, converted to RGB and back; one without goes to the
// encoder as it was decoded. A line of one pixel shows whether the conversion blurs the picture or
// moves it, and whether it jumps where the one kind of frame gives way to the other.
TEST(Colour, ALineOfOnePixelStaysWhereItWasWhetherTheFrameIsDrawnOrNot) {
  constexpr int kLine = 97;
  constexpr Color kGrey{180, 180, 180};
  constexpr Color kDark{63, 63, 63};
  constexpr int kInsetFirst = 2;
  constexpr int kInsetEnd = 4;
  Image image(kWidth, kHeight, kGrey);
  image.Fill({1.0 * kLine / kWidth, 0, (kLine + 1.0) / kWidth, 1}, kDark);
  const std::string still = ImageFixture(image);
  for (const char* tags : {"", "-colorspace bt709 -color_primaries bt709 -color_trc bt709"}) {
    SCOPED_TRACE(tags);
    const std::string source =
        FfmpegFixture(".mp4", "-loop 1 -t 0.24 -i " + Quote(still) +
                                  " -c:v libx264 -qp 0 -pix_fmt yuv420p " + tags);
    Project project;
    project.AddScene(source, 0, 6 * kFrame);
    DrawnInset(project, {0, 0, 0.1, 0.1}, kInsetFirst, kInsetEnd);
    Ok(qvVESetVideoBitrate(project, 20000));
    const std::vector<Image> frames = DecodeFrames(project.Export());
    ASSERT_EQ(frames.size(), 6U);
    for (size_t index = 0; index < frames.size(); ++index) {
      SCOPED_TRACE(testing::Message() << "frame " << index);
      EXPECT_EQ(Near(frames[index].AtFraction(0.05, 0.05), kGreen),
                index >= kInsetFirst && index < kInsetEnd);
      for (int x = kLine - 2; x <= kLine + 2; ++x) {
        EXPECT_TRUE(Near(frames[index].At(x, kHeight / 2), x == kLine ? kDark : kGrey, 2)) << x;
      }
    }
  }
}

}  // namespace
}  // namespace tavrel::test
