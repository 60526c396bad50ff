#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>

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

// A YUV source as 8-bit limited range holds it at best: each of its own samples rounded to the
// nearest level. A deeper or full-range 4:2:0 source's first frame is written so, losslessly and
// tagged with its matrix, to be judged as an export is. The range and matrix are its frames', which
// a container may contradict.
std::string AtEightBits(const std::string& source) {
  std::istringstream fields(
      Probe(source, "frame=width,height,pix_fmt,color_range,color_space", "v:0"));
  std::string width, height, format, range, matrix;
  // A frame with side data, such as the version message of x264, has an empty field after these.
  for (std::string* field : {&width, &height, &format, &range, &matrix}) {
    std::getline(fields, *field, ',');
  }
  matrix = matrix.substr(0, matrix.find('\n'));
  const int bits = format.find("p10") != std::string::npos   ? 10
                   : format.find("p12") != std::string::npos ? 12
                                                             : 8;
  const bool full_range = range == "pc" || format.starts_with("yuvj");
  if (bits == 8 && !full_range) return source;
  if (!format.starts_with("yuv420p") && !format.starts_with("yuvj420p")) {
    throw std::runtime_error("not planar 4:2:0: " + source);
  }
  return Fixture(source, ".mkv", [&](const std::string& path) {
    const std::string samples = RunCommand("ffmpeg -nostdin -v error -i " + Quote(source) +
                                           " -frames:v 1 -f rawvideo -pix_fmt " + format + " -");
    const size_t luma = std::stoul(width) * std::stoul(height);
    const size_t count = luma * 3 / 2;
    const int top = (1 << bits) - 1;
    std::string levels(count, '\0');
    for (size_t i = 0; i < count; ++i) {
      uint16_t value = 0;
      std::memcpy(&value, &samples[bits > 8 ? 2 * i : i], bits > 8 ? 2 : 1);
      const double level = !full_range ? 1.0 * value / (1 << (bits - 8))
                           : i < luma  ? 16 + 219.0 * value / top
                                       : 128 + 224.0 * (value - (top + 1) / 2) / top;
      levels[i] = static_cast<char>(std::clamp<long>(std::lround(level), 0, 255));
    }
    const std::string planes = WriteFile(path + ".yuv", levels);
    const std::string tag = matrix == "unknown" ? "" : " -colorspace " + matrix;
    RunCommand("ffmpeg -nostdin -v error -f rawvideo -pix_fmt yuv420p -s " + width + "x" + height +
               " -i " + Quote(planes) + " -c:v rawvideo -color_range tv" + tag + " " + Quote(path));
  });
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
// they are drawn. The judge converts with exact rounding, since its quick one is itself two off. It
// takes a YUV source's frame as 8-bit limited range holds it exactly, which is all that an export
// at that depth can show.
TEST(Colour, EverySourceKeepsItsColoursWhetherItsFramesAreDrawnOrNot) {
  struct Case {
    const char* extension;
    const char* coding;
    bool rgb = false;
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
      {".mov", "-c:v libx264 -crf 5 -pix_fmt yuv420p10le"},
      {".mkv", "-c:v libx264 -qp 0 -pix_fmt yuv420p10le"},
      {".mkv", "-c:v libx264 -qp 0 -pix_fmt yuv420p10le -vf scale=out_range=pc -color_range pc"},
      // Decoded to B,G,R,A, for their alpha.
      {".webm", "-c:v libvpx-vp9 -crf 5 -b:v 0 -pix_fmt yuva420p"},
      {".webm", "-c:v libvpx -crf 4 -b:v 5M -auto-alt-ref 0 -pix_fmt yuva420p"},
      {".mov", "-c:v qtrle -pix_fmt argb", true},
      {".mov", "-c:v png -pix_fmt rgba", true}};
  constexpr Region kInset{0, 0, 0.05, 0.05};
  constexpr int kInsetFirst = 2;
  constexpr int kInsetEnd = 4;
  constexpr int kDirectTolerance = 1;
  constexpr int kDrawnTolerance = 3;
  Image bars(kWidth, kHeight);
  for (size_t i = 0; i < kBars.size(); ++i) {
    bars.Fill({1.0 * i / kBars.size(), 0, (i + 1.0) / kBars.size(), 1}, kBars[i]);
  }
  const std::string still = ImageFixture(bars);
  for (const auto& [extension, coding, rgb] : cases) {
    SCOPED_TRACE(testing::Message() << extension << " " << coding);
    // Every frame a key frame, so that all are alike.
    const std::string source =
        FfmpegFixture(extension, "-loop 1 -t 0.24 -i " + Quote(still) + " -g 1 " + coding);
    const Image expected = DecodeFramesExactly(rgb ? source : AtEightBits(source)).at(0);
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
                         drawn ? kDrawnTolerance : kDirectTolerance))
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
