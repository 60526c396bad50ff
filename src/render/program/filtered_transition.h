#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavrel {

/// The prefix that a filter's own names take in a program made by FilteredTransitionText.
inline constexpr std::string_view kFilterNamePrefix = "tavrelFilter_";

/// One fragment shader that draws the transition `transition` and the filter `filter` over it, as
/// two passes through an 8-bit canvas over the black ground would. Nothing when the filter may read
/// the picture below it anywhere but at the pixel that it writes: it must read it only as
/// `texture2D(inputImageTexture, textureCoordinate)`, and declare no other name for it. A sampler
/// that nothing sets is the picture too, so each other sampler of the filter must be one of the
/// `set_samplers`. The filter's own names, its uniforms among them, take kFilterNamePrefix; the
/// transition's keep theirs. Both texts are as hosts write them, for OpenGL ES.
std::optional<std::string> FilteredTransitionText(std::string_view transition,
                                                  std::string_view filter,
                                                  std::span<const std::string> set_samplers = {});

}  // namespace tavrel
