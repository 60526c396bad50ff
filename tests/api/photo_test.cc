#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <utility>

#include "api/project_support.h"

namespace tavrel::test {
namespace {

using Media = std::unique_ptr<TavrelMedia, decltype(&MediaClose)>;
using Size = std::pair<int, int>;

Media Open(const std::string& path) { return {MediaOpen(path.c_str()), MediaClose}; }

Image Still(const Media& media, int64_t time = 0) {
  Image image(96, 54);
  EXPECT_EQ(MediaSnapshot(media.get(), time, 96, 54, image.bgra.data(), 1), 1) << time;
  return image;
}

Size InfoSize(const std::string& path) {
  VEVideoInfo video{};
  EXPECT_EQ(qvVEGetMediaInfo(path.c_str(), nullptr, nullptr, &video), 1) << path;
  return {video.width, video.height};
}

Size LiteSize(const std::string& path) {
  VEVideoInfo video{};
  EXPECT_EQ(qvVEGetMediaInfoLite(path.c_str(), nullptr, nullptr, &video), 1) << path;
  return {video.width, video.height};
}

class Photo : public testing::Test {
 protected:
  ~Photo() override { qvVEImageCacheClear(); }
};

TEST_F(Photo, ShowsAsItsCameraMeantItEverywhere) {
  constexpr int kOrientations = 8;
  constexpr int64_t kShot = 5 * kFrame;
  Project project;
  std::vector<std::string> photos;
  for (int orientation = 1; orientation <= kOrientations; ++orientation) {
    photos.push_back(OrientedPicture(Quadrants(kWidth, kHeight), orientation));
    project.AddScene(photos.back(), (orientation - 1) * kShot, orientation * kShot);
  }
  const std::vector<Image> frames = DecodeFrames(project.Export());
  ASSERT_EQ(frames.size(), size_t{kOrientations * 5});
  for (int orientation = 1; orientation <= kOrientations; ++orientation) {
    SCOPED_TRACE(orientation);
    const std::string& photo = photos[orientation - 1];
    EXPECT_EQ(InfoSize(photo), (Size{kWidth, kHeight}));
    EXPECT_EQ(LiteSize(photo), (Size{kWidth, kHeight}));
    const int64_t middle = (orientation - 1) * kShot + 2 * kFrame;
    EXPECT_EQ(Corners(project.Snapshot(middle)), "RGBY");
    EXPECT_EQ(Corners(frames.at(middle / kFrame)), "RGBY");

    const Media media = Open(photo);
    EXPECT_EQ(Corners(Still(media)), "RGBY");
    const ImageCacheEntry* cached = qvVEImageCacheSearch(photo.c_str());
    ASSERT_TRUE(cached);
    EXPECT_EQ((Size{cached->width, cached->height}), (Size{kWidth, kHeight}));
  }
}

TEST_F(Photo, IsKnownByItsContentWhateverItsName) {
  struct Case {
    std::string fixture;
    const char* name;
    bool is_still = true;  ///< Kept in the picture cache once it is drawn.
  };
  const Image quadrants = Quadrants(kWidth, kHeight);
  const Case cases[] = {
      {OrientedPicture(quadrants, 6), "jpeg.png"},
      {OrientedPicture(quadrants, 6), "jpeg.jfif"},
      {OrientedPicture(quadrants, 3, ".png"), "png.jpg"},
      {OrientedPicture(quadrants, 8, ".tiff"), "tiff.jpeg"},
      {ImageFixture(quadrants, ".bmp"), "bmp.png"},
      {ImageFixture(quadrants, ".gif"), "gif.jpg"},
      {OrientedPicture(quadrants, 6, ".webp"), "webp.webp"},
      {OrientedPicture(quadrants, 5, ".webp"), "webp.jpg"},
      {OrientedAnimation(quadrants, 7), "animated.webp", false},
      {OrientedAnimation(quadrants, 6), "animated.gif", false},
  };
  const TempDir folder;
  for (const auto& [fixture, name, is_still] : cases) {
    SCOPED_TRACE(name);
    const std::string path = WriteFile(folder / name, ReadFile(fixture));
    EXPECT_EQ(InfoSize(path), (Size{kWidth, kHeight}));
    EXPECT_EQ(LiteSize(path), (Size{kWidth, kHeight}));
    Project project;
    project.AddScene(path, 0, kSecond);
    EXPECT_EQ(Corners(project.Snapshot(0)), "RGBY");

    const Media media = Open(path);
    ASSERT_TRUE(media);
    EXPECT_EQ(Corners(Still(media)), "RGBY");
    const ImageCacheEntry* cached = qvVEImageCacheSearch(path.c_str());
    EXPECT_EQ(cached != nullptr, is_still);
    if (cached) {
      EXPECT_EQ((Size{cached->width, cached->height}), (Size{kWidth, kHeight}));
    }
  }
}

struct ChildRun {
  bool passed = false;
  int64_t peak_bytes = 0;
};

// Runs `work` in a child process of its own, so that its peak memory is its own.
ChildRun RunInChild(const std::function<bool()>& work) {
  const pid_t child = fork();
  if (child == 0) _exit(work() ? 0 : 1);
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return {};
  constexpr int64_t kKilobyte = 1024;
  return {WIFEXITED(status) && WEXITSTATUS(status) == 0, usage.ru_maxrss * kKilobyte};
}

TEST_F(Photo, AVastPictureCostsNoMoreThanWhatItIsUsedFor) {
  constexpr int64_t kMostBytes = int64_t{200} << 20;
  // 16384 x 12288, the most that a picture may have, in a file of about 1.2 MB; blue at the top
  // left, red elsewhere.
  const std::string vast = FfmpegFixture(
      ".jpg",
      "-f lavfi -i color=c=blue:s=8192x6144:r=1,pad=16384:12288:0:0:red,format=yuvj420p "
      "-frames:v 1 -q:v 2");
  const TempDir folder;
  const std::string texture_filter = WriteFile(
      folder / "texture/filter.json",
      R"({"fragShader": "filter.frag", "textureParams": [{"paramName": "vast", "source": "vast.jpg"}]})");
  WriteFile(folder / "texture/filter.frag",
            "varying vec2 textureCoordinate;\n"
            "uniform sampler2D inputImageTexture, vast;\n"
            "void main() { gl_FragColor = texture2D(vast, textureCoordinate); }\n");
  WriteFile(folder / "texture/vast.jpg", ReadFile(vast));
  // A table of that size is no table: it is refused, and samples as a missing one does.
  const std::string table_filter = WriteFile(
      folder / "table/look.frag",
      "varying vec2 textureCoordinate;\n"
      "uniform sampler2D iChannel[2];\n"
      "void main() { gl_FragColor = texture2D(iChannel[1], textureCoordinate) + vec4(0, 1, 0, 1); }\n");
  WriteFile(folder / "table/Lut.png", ReadFile(vast));

  const std::pair<std::string, const char*> filters[] = {{texture_filter, "BRRR"},
                                                         {table_filter, "GGGG"}};
  for (const auto& [filter, corners] : filters) {
    SCOPED_TRACE(filter);
    const ChildRun run = RunInChild([&] {
      Project project(640, 360);
      project.AddScene(PlainPicture(kWhite), 0, kSecond);
      return qvVEAddFilter(project, filter.c_str(), 0, kSecond) != nullptr &&
             Corners(project.Snapshot(kFrame)) == corners;
    });
    EXPECT_TRUE(run.passed);
    EXPECT_LT(run.peak_bytes, kMostBytes);
  }
  const ChildRun clip_look = RunInChild([&] {
    Project project;
    const Shot shot = project.AddScene(PlainPicture(kWhite), 0, kSecond);
    return static_cast<bool>(
        FailsWith(qvVESetMediaLookupFilter(shot.clip, vast.c_str()), TAVREL_ERROR_BAD_ARGUMENT));
  });
  EXPECT_TRUE(clip_look.passed);
  EXPECT_LT(clip_look.peak_bytes, kMostBytes);
  const ChildRun clip = RunInChild([&] {
    Project project(640, 360);
    project.AddScene(vast, 0, kSecond);
    return Corners(project.Snapshot(kFrame)) == "BRRR";
  });
  EXPECT_TRUE(clip.passed);
  EXPECT_LT(clip.peak_bytes, kMostBytes);
}

TEST_F(Photo, IsCachedNoLargerThanItIs) {
  const std::string photo = ImageFixture(Quadrants(1500, 1500), ".jpg");
  const Media media = Open(photo);
  const ImageCacheEntry* cached = qvVEImageCacheSearch(photo.c_str());
  ASSERT_TRUE(cached);
  EXPECT_EQ((Size{cached->width, cached->height}), (Size{1500, 1500}));
  EXPECT_EQ(cached->size, 1500 * 1500 * 4);
  EXPECT_EQ(Corners(Still(media)), "RGBY");
}

TEST_F(Photo, ACutOffPhotoIsRefusedLikeAnyCutOffPicture) {
  const TempDir folder;
  const Image still = Quadrants(640, 480);
  for (const char* extension : {".jpg", ".png", ".bmp"}) {
    SCOPED_TRACE(extension);
    const std::string bytes = ReadFile(ImageFixture(still, extension));
    const std::string cut =
        WriteFile(folder / ("cut" + std::string(extension)), bytes.substr(0, bytes.size() / 2));
    EXPECT_EQ(qvVEGetMediaInfo(cut.c_str(), nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(qvVEGetMediaInfoLite(cut.c_str(), nullptr, nullptr, nullptr), 0);
    EXPECT_FALSE(Open(cut));
    EXPECT_FALSE(qvVESceneCreateMedia(cut.c_str()));
    EXPECT_EQ(LastErrorKind(), TAVREL_ERROR_BAD_ARGUMENT);
  }
}

TEST_F(Photo, AGifIsDrawnWithSquarePixelsWhateverItsHeaderSays) {
  std::string gif = ReadFile(ImageFixture(Quadrants(64, 48), ".gif"));
  constexpr size_t kAspectByte = 12;
  gif[kAspectByte] = 1;  // Pixels a quarter as wide as they are high.
  const TempDir folder;
  const std::string path = WriteFile(folder / "narrow.gif", gif);
  ASSERT_EQ(Probe(path, "stream=sample_aspect_ratio"), "1:4");

  VEVideoInfo video{};
  ASSERT_EQ(qvVEGetMediaInfo(path.c_str(), nullptr, nullptr, &video), 1);
  EXPECT_EQ(video.display_aspect, 0);
  Project project;
  project.AddScene(path);
  // Fitted into the frame, 4:3 in 16:9.
  EXPECT_TRUE(Near(BoundsOf(project.Snapshot(kSecond)), {0.125, 0, 0.875, 1}));
}

TEST_F(Photo, AnAnimatedPngPlaysLikeAnAnimatedGif) {
  const std::string path =
      NumberedVideo({.frames = 10, .fps = 10, .extension = ".png", .options = "-f apng"});
  int64_t duration = 0;
  ASSERT_EQ(qvVEGetMediaInfoLite(path.c_str(), &duration, nullptr, nullptr), 1);
  EXPECT_NEAR(duration, kSecond, kFrame);

  const Media media = Open(path);
  EXPECT_NEAR(MediaGetDuration(media.get()), kSecond, kFrame);
  EXPECT_EQ(ReadNumber(Still(media, 700'000)), 7);

  Project project;
  project.AddScene(path, 0, kSecond);
  EXPECT_EQ(project.NumbersAt({0, 5, 10, 20}), (std::vector<int>{0, 2, 4, 8}));
}

}  // namespace
}  // namespace tavrel::test
