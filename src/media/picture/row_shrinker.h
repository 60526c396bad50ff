#pragma once

#include <cstdint>
#include <vector>

#include "media/geometry.h"
#include "platform/ffmpeg.h"

namespace tavrel {

/// How the fourth byte of a pixel is to be read.
enum class AlphaOf { None, Straight, Premultiplied };

/// How the rows of a picture come to a RowShrinker.
enum class RowOrder {
  Sequential,  ///< Each row whole, from the top down or from the bottom up.
  Scattered,   ///< In any order, and each in parts: the passes of an interlaced picture.
};

/// Sums each block of `factor` x `factor` pixels as its pixels arrive, and writes the block's mean
/// once its last pixel has come: each pixel of the result the mean of the block that it covers
/// (fewer pixels at the right and bottom edges), its colour weighted by its alpha. Sequential rows
/// need the sums of one row of blocks, scattered ones those of every block. The result is B,G,R,A
/// with straight alpha, or B,G,R and a fourth byte of 255 without.
class RowShrinker {
 public:
  /// A block's sums are 32 bits wide: weighted by its alpha, a pixel adds up to 255 x 255 to them.
  static constexpr int kMostFactor = 256;

  /// `factor` is at most kMostFactor. Throws std::bad_alloc when the result or the sums cannot be
  /// allocated.
  RowShrinker(Size source, int factor, AlphaOf alpha, RowOrder order = RowOrder::Sequential);

  /// The next row from the top, B,G,R,A of the source's width.
  void Add(const uint8_t* row) { Add(next_row_++, row); }

  /// Pixels of row `y`, B,G,R,A each, that lie at x = `first`, `first` + `step` and so on to the
  /// row's end. Each pixel is to come once; sequential rows come each in one call.
  void Add(int y, const uint8_t* pixels, int first = 0, int step = 1);

  /// Null unless every pixel has come.
  FramePtr Finish();

 private:
  int Cells(int side) const { return (side + factor_ - 1) / factor_; }
  int RowsOf(int block_row) const;
  uint32_t* SumsOf(int block_row);
  void WriteBlocks(int block_row);

  Size source_;
  int factor_;
  AlphaOf alpha_;
  FramePtr frame_;
  int kept_rows_ = 1;  ///< Rows of blocks whose sums are kept.
  std::vector<uint32_t> sums_;
  std::vector<int64_t> arrived_;  ///< Pixels come, by row of blocks.
  int written_ = 0;
  int next_row_ = 0;
};

}  // namespace tavrel
