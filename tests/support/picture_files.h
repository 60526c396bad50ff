#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Picture files of the kinds that the ffmpeg command does not write, or not at every size.

namespace tavrel::test {

/// Fills `row`, as wide as the picture, with the indices of the palette's entries in row `y`, from
/// the top.
using IndicesOf = std::function<void(int y, std::vector<uint8_t>& row)>;

struct RunLengthBmpShape {
  int width = 0;
  int height = 0;
  int bits = 8;                   ///< 8 or 4 bits an index.
  std::vector<uint32_t> colours;  ///< 0xRRGGBB, one an entry.
  bool top_down = false;          ///< Rows from the top, as a negative height says.
};

/// The bytes of a BMP whose indices are stored as runs: runs of one index, stretches of three or
/// more unlike indices as they are, index 0 at the end of a row left out by its end-of-line code,
/// a row of 0 passed over by a move down, and the rows of 0 that end the picture left out by its
/// end-of-picture code.
std::string RunLengthBmp(const RunLengthBmpShape& shape, const IndicesOf& indices);

/// Packed B,G,R,A.
using PixelAt = std::function<void(int x, int y, uint8_t* pixel)>;

struct MaskedBmpShape {
  int width = 0;
  int height = 0;
  int bits = 16;                ///< 16 or 32.
  std::vector<uint32_t> masks;  ///< R, G, B and, with a header of 56 bytes or more, A.
  uint32_t header_bytes = 124;  ///< 40, 56, 108 or 124.
  bool top_down = false;
};

/// The bytes of a BMP of 16 or 32 bits a pixel whose channels the masks place, each channel cut
/// to its mask's width.
std::string MaskedBmp(const MaskedBmpShape& shape, const PixelAt& pixel);

struct TiffShape {
  int width = 0;
  int height = 0;
  uint16_t photometric = 1;  ///< A TIFF photometric interpretation.
  int bits = 8;
  int samples = 1;
  std::vector<uint16_t> extra;    ///< The kinds of the samples beyond the colours.
  std::vector<uint16_t> colours;  ///< A palette's R levels, then its G, then its B.
  uint16_t compression = 5;       ///< LZW.
  int rows_per_strip = 0;         ///< 0: the whole picture is one strip.
  bool planes = false;            ///< Each sample in a plane of its own, one after another.
};

/// Writes a TIFF through libtiff, a scanline at a time: `row` fills each, as stored, from the top,
/// for plane 0 or, with planes, for each plane in turn.
void WriteTiff(const std::string& path, const TiffShape& shape,
               const std::function<void(int y, int plane, uint8_t* scanline)>& row);

}  // namespace tavrel::test
