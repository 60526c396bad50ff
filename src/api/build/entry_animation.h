#pragma once

#include "engine/effect/effect_params.h"
#include "media/geometry.h"

namespace tavrel {

/// The parameters that bring a picture in by a TavrelEntryAnimation. `rest` is how it stays
/// afterwards, with explicit rectangles.
EffectParams EntryParams(int kind, const EffectParams& rest, int flip, Size frame_size);

/// The parameters of the mirrored copy that TAVREL_ENTRY_MIRROR slides out of the way.
EffectParams MirrorParams(EffectParams rest);

/// `rest` with only that part of its fades which falls into the entry, or after it.
EffectParams DuringEntry(EffectParams rest, int64_t time_after);
EffectParams AfterEntry(EffectParams rest, int64_t entry_time);

}  // namespace tavrel
