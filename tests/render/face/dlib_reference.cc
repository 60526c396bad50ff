/*
 * Wraps dlib's shape predictor as a plain function from a picture and a face box to landmark
 * points, so that another predictor can be compared with it.
 */
#include "render/face/dlib_reference.h"

#include <dlib/array2d.h>
#include <dlib/image_processing/shape_predictor.h>

namespace tavrel::test {

PredictLandmarks LoadReferencePredictor() {
  const auto predictor = std::make_shared<dlib::shape_predictor>();
  dlib::deserialize(DLIB_FACE_MODEL) >> *predictor;

  // Holding the model by shared pointer lets copies of the std::function share it, and it lives as
  // long as the last copy.
  return [predictor](const RgbImage& image, const FaceBox& box) {
    dlib::array2d<dlib::rgb_pixel> copy(image.size.height, image.size.width);
    std::ranges::transform(image.pixels, copy.begin(), [](RgbPixel pixel) {
      return dlib::rgb_pixel(pixel.red, pixel.green, pixel.blue);
    });
    const auto face = (*predictor)(copy, {box.left, box.top, box.right, box.bottom});
    std::vector<Point> points(face.num_parts());
    for (size_t i = 0; i < points.size(); ++i) {
      const dlib::vector<float, 2> part = face.part(i);
      points[i] = {part.x(), part.y()};
    }
    return points;
  };
}

}  // namespace tavrel::test
