#pragma once

#include <optional>

#include "render/compose/sprite.h"

namespace tavrel {

/// The layer's whole picture as it is stored, with the face slimmed and its eyes enlarged. Nothing
/// when the layer asks for neither or shows no face.
std::optional<Canvas> ReshapeFace(Painter& painter, const FrameLayer& layer, const Source& source);

}  // namespace tavrel
