/*
 * Checks how clip rectangles are mapped back through rotation and scaling, and how a centred crop
 * for an aspect ratio is chosen.
 */
#include "media/geometry.h"

#include <gtest/gtest.h>

namespace tavrel::test {
namespace {

TEST(Geometry, ARectangleIsTracedBackThroughATurnAndAScale) {
  const Rect top_left{0, 0, 10, 20};
  // The size is that of the turned picture; before the turn it was 200 by 100, and this corner was
  // its bottom left.
  EXPECT_EQ(RotateClipRect({100, 200}, 90, top_left), (Rect{0, 90, 20, 100}));
  EXPECT_EQ(RotateClipRect({100, 200}, 180, top_left), (Rect{90, 180, 100, 200}));
  EXPECT_EQ(RotateClipRect({100, 200}, 270, top_left), (Rect{180, 0, 200, 10}));
  EXPECT_EQ(RotateClipRect({100, 200}, 90, {}), Rect{});
  EXPECT_EQ(ScaleClipRect({4031, 3023}, {1920, 1439}, WholeOf({4031, 3023})),
            WholeOf({1920, 1439}));
}

TEST(Geometry, TheAspectCropIsCentredAndNeverEmpty) {
  // 1080 * 4 / 3 = 1440 columns stay, so (1920 - 1440) / 2 = 240 go on each side.
  EXPECT_EQ(GetAspectCropRect({1920, 1080}, {4, 3}), (Rect{240, 0, 1680, 1080}));
  EXPECT_EQ(GetAspectCropRect({1080, 1920}, {1, 1}), (Rect{0, 420, 1080, 1500}));
  // A ratio this close to the picture's own leaves it whole.
  EXPECT_EQ(GetAspectCropRect({1000, 1000}, {1002, 1000}), WholeOf({1000, 1000}));
  EXPECT_EQ(GetAspectCropRect({104, 100}, {1, 1}), WholeOf({104, 100}));
  EXPECT_GT(GetAspectCropRect({100, 2}, {1, 100}).Width(), 0);
}

}  // namespace
}  // namespace tavrel::test
