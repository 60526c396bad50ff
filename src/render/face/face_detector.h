#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "media/face_points.h"
#include "media/picture/picture.h"
#include "render/face/dlib_face.h"

namespace tavrel {

/// Fills the predictor from a model file. False, with the predictor untouched, when the file is
/// missing or damaged, or after `stop`.
bool LoadFaceSmallModel(ShapePredictor& predictor, const std::string& path,
                        const std::stop_token& stop = {});

struct Face {
  FaceBox box;
  std::vector<Point> points;  ///< In pixels; none without a model.
};

/// Follows faces from one frame to the next: it searches around where they were, and searches the
/// whole frame only when that finds nothing. For one thread at a time.
class FaceDetector {
 public:
  explicit FaceDetector(const std::string& model_path, const std::stop_token& stop = {});

  /// The faces in a frame, valid until the next search.
  const std::vector<Face>& DetectBGR(ConstPixelView bgra);
  const std::vector<Face>& DetectRGB(ConstPixelView rgba);

  /// The landmarks of the first face of the last search, as fractions of its frame. Nothing without
  /// a face, or when the model does not give them all.
  std::optional<FacePoints> FirstFacePoints() const;

 private:
  void StoreFrame(ConstPixelView source, int red_byte, int blue_byte);
  std::optional<FaceBox> Track(const FaceBox& last);
  const std::vector<Face>& Detect();

  FrontalFaceFinder finder_;
  ShapePredictor predictor_;
  RgbImage frame_;
  std::vector<Face> faces_;
};

}  // namespace tavrel
