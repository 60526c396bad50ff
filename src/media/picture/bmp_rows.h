#pragma once

#include <optional>
#include <string>

#include "platform/ffmpeg.h"

namespace tavrel {

/// Whether DecodeBmpRows reads the file, from its header alone.
bool IsBmpReadInRows(const std::string& path);

/// The picture of a BMP file, read from the file a row at a time and shrunk by `factor` (see
/// DecodeShrunk). Nothing for a BMP that holds a JPEG or a PNG, or has a header of a kind that is
/// not read here.
std::optional<FramePtr> DecodeBmpRows(const std::string& path, int factor);

}  // namespace tavrel
