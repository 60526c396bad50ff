#pragma once

#include <string>

#include "support/image.h"

namespace tavrel::test {

inline constexpr int kPortraitWidth = 512;
inline constexpr int kPortraitHeight = 600;

/// A public-domain JPEG photograph of one face, seen from the front.
std::string PortraitPath();

/// The photograph, scaled to a size.
Image Portrait(int width = kPortraitWidth, int height = kPortraitHeight);

}  // namespace tavrel::test
