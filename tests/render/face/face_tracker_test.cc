/*
 * Checks face finding at three levels on scenes pasted together from a portrait. The converted
 * landmark model is held against dlib's own predictor, FaceDetector is followed from picture to
 * picture, and the process-wide functions are called from two threads and in a fresh process.
 * Those functions return 1 for a face found, -1 for none or an unusable picture and 0 while no
 * detector has been started.
 */
#include "render/face/face_tracker.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <thread>

#include "media/picture/test_pictures.h"
#include "platform/folders.h"
#include "render/face/dlib_reference.h"
#include "render/face/face_detector.h"
#include "support/portrait.h"

namespace tavrel::test {
namespace {

using testing::ExitedWithCode;

constexpr int kNoseTip = 30;
// This is a fraction of the 256 by 300 portrait, so it must be scaled again when the portrait
// fills only part of a picture.
constexpr Point kPortraitNose{0.52f, 0.385f};

float Distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

RgbImage ToRgb(const Image& image) {
  RgbImage rgb{{image.width, image.height}};
  // Pixels are stored as blue, green, red and alpha, so the first three are reversed and alpha is
  // dropped.
  for (size_t i = 0; i < image.bgra.size(); i += kBytesPerPixel) {
    rgb.pixels.push_back({image.bgra[i + 2], image.bgra[i + 1], image.bgra[i]});
  }
  return rgb;
}

// Portraits whose faces are about 110 pixels wide, at these distances from the left edge.
Image Scene(std::initializer_list<int> places, int width = 640) {
  const Image portrait = Portrait(256, 300);
  Image scene(width, portrait.height);
  for (const int x : places) {
    // Nothing clips the copy, so a place plus 256 must not exceed the width: 380 + 256 = 636 fits
    // in 640.
    for (int y = 0; y < portrait.height; ++y) {
      std::copy_n(ViewOf(portrait).Row(y), portrait.width * kBytesPerPixel,
                  &scene.bgra[static_cast<size_t>(y * width + x) * kBytesPerPixel]);
    }
  }
  return scene;
}

// The predictor magnifies rounding, so that now and then a single landmark strays further, however
// finely the model is stored. So each landmark is held to 1 % in the box that the finder gives, and
// most of them in the boxes around it.
TEST(FaceDetector, TheConvertedModelAgreesWithDlibsOwn) {
  const PredictLandmarks reference = LoadReferencePredictor();
  ShapePredictor converted;
  ASSERT_TRUE(LoadFaceSmallModel(converted, FindDataFile("face_small.dat")));
  const RgbImage portrait = ToRgb(Portrait());
  const std::vector<FaceBox> found = FrontalFaceFinder().Find(portrait);
  ASSERT_EQ(found.size(), 1U);

  std::vector<float> errors;  // In widths of the face.
  // The 49 moves shift the box over a grid from -3 to 3 in both directions; move 24 is the
  // unshifted box.
  for (int move = 0; move < 49; ++move) {
    const int x = move % 7 - 3;
    const int y = move / 7 - 3;
    const FaceBox box{found[0].left + x, found[0].top + y, found[0].right + x, found[0].bottom + y};
    const std::vector<Point> points = converted.Predict(portrait, box);
    const std::vector<Point> expected = reference(portrait, box);
    ASSERT_EQ(points.size(), expected.size());
    for (size_t i = 0; i < points.size(); ++i) {
      errors.push_back(Distance(points[i], expected[i]) / static_cast<float>(box.Width()));
      if (x == 0 && y == 0) {
        EXPECT_LE(errors.back(), 0.01) << "landmark " << i;
      }
    }
  }
  std::ranges::sort(errors);
  // The list must be sorted for this: the element 85 % of the way up is the bound that 85 % of the
  // errors keep.
  EXPECT_LE(errors[errors.size() * 85 / 100], 0.01);
  EXPECT_LE(std::reduce(errors.begin(), errors.end()) / static_cast<float>(errors.size()), 0.005);
}

TEST(FaceDetector, FollowsKnownFacesAndSearchesEverywhereOnlyWhenItMust) {
  // Without a model the detector still finds boxes but places no landmarks. The calls below share
  // it, and each depends on the faces that the one before left known.
  FaceDetector detector("no model");
  const auto middles = [&](const Image& scene) {
    std::vector<float> found;
    for (const Face& face : detector.DetectBGR(ViewOf(scene))) {
      found.push_back(static_cast<float>(face.box.left + face.box.right) / 2);
    }
    EXPECT_FALSE(detector.FirstFacePoints()) << "there is no model to place them";
    return found;
  };
  // The middle of the face lies 132 pixels from the left edge of the portrait.
  const auto at = [](float place) { return testing::FloatNear(place + 132, 12); };
  using testing::UnorderedElementsAre;

  EXPECT_THAT(middles(Scene({0})), UnorderedElementsAre(at(0)));
  // The known face moved from 0 to 30 and is followed. The new one at 380 goes unseen, since no
  // full search is made while a known face is held.
  EXPECT_THAT(middles(Scene({30, 380})), UnorderedElementsAre(at(30))) << "only tracked";
  EXPECT_THAT(middles(Scene({380})), UnorderedElementsAre(at(380))) << "lost, so searched";
  EXPECT_THAT(middles(Scene({0, 380}, 641)), UnorderedElementsAre(at(0), at(380))) << "a new size";
  EXPECT_THAT(middles(Scene({20, 360}, 641)), UnorderedElementsAre(at(20), at(360)));
  // The first blank picture keeps the last size, so its known faces are lost; the others are too
  // small or too narrow to hold one.
  for (const Size size : {Size{641, 300}, {1, 1}, {3, 500}, {500, 2}, {81, 9}}) {
    EXPECT_THAT(middles(Image(size.width, size.height)), testing::IsEmpty());
  }
}

TEST(FaceTracker, GivesFractionsInEitherByteOrderToSeveralThreads) {
  StartLoadingFaceDetector();
  // A second start must do no harm.
  StartLoadingFaceDetector();
  ASSERT_TRUE(WaitForFaceDetector());

  const auto search = [](auto get_points, ConstPixelView picture, Point nose) {
    for (int round = 0; round < 4; ++round) {
      FacePoints points{};
      ASSERT_EQ(get_points(picture, points), 1);
      EXPECT_LT(Distance(points[kNoseTip], nose), 0.02);
    }
  };
  const Image wide = Scene({0}, 512);
  Image swapped = wide;
  for (size_t i = 0; i < swapped.bgra.size(); i += kBytesPerPixel) {
    std::swap(swapped.bgra[i], swapped.bgra[i + 2]);
  }
  // The view is 256 wide but keeps the stride of the 512 wide picture, so a reader that took rows
  // to be packed would see a sheared face.
  const ConstPixelView left_half{swapped.bgra.data(), {256, 300}, ViewOf(swapped).stride};
  {
    const std::jthread other(
        [&] { search(qvVEDlibFaceBuffRGBAGetPoint, left_half, kPortraitNose); });
    // The portrait fills only the left half here, so the nose lies at half the fraction: 0.26
    // instead of 0.52.
    search(qvVEDlibFaceBuffGetPoint, ViewOf(wide), {kPortraitNose.x / 2, kPortraitNose.y});
  }

  FacePoints points{};
  EXPECT_EQ(qvVEDlibFaceBuffGetPoint(ViewOf(Quadrants(192, 108)), points), -1);
  EXPECT_EQ(qvVEDlibFaceBuffGetPoint({nullptr, {4, 4}}, points), -1);
  EXPECT_EQ(qvVEDlibFaceBuffGetPoint({wide.bgra.data(), {0, 4}}, points), -1);
  // None of the failed calls may have written to the points.
  EXPECT_EQ(points, FacePoints{});
}

// The tracker is built once in a process, so these run in a fresh one.
class FaceTrackerDeathTest : public testing::Test {
  // In this style GoogleTest runs the test program again for the child instead of only forking, so
  // nothing built by earlier tests is present.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(FaceTrackerDeathTest, IsNotBuiltUntilStartedAndLetsTheHostExitMeanwhile) {
  const auto host = [] {
    FacePoints points{};
    const bool absent =
        !WaitForFaceDetector() && qvVEDlibFaceBuffGetPoint(ViewOf(Image(4, 4)), points) == 0;
    StartLoadingFaceDetector();
    return absent ? 0 : 1;
  };
  // The host exits right after the loading has begun, so the shutdown must neither hang nor crash
  // with that work still under way.
  EXPECT_EXIT(std::exit(host()), ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tavrel::test
