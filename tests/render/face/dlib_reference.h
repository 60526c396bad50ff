#pragma once

#include <functional>
#include <vector>

#include "render/face/dlib_face.h"

namespace tavrel::test {

using PredictLandmarks = std::function<std::vector<Point>(const RgbImage&, const FaceBox&)>;

/// dlib's own predictor, read by dlib from the model that the build converts.
PredictLandmarks LoadReferencePredictor();

}  // namespace tavrel::test
