#pragma once

#include "engine/frame/filter_item.h"
#include "render/compose/canvas.h"

// The effects that need a pass of their own. Each changes `picture`, which stands for `extent`
// pixels of the frame whatever its own size. Lengths are counted in those, so that an effect looks
// the same in a small preview as in the export.

namespace tavrel {

/// A blur is so wide that its picture may be this many times smaller than its extent.
inline constexpr float kBlurReduction = 6;

void ApplyBlur(Painter& painter, Canvas& picture, Point extent);
void ApplyChromaKey(Painter& painter, Canvas& picture, Point extent, const ChromaKeyParam& key);
void ApplyBeauty(Painter& painter, Canvas& picture, Point extent, const BeautyParam& beauty);

/// `region` is in fractions of the picture.
void ApplyMosaic(Painter& painter, Canvas& picture, Point extent, const Rect& region);
void ApplyDeLogo(Painter& painter, Canvas& picture, const Rect& region);

/// Lays what `shader` makes of the two pictures over `canvas`.
void DrawHostShader(HostShader& shader, Canvas& canvas, const Texture& from, const Texture& to,
                    EffectClock clock);

/// A filter or an animation.
void ApplyHostShader(Painter& painter, Canvas& picture, HostShaderKind kind,
                     const std::string& path, EffectClock clock);

/// Replaces the picture by what the current program makes of it.
void RunPass(Canvas& picture, bool keeps_alpha = true);

/// From fractions of a picture, with y running downward, to the coordinates of a canvas's texture.
constexpr Point ToTextureCoordinates(Point at) { return {at.x, 1 - at.y}; }

}  // namespace tavrel
