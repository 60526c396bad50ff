/*
 * Builds BMP bytes in memory and writes TIFF files through libtiff, each from a shape and a
 * callback that supplies the picture. Both BMP makers take their leading bytes from BmpHeaders,
 * fill in the palette or the masks with Put and append the pixel data. Rows are asked for in the
 * order they are stored, so a bottom-up BMP asks for the last picture row first. Buffers are reset
 * before a callback sees them, which may therefore leave zeros unwritten. Sizes and bit depths are
 * taken as given, without checks.
 */
#include "support/picture_files.h"

#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace tavrel::test {
namespace {

// The info header follows the file header of 14 bytes. Plain offsets below count from the start of
// the file, so 18 is byte 4 of the info header.
constexpr size_t kInfoAt = 14;

// Little-endian on any host: 'B' | 'M' << 8 in two bytes gives "BM". The bytes must exist already,
// as the string does not grow here.
void Put(std::string& bytes, size_t at, uint32_t value, int count) {
  for (int i = 0; i < count; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// The file and info headers of 40 bytes or more, with room for what follows them.
std::string BmpHeaders(int width, int height, bool top_down, int bits, uint32_t compression,
                       uint32_t info_bytes, size_t pixels_at, size_t data_bytes) {
  std::string bytes(pixels_at, '\0');
  Put(bytes, 0, 'B' | 'M' << 8, 2);
  Put(bytes, 2, static_cast<uint32_t>(pixels_at + data_bytes), 4);
  Put(bytes, 10, static_cast<uint32_t>(pixels_at), 4);
  Put(bytes, kInfoAt, info_bytes, 4);
  Put(bytes, 18, static_cast<uint32_t>(width), 4);
  // The cast keeps the two's complement bits: a top-down height of 2 is stored as FE FF FF FF.
  Put(bytes, 22, static_cast<uint32_t>(top_down ? -height : height), 4);
  Put(bytes, 26, 1, 2);
  Put(bytes, 28, static_cast<uint32_t>(bits), 2);
  Put(bytes, 30, compression, 4);
  Put(bytes, 34, static_cast<uint32_t>(data_bytes), 4);
  return bytes;
}

// One row of runs of indices, ended by its end-of-line code or by the picture's end.
void AddRuns(std::string& data, const std::vector<uint8_t>& row, int bits) {
  const auto width = static_cast<int>(row.size());
  const auto put_pair = [&](int first, int second) {
    data += static_cast<char>(first);
    data += static_cast<char>(second);
  };
  // A run byte of 4-bit indices holds two that alternate, so one index goes in both halves: 5
  // becomes 0x55.
  const auto packed = [&](int index) { return bits == 4 ? index << 4 | index : index; };
  // Trailing zeros are cut before encoding: the row 3,3,0,0 gives `last` 2 and the single pair
  // 2,3.
  int last = width;
  while (last > 0 && row[last - 1] == 0) --last;
  for (int x = 0; x < last;) {
    int run = 1;
    while (x + run < last && run < 255 && row[x + run] == row[x]) ++run;
    // Unlike indices, as they are.
    int unlike = 0;
    // An index counts while it differs from its right neighbour, so the stretch ends before a run
    // starts: 1,2,3,4,4,4 gives 3, and the 4s become a run. The cap keeps the count within its
    // byte.
    while (x + unlike < last && unlike < 254 &&
           (x + unlike + 1 >= last || row[x + unlike + 1] != row[x + unlike])) {
      ++unlike;
    }
    // After a 0 byte, the counts 0, 1 and 2 mean end of line, end of picture and move, so a
    // stretch needs three indices or more.
    if (unlike >= 3) {
      put_pair(0, unlike);
      std::string stored;
      for (int i = 0; i < unlike; ++i) {
        if (bits == 8) {
          stored += static_cast<char>(row[x + i]);
        } else if (i % 2 == 0) {
          stored += static_cast<char>(row[x + i] << 4);
        } else {
          stored.back() = static_cast<char>(stored.back() | row[x + i]);
        }
      }
      // A stretch fills whole 16-bit words: five 4-bit indices take three bytes and one of
      // padding.
      if (stored.size() % 2 == 1) stored += '\0';
      data += stored;
      x += unlike;
    } else if (row[x] == 0 && run >= 3) {
      // A move by `run` to the right and 0 down leaves the zeros unwritten; one or two zeros go as
      // an ordinary run.
      put_pair(0, 2);
      put_pair(run, 0);
      x += run;
    } else {
      put_pair(run, packed(row[x]));
      x += run;
    }
  }
}

}  // namespace

// The data is encoded first, because the headers carry its size.
std::string RunLengthBmp(const RunLengthBmpShape& shape, const IndicesOf& indices) {
  std::string data;
  int blank_rows = 0;
  std::vector<uint8_t> row(static_cast<size_t>(shape.width));
  for (int stored = 0; stored < shape.height; ++stored) {
    const int y = shape.top_down ? stored : shape.height - 1 - stored;
    std::fill(row.begin(), row.end(), 0);
    indices(y, row);
    // Blank rows are only counted. A later row that has content turns the count into moves; at the
    // end of the picture it is dropped.
    if (std::all_of(row.begin(), row.end(), [](uint8_t index) { return index == 0; })) {
      ++blank_rows;
      continue;
    }
    // Rows of 0 before this one are passed over from the start of the first of them.
    for (; blank_rows > 0; blank_rows -= std::min(blank_rows, 255)) {
      // The length is explicit because the literal holds zero bytes. A move counts rows in one
      // byte, so 300 blank rows become moves of 255 and 45.
      data += std::string("\0\2\0", 3) + static_cast<char>(std::min(blank_rows, 255));
    }
    AddRuns(data, row, shape.bits);
    data += std::string("\0\0", 2);
  }
  data += std::string("\0\1", 2);
  const size_t pixels_at = kInfoAt + 40 + shape.colours.size() * 4;
  std::string bytes = BmpHeaders(shape.width, shape.height, shape.top_down, shape.bits,
                                 shape.bits == 8 ? 1 : 2, 40, pixels_at, data.size());
  // The number of palette entries; 0 here would mean a full palette for the bit depth.
  Put(bytes, 46, static_cast<uint32_t>(shape.colours.size()), 4);
  for (size_t entry = 0; entry < shape.colours.size(); ++entry) {
    // Little-endian 0xRRGGBB gives the bytes B, G, R, 0, the order of a palette entry.
    Put(bytes, kInfoAt + 40 + entry * 4, shape.colours[entry], 4);
  }
  return bytes + data;
}

std::string MaskedBmp(const MaskedBmpShape& shape, const PixelAt& pixel) {
  // Rows are padded to 4 bytes: three pixels of 16 bits take 6 bytes, stored as 8.
  const size_t row_bytes = (static_cast<size_t>(shape.width) * shape.bits + 31) / 32 * 4;
  // Masks start at byte 54 in either case: behind a header of 40 bytes, or inside a longer one.
  // Behind the short one there is room for three.
  const bool masks_follow = shape.header_bytes == 40;
  const size_t pixels_at = kInfoAt + shape.header_bytes + (masks_follow ? 12 : 0);
  std::string bytes = BmpHeaders(shape.width, shape.height, shape.top_down, shape.bits, 3,
                                 shape.header_bytes, pixels_at, row_bytes * shape.height);
  for (size_t channel = 0; channel < shape.masks.size(); ++channel) {
    Put(bytes, kInfoAt + 40 + channel * 4, shape.masks[channel], 4);
  }
  std::string row(row_bytes, '\0');
  for (int stored = 0; stored < shape.height; ++stored) {
    const int y = shape.top_down ? stored : shape.height - 1 - stored;
    for (int x = 0; x < shape.width; ++x) {
      uint8_t bgra[4] = {0, 0, 0, 255};
      pixel(x, y, bgra);
      const uint8_t levels[4] = {bgra[2], bgra[1], bgra[0], bgra[3]};
      uint32_t value = 0;
      for (size_t channel = 0; channel < shape.masks.size(); ++channel) {
        const uint32_t mask = shape.masks[channel];
        const int width = std::popcount(mask);
        // Keeps the top bits of the level and moves them to the mask's lowest bit: for mask
        // 0xF800, 255 >> 3 is 31, and 31 << 11 fills the mask. A mask must be one unbroken stretch
        // of 1 to 8 bits.
        value |= (uint32_t{levels[channel]} >> (8 - width)) << std::countr_zero(mask);
      }
      Put(row, static_cast<size_t>(x) * shape.bits / 8, value, shape.bits / 8);
    }
    bytes += row;
  }
  return bytes;
}

void WriteTiff(const std::string& path, const TiffShape& shape,
               const std::function<void(int y, int plane, uint8_t* scanline)>& row) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) throw std::runtime_error("cannot write " + path);
  // TIFFSetField is variadic and reads each argument by its tag's type, hence the casts.
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(shape.width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(shape.height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(shape.bits));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(shape.samples));
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, shape.photometric);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG,
               shape.planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, shape.compression);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP,
               uint32_t(shape.rows_per_strip > 0 ? shape.rows_per_strip : shape.height));
  if (!shape.extra.empty()) {
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(shape.extra.size()), shape.extra.data());
  }
  std::vector<uint16_t> colours = shape.colours;
  if (!colours.empty()) {
    // libtiff takes R, G and B as three arrays of 1 << bits levels, so a palette of 8 bits needs
    // 768 values.
    const size_t entries = colours.size() / 3;
    TIFFSetField(tiff, TIFFTAG_COLORMAP, colours.data(), colours.data() + entries,
                 colours.data() + 2 * entries);
  }
  // The size follows from the tags, so they must be set before this. With planes it covers one
  // sample a pixel.
  std::vector<uint8_t> scanline(static_cast<size_t>(TIFFScanlineSize64(tiff)));
  bool written = true;
  for (int plane = 0; plane < (shape.planes ? shape.samples : 1); ++plane) {
    for (int y = 0; y < shape.height && written; ++y) {
      std::fill(scanline.begin(), scanline.end(), 0);
      row(y, plane, scanline.data());
      written = TIFFWriteScanline(tiff, scanline.data(), uint32_t(y), uint16_t(plane)) == 1;
    }
  }
  // The file is closed before the throw, so a failed write does not leak the handle.
  TIFFClose(tiff);
  if (!written) throw std::runtime_error("cannot write " + path);
}

}  // namespace tavrel::test
