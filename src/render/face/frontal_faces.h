#pragma once

#include <string_view>

namespace tavrel {

/// The filters of dlib's frontal face detector, as dlib serialises them. The definition is written
/// at build time by tools/embed_frontal_faces.cc.
std::string_view SerializedFrontalFaces();

}  // namespace tavrel
