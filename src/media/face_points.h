#pragma once

#include <array>

#include "media/geometry.h"

namespace tavrel {

/// The landmarks of one face, in the usual 68-point order: 0-16 the jaw, 17-26 the brows, 27-35 the
/// nose, 36-47 the eyes and 48-67 the mouth.
inline constexpr int kFacePointCount = 68;
using FacePoint = Point;
using FacePoints = std::array<FacePoint, kFacePointCount>;

}  // namespace tavrel
