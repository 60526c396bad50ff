/*
 * Lays overlays, stickers, captions, filters and mosaics over plain scenes and reads the result
 * back from snapshots and exports. Flat colours let Corners describe a frame in four letters, in
 * the order top left, top right, bottom left, bottom right. Numbered animations show which of
 * their frames is drawn, with -1 where no number is found. Times are half open: a layer shows from
 * its start up to, but not including, its end.
 */
#include "api/project_support.h"
#include "support/host_folder.h"

namespace tavrel::test {
namespace {

using testing::ElementsAre;

// Where AddSticker puts its stickers. They are given 0 for the right and bottom edges, which
// stands for the edge of the frame, hence the 1s here.
constexpr Region kPlace{0.25, 0.5, 1, 1};
// The bounds of a difference between two equal pictures.
constexpr Region kNowhere{0, 0, 0, 0};

TavrelScene* AddSticker(Project& project, const std::string& path) {
  return qvVEAddSticker(project, path.c_str(), 10 * kFrame, 40 * kFrame, 0.25, 0.5, 0, 0);
}

TEST(Overlays, APictureFillsTheFrameWithItsOwnAlpha) {
  // Only the middle band of it fits.
  Image tall(108, 192, kBlue);
  // Scaled to the width of a 16:9 frame, this 9:16 picture shows 81/256 of its height, from about
  // 0.34 to 0.66. Both fills, from 0.3 to 0.7, cover that band, so blue in a corner would mean
  // another fit.
  tall.Fill({0, 0.3, 0.5, 0.7}, kGreen);
  tall.Fill({0.5, 0.3, 1, 0.7}, {0, 0, 0, 0});
  Project project;
  project.AddScene(PlainPicture(kRed));
  EXPECT_TRUE(qvVEAddOverlay(project, ImageFixture(tall).c_str(), kSecond, 2 * kSecond));
  EXPECT_EQ(Corners(project.Snapshot(kSecond - kFrame)), "RRRR");
  EXPECT_EQ(Corners(project.Snapshot(kSecond)), "GRGR");
}

TEST(Overlays, AnMp4IsScreenedOverThePictureAndRepeats) {
  Project project;
  project.AddScene(PlainPicture({128, 0, 0}));
  EXPECT_TRUE(qvVEAddOverlay(project, NumberedVideo({.frames = 7}).c_str(), 0, kSecond));
  const Image frame = project.Snapshot(10 * kFrame);
  // Screening gives 255 - (255 - a) * (255 - b) / 255 in each channel. Green over {128, 0, 0}
  // keeps the red, where plain drawing would lose it, and black changes nothing.
  EXPECT_TRUE(Near(frame.AtFraction(0.8, 0.2), {128, 255, 0}));
  EXPECT_TRUE(Near(frame.AtFraction(0.9, 0.5), {128, 0, 0}));

  project.AddPip(PlainPicture(kBlack), {});
  // With 7 frames, 10 and 24 both fall on number 3, and 25 is the end of the overlay. The opaque
  // black picture was added later, yet the numbers stay visible above it.
  EXPECT_THAT(project.NumbersAt({3, 10, 24, 25}), ElementsAre(3, 3, 3, -1));
}

TEST(Overlays, StickersMoveAndRepeatInTheirRectangle) {
  const std::string stickers[] = {NumberedVideo({.frames = 7, .extension = ".gif", .options = ""}),
                                  NumberedWebp(7, 40), NumberedVideo({.frames = 7}),
                                  NumberedVideo({.frames = 7, .extension = ".mkv"})};
  Project project;
  project.AddScene(PlainPicture(kBlack));
  for (const std::string& path : stickers) {
    SCOPED_TRACE(path);
    TavrelScene* sticker = AddSticker(project, path);
    const std::vector<Image> frames = DecodeFrames(project.Export());
    for (int frame = 0; frame < 50; ++frame) {
      // The animation counts from the sticker's own start: frame 12 shows number 2, and frame 39
      // shows 29 % 7 = 1.
      const int expected = frame >= 10 && frame < 40 ? (frame - 10) % 7 : -1;
      EXPECT_EQ(ReadNumber(frames.at(frame), kPlace), expected) << frame;
    }
    Ok(qvVEUpdateStickerShowRect(sticker, 0, 0.1F, 0.5F, 0.6F));
    Ok(qvVEUpdateSceneTimeline(sticker, 0, 2 * kSecond));
    EXPECT_TRUE(Near(BoundsOf(project.Snapshot()), {0, 0.1, 0.5, 0.6}));
    // The sticker now starts at 0, so frame 48 shows 48 % 7 = 6.
    EXPECT_THAT(project.NumbersAt({2, 48}, {0, 0.1, 0.5, 0.6}), ElementsAre(2, 6));
    Ok(qvVEClearSticker(project));
  }
}

TEST(Overlays, AStickerIsMovedByTheRulesThatPlacedIt) {
  Project project;
  project.AddScene(PlainPicture(kBlack));
  TavrelScene* sticker =
      qvVEAddSticker(project, QuadrantsPicture().c_str(), 0, kSecond, 0.5, 0, 0, 0.5F);
  EXPECT_TRUE(Near(BoundsOf(project.Snapshot()), {0.5, 0, 1, 0.5}));
  // The 0 at the end again means the frame's bottom edge, just as the 0 for the right edge did
  // when the sticker was added.
  Ok(qvVEUpdateStickerShowRect(sticker, 0, 0.5F, 0.5F, 0));
  const Image moved = project.Snapshot();
  EXPECT_TRUE(Near(BoundsOf(moved), {0, 0.5, 0.5, 1}));
  EXPECT_EQ(Corners(moved, {0, 0.5, 0.5, 1}), "RGBY");
}

TEST(Overlays, AnimatedStickersKeepTheirTransparency) {
  Image cut_out(64, 64, {0, 0, 0, 0});
  cut_out.Fill({0, 0, 0.5, 1}, kRed);
  const std::string input = "-loop 1 -t 0.4 -i " + Quote(ImageFixture(cut_out));
  const std::string stickers[] = {
      FfmpegFixture(".gif", input + " -vf 'split[a][b];[a]palettegen[p];[b][p]paletteuse'"),
      FfmpegFixture(".webp", input + " -vf hue=b=-t -c:v libwebp_anim -lossless 1")};
  Project project;
  project.AddScene(PlainPicture(kBlue));
  for (const std::string& path : stickers) {
    TavrelScene* sticker = AddSticker(project, path);
    // Frame 13 is the sticker's fourth. Its left half is red, and the blue scene shows through the
    // right.
    EXPECT_EQ(Corners(project.Snapshot(13 * kFrame), kPlace), "RBRB") << path;
    Ok(qvVEDeleteScene(sticker));
  }
}

TEST(Overlays, ClearingOneKindLeavesEveryOtherScene) {
  Project project;
  project.AddScene(PlainPicture(kRed));
  const std::string green = StillVideo({kWidth, kHeight, kGreen});
  EXPECT_TRUE(qvVEAddOverlay(project, green.c_str(), 0, kSecond));
  EXPECT_TRUE(
      qvVEAddStickerScene(project, PlainPicture(kBlue).c_str(), 0, kSecond, 0, 0, 0.5, 0.5));
  project.AddCaption(PlainPicture(kWhite), {0.5, 0.5, 1, 1});
  // The green overlay is screened over red, which makes yellow; the sticker and the caption cover
  // it in their corners.
  EXPECT_EQ(Corners(project.Snapshot()), "BYYW");
  Ok(qvVEClearOverlay(project));
  EXPECT_EQ(Corners(project.Snapshot()), "BRRW");
  Ok(qvVEClearSticker(project));
  EXPECT_EQ(Corners(project.Snapshot()), "RRRW");
  Ok(qvVEClearScenes(project));
  EXPECT_EQ(Corners(project.Snapshot()), "KKKW");
}

TEST(Filters, AShaderFiltersAllBelowItForItsTime) {
  const std::string mirror = ShaderDefinition(R"(
      gl_FragColor = texture2D(inputImageTexture, vec2(1.0 - uv.x, uv.y));
      if (abs(uv.x - 0.5) < 0.1) gl_FragColor = vec4(vec3(progress), 1.0);)");
  Project project;
  project.AddScene(QuadrantsPicture());
  TavrelScene* filter = qvVEAddFilter(project, mirror.c_str(), 10 * kFrame, 20 * kFrame);
  const auto corners = [&](int frame) { return Corners(project.Snapshot(frame * kFrame)); };
  // Frame 9 is before the filter and frame 20 is its end, so only frame 10 is mirrored.
  EXPECT_EQ(corners(9) + corners(10) + corners(20), "RGBYGRYBRGBY");
  EXPECT_NEAR(project.Snapshot(15 * kFrame).AtFraction(0.5, 0.5).g, 128, 3);

  Ok(qvVEUpdateSceneTimeline(filter, 10 * kFrame, 50 * kFrame));
  // Progress follows the new end: (40 - 10) / (50 - 10) = 0.75, or 191 of 255. Before, frame 15
  // was halfway from 10 to 20, or 128.
  EXPECT_NEAR(project.Snapshot(40 * kFrame).AtFraction(0.5, 0.5).g, 191, 3);
}

TEST(Filters, OnlyAListedIdChangesThePicture) {
  const HostFolder host;
  std::string list = "[Data]\n";
  // Every id from 1 to 13 names the same inverting filter, so the checks below tell which ids are
  // looked up here at all: 12 and 13.
  for (int id = 1; id <= 13; ++id) list += std::to_string(id) + "=negative\n";
  WriteFile(host / "data/filter/setting.ini", list);
  WriteFile(host / "data/filter/negative/negative.frag", R"(
      varying vec2 textureCoordinate;
      uniform sampler2D inputImageTexture;
      void main() {
        gl_FragColor = vec4(1.0 - texture2D(inputImageTexture, textureCoordinate).rgb, 1.0);
      })");
  host.Run([] {
    Project project;
    project.AddScene(ImageFixture(Chequers()));
    const Image plain = project.Snapshot();
    for (const int id :
         {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 255, 256, 257, 262}) {
      TavrelScene* filter = qvVESetFilter(project, id, 0, kSecond);
      EXPECT_EQ(MeanDifference(project.Snapshot(), plain), id == 12 || id == 13 ? 255 : 0) << id;
      Ok(qvVEDeleteScene(filter));
    }
  });
}

TEST(Filters, AMosaicCoversExactlyItsRectangle) {
  Project project;
  project.AddScene(ImageFixture(Chequers()));
  const Image plain = project.Snapshot();
  EXPECT_TRUE(qvVEAddMosaic(project, 0.25, 0.5, 0.625, 0.75, kSecond, 2 * kSecond));
  // A rectangle without any area is refused.
  EXPECT_FALSE(qvVEAddMosaic(project, 0, 0, 0, 0, 0, kSecond));
  EXPECT_TRUE(Near(BoundsOf(Difference(project.Snapshot(), plain)), kNowhere));
  EXPECT_TRUE(Near(BoundsOf(Difference(project.Snapshot(kSecond), plain)), {0.25, 0.5, 0.625, 0.75},
                   0.001));
}

}  // namespace
}  // namespace tavrel::test
