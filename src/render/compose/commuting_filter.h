#pragma once

#include <string>

#include "render/compose/painter.h"

namespace tavrel {

/// Whether the whole-picture filter `path` gives, over a blend of two pictures by any weights, the
/// blend of what it gives over each: true of a vignette or a change of colour by a factor, false of
/// a blur, a curve or a clamp. Such a filter can be drawn into the pictures that a wipe or a fade
/// blends rather than over the blend, and then it is kept with them. It is measured once for each
/// size, over pictures of noise, with the rounding of two more 8-bit steps allowed.
bool CommutesWithBlends(Painter& painter, const std::string& path, Size size);

/// Whether the filter `filter` over the transition `transition` can be drawn in the transition's
/// own pass (HostShader::UseWithFilter), to the same bytes as in a pass of its own after it. It is
/// measured once for each size, over pictures of noise.
bool DrawsAlikeInOnePass(Painter& painter, const std::string& transition, const std::string& filter,
                         Size size);

}  // namespace tavrel
