#pragma once

#include <optional>
#include <string>

#include "platform/ffmpeg.h"
#include "platform/picture_codec.h"

// Pictures read a row at a time and shrunk as the rows arrive, so that a vast PNG, BMP or TIFF
// costs what its use does rather than what it holds.

namespace tavrel {

/// The stored size and the orientation of a TIFF file, from its first directory alone.
std::optional<PictureSize> ReadTiffSize(const std::string& path);

/// The largest whole factor by which a picture of `stored` size may be shrunk and still cover
/// `shown_at` (in the same orientation) on each side; 1 when it may not be shrunk. Unlike a JPEG's,
/// its colours are stored at its full size, so it may come as small as it is shown.
int ShrinkFactorFor(const PictureSize& stored, const PictureSize& shown_at);

/// Whether DecodeShrunk reads the picture at every factor, from its header alone: false for a file
/// of any other codec.
bool IsReadInRows(const std::string& path, AVCodecID codec);

/// The first picture of a PNG, BMP or TIFF file of codec `codec`, as stored, shrunk by `factor`
/// (or by RowShrinker::kMostFactor, if that is less): each pixel the mean of the block of pixels
/// that it covers (fewer at the right and bottom edges), its colour weighted by its alpha. B,G,R,A
/// with straight alpha, or B,G,R and a fourth byte of 255 without alpha. A null frame for a damaged
/// file; nothing, before any pixel is decoded, for a picture that is stored so that it cannot be
/// read a row at a time (a BMP that holds a JPEG or a PNG; a TIFF of tiles, of planes, of
/// subsampled or floating-point samples, or of other colour kinds, that libtiff cannot give as
/// RGBA in bands of 64 MB), which is to be decoded whole.
std::optional<FramePtr> DecodeShrunk(const std::string& path, AVCodecID codec, int factor);

}  // namespace tavrel
