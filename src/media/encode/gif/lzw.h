#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tavrel {

/// Appends GIF image data for 8-bit palette indices, of which there is at least one: the minimum
/// code size, the LZW codes in sub-blocks, and the block terminator.
void AppendLzwData(std::span<const uint8_t> indices, std::vector<uint8_t>& out);

}  // namespace tavrel
