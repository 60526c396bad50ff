#pragma once

#include <string_view>

// What a picture file says about its pixels besides the pixels: how they are to be shown, whether
// the file is whole, whether it is an animation. Read from the bytes alone, with no codec.

namespace tavrel {

/// EXIF's orientation: where the stored picture's first row and first column are to be shown. A
/// phone held upright stores RightTop, its first row to be shown on the right: a quarter turn
/// clockwise.
enum class ExifOrientation {
  TopLeft = 1,  ///< Upright, as most files are.
  TopRight,     ///< Mirrored left to right.
  BottomRight,  ///< A half turn.
  BottomLeft,   ///< Mirrored top to bottom.
  LeftTop,      ///< Mirrored along the diagonal from the top left.
  RightTop,     ///< A quarter turn clockwise.
  RightBottom,  ///< Mirrored along the diagonal from the top right.
  LeftBottom,   ///< A quarter turn anticlockwise.
};

struct JpegLayout {
  bool is_whole = false;  ///< The marker that ends the picture came after all its segments.
  int width = 0;          ///< As its frame header says; 0 without one.
  int height = 0;
  ExifOrientation orientation = ExifOrientation::TopLeft;
};

/// Walks the segments of a JPEG file, which begins with its start marker.
JpegLayout ReadJpegLayout(std::string_view bytes);

/// The orientation in the first directory of a TIFF file, or of the TIFF structure that a JPEG's or
/// a PNG's EXIF holds. TopLeft when there is none or it is damaged.
ExifOrientation ReadTiffOrientation(std::string_view tiff);

struct PngLayout {
  bool is_animated = false;  ///< It announces more than one frame.
  ExifOrientation orientation = ExifOrientation::TopLeft;
};

/// Reads the chunks of a PNG file that come before its picture data.
PngLayout ReadPngLayout(std::string_view bytes);

}  // namespace tavrel
