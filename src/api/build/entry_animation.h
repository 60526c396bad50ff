#pragma once

#include "engine/effect/effect_params.h"
#include "media/geometry.h"

namespace tavrel {

/// The parameters that bring a picture in by a TavrelEntryAnimation. `rest` is how it stays
/// afterwards, with explicit rectangles.
EffectParams EntryParams(int kind, const EffectParams& rest, Size frame);

/// The parameters of the mirrored copy that TAVREL_ENTRY_MIRROR slides out of the way.
EffectParams MirrorParams(const EffectParams& rest);

/// `rest` as it goes on after an entry of `entry_time`: with what is left of its fade-in.
EffectParams AfterEntry(EffectParams rest, int64_t entry_time);

}  // namespace tavrel
