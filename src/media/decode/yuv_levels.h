#pragma once

#include <cstdint>
#include <vector>

#include "platform/ffmpeg.h"

namespace tavrel {

/// Takes planar 4:2:0 YUV of 8 to 16 bits, in either range, to 8-bit limited range of the same size
/// and colour matrix, each sample rounded to its nearest level: a deeper sample loses its low bits
/// with rounding, and a full-range one is scaled by its own range.
class YuvLevels {
 public:
  /// Whether the frame is of such a format, in the machine's byte order.
  static bool Takes(const AVFrame& frame);

  /// `to` is planar 4:2:0 of 8 bits, of the size of `from`, which Takes.
  void Convert(const AVFrame& from, AVFrame& to);

 private:
  // The level of every sample value of luma and of chroma, for this depth and range.
  int bits_ = 0;
  bool full_range_ = false;
  std::vector<uint8_t> luma_;
  std::vector<uint8_t> chroma_;
};

}  // namespace tavrel
