#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "media/geometry.h"
#include "render/face/face_model.h"

// The two things that the tracker takes from dlib. Its headers are slow to compile and its code is
// of no use unless optimised, so they stay behind this header, in one source file.

namespace tavrel {

struct RgbPixel {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
};

/// Packed rows.
struct RgbImage {
  Size size;
  std::vector<RgbPixel> pixels;
};

/// A face's first and last columns and rows. It may reach beyond the picture.
struct FaceBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

class FrontalFaceFinder {
 public:
  FrontalFaceFinder();
  ~FrontalFaceFinder();

  /// The faces of about 80 pixels and more, the likeliest first.
  std::vector<FaceBox> Find(const RgbImage& image);

 private:
  struct Dlib;
  std::unique_ptr<Dlib> dlib_;
};

class ShapePredictor {
 public:
  /// Empty: it places no landmarks.
  ShapePredictor();
  ~ShapePredictor();

  /// Takes a model from ParseFaceModel.
  void Fill(FaceModel model);

  /// The landmarks of the face in `box`, in pixels.
  std::vector<Point> Predict(const RgbImage& image, const FaceBox& box) const;

 private:
  struct Dlib;
  std::unique_ptr<Dlib> dlib_;
};

}  // namespace tavrel
