#pragma once

#include <cstdint>
#include <vector>

#include "media/geometry.h"
#include "platform/ffmpeg.h"

namespace tavrel {

/// How the fourth byte of a pixel is to be read.
enum class AlphaOf { None, Straight, Premultiplied };

/// Sums each block of `factor` x `factor` pixels as its rows arrive, and writes the block's mean
/// once its last row has come: each pixel of the result the mean of the block that it covers (fewer
/// pixels at the right and bottom edges), its colour weighted by its alpha. Only one row of sums is
/// kept. The result is B,G,R,A with straight alpha, or B,G,R and a fourth byte of 255 without.
class RowShrinker {
 public:
  /// Throws std::bad_alloc when the result cannot be allocated.
  RowShrinker(Size source, int factor, AlphaOf alpha);

  /// One row of B,G,R,A of the source's width; the rows come from the top down.
  void Add(const uint8_t* row);

  /// Null unless every row has come.
  FramePtr Finish();

 private:
  int Cells(int side) const { return (side + factor_ - 1) / factor_; }
  void WriteBlocks();

  Size source_;
  int factor_;
  AlphaOf alpha_;
  FramePtr frame_;
  std::vector<uint64_t> sums_;
  int rows_ = 0;
};

}  // namespace tavrel
