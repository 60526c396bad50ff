/*
 * Builds tiny model files in memory, parses them and runs the result on a picture with a single
 * bright pixel. TinyModel's defaults describe an intact file, and each test overrides fields or
 * bytes to see which files ParseFaceModel refuses and what the accepted ones predict.
 */
#include "render/face/face_model.h"

#include <gmock/gmock.h>

#include <cmath>
#include <random>

#include "render/face/dlib_face.h"
#include "support/tiny_face_model.h"

namespace tavrel::test {
namespace {

using testing::ElementsAre;

std::vector<Point> Predict(FaceModel model, size_t bright_column) {
  // With a side of 101 the box spans 0 to 100, so landmark positions read as percentages of it.
  constexpr int kSide = 101;
  RgbImage image{{kSide, kSide}, std::vector<RgbPixel>(size_t{kSide} * kSide)};
  image.pixels[size_t{25} * kSide + bright_column] = {255, 255, 255};
  ShapePredictor predictor;
  predictor.Fill(std::move(model));
  return predictor.Predict(image, {0, 0, kSide - 1, kSide - 1});
}

TEST(FaceModel, DecodesLeavesAcrossBytesAndMovesLandmarksByThem) {
  const auto model = ParseFaceModel(TinyModel().File());
  ASSERT_TRUE(model);
  // Only the column of the bright pixel differs between the two calls, so the different landmarks
  // show that the trees took other branches.
  EXPECT_THAT(Predict(*model, 25), ElementsAre(Point{25, 35}, Point{85, 50}));
  EXPECT_THAT(Predict(*model, 75), ElementsAre(Point{35, 50}, Point{75, 35}));
}

TEST(FaceModel, ATreeOfNoDepthIsOneLeaf) {
  const auto model = ParseFaceModel(TinyModel{.depth = 0, .splits = {}, .scale = 0.5f}.File());
  ASSERT_TRUE(model);
  EXPECT_THAT(model->cascades[0].leaf_values, ElementsAre(0, -1.5f, 1, 0));
}

TEST(FaceModel, RefusesDamage) {
  // Each case damages one property of the intact model. The huge counts aim at overflow: 2^63 + 1,
  // when doubled, wraps round to 2 in 64 bits.
  const std::pair<const char*, TinyModel> cases[] = {
      {"no cascades", {.cascades = 0}},
      {"countless cascades", {.cascades = UINT64_MAX}},
      {"a product that wraps", {.trees = (uint64_t{1} << 63) + 1}},
      {"a depth that wraps", {.depth = 65}},
      {"countless features", {.features = uint64_t{1} << 61}},
      {"no landmarks", {.landmarks = 0, .shape = {}}},
      {"NaN in the shape", {.shape = {0, 0, 1, NAN}}},
      {"a shape of no size", {.shape = {0, 0, 1e-30f, 0}}},
      {"an anchor out of range", {.anchors = {0, 2}}},
      {"a huge delta", {.deltas = {0, 0, 1e30f, 0}}},
      {"a feature out of range", {.splits = {{0, 2, 10}}}},
      {"a NaN threshold", {.splits = {{0, 1, NAN}}}},
      {"an infinite scale", {.scale = INFINITY}},
      {"no codes", {.codes = {}}},
      {"a code of no bits", {.codes = {{1, ""}}}},
      {"bits that are no code", {.leaves = "1110000000000000"}},
      {"too few codes", {.leaves = "10101010"}},
  };
  for (const auto& [damage, model] : cases) EXPECT_FALSE(ParseFaceModel(model.File())) << damage;

  const std::string file = TinyModel().File();
  // Each proper prefix is tried, including the empty one, so no cut may pass as a shorter model.
  for (size_t length = 0; length < file.size(); ++length) {
    EXPECT_FALSE(ParseFaceModel(file.substr(0, length))) << "cut at " << length;
  }
}

TEST(FaceModel, AMutatedModelIsRefusedOrSafeToUse) {
  std::mt19937 random(7);
  const std::string intact = TinyModel().File();
  int accepted = 0;
  for (int round = 0; round < 1500; ++round) {
    std::string file = intact;
    // One to three random bytes are overwritten, and the fixed seed repeats the same files in each
    // run.
    for (int i = 0; i <= round % 3; ++i) file[random() % file.size()] = static_cast<char>(random());
    const auto model = ParseFaceModel(file);
    if (!model) continue;
    ++accepted;
    for (const Point point : Predict(*model, 25)) {
      ASSERT_LT(std::hypot(point.x, point.y), 1e4) << "round " << round;
    }
  }
  // Enough mutated files must be accepted, or the bound on the predicted points would hardly be
  // tested.
  EXPECT_GT(accepted, 100);
}

}  // namespace
}  // namespace tavrel::test
