#pragma once

#include "engine/effect/filter_ctx.h"

// The pictures that an entry loads or makes, and keeps in its cache.

namespace tavrel {

/// The source's picture after the entry's colour effects. They work on a B,G,R,A copy, which is
/// made once for a still picture.
int ColoredPicture(FilterEntry& entry, const SourcePicture& source, KeyedPicture& colored);

/// Puts the entry's mask, or else its grey picture, into `cache.overlay`. It is loaded only once.
int LoadOverlayPicture(FilterCtx& filter, FilterEntry& entry);

/// Replaces a B,G,R,A picture by a copy that the entry's mask, stretched over it, makes
/// transparent.
int ApplyMask(FilterCtx& filter, FilterEntry& entry, PictureRef& picture);

}  // namespace tavrel
