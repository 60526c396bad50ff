#pragma once

#include "api/model/clip.h"

namespace tavrel {

/// The look of a clip that is in a scene, as the renderer takes it.
FilterItemList qvVEMediaBuildFilter(const VEMedia& clip);

/// The look of a clip's blurred copy.
inline FilterItemList qvVEMediaBuildMaskFilter() { return {{VFT_ID_MASK}}; }

}  // namespace tavrel
