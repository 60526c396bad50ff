#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ffmpeg.h"
#include "platform/picture_metadata.h"

// Still pictures on FFmpeg's codecs. No demuxer is involved, so no lock is needed and a file's name
// means nothing: its format is known by its first bytes.

namespace tavrel {

/// Enough for the largest camera sensors. A file that claims more is refused.
inline constexpr int64_t kMaxPicturePixels = int64_t{16384} * 12288;
inline constexpr size_t kMaxPictureFileBytes = size_t{1} << 30;

/// The codec of a JPEG, PNG, BMP, TIFF or GIF file, known by how it begins; AV_CODEC_ID_NONE for
/// any other file.
AVCodecID PictureCodecOf(const std::string& path);

/// Whether the file begins as a JPEG, PNG, BMP, TIFF or GIF file does.
bool IsPictureFile(const std::string& path);

struct StillPicture {
  FramePtr frame;  ///< As stored.
  ExifOrientation orientation = ExifOrientation::TopLeft;
};

struct PictureSize {
  int width = 0;  ///< As stored.
  int height = 0;
  ExifOrientation orientation = ExifOrientation::TopLeft;
};

/// The first picture of a JPEG, PNG, BMP, TIFF or GIF file; no frame for any other file, or for a
/// JPEG that is cut off. The orientation is that of the EXIF of a JPEG or PNG, or of a TIFF's own
/// tag. A picture that is to be shrunk to `shown_at` (as shown; its orientation is not read) may
/// come smaller than stored, but never smaller than twice that on either side: a JPEG is decoded at
/// a half, a quarter or an eighth of its size, so that a vast photo costs what its use does.
StillPicture DecodePictureFile(const std::string& path, const PictureSize& shown_at = {});

/// The size of that picture. A whole JPEG or PNG file is not decoded for it. An animated PNG has
/// none: FFmpeg's demuxer reads it as a video.
std::optional<PictureSize> ReadPictureSize(const std::string& path);

/// The picture in one packet. The decoder is drained by it.
FramePtr DecodeOnlyPacket(AVCodecContext& decoder, const AVPacket& packet);

/// A frame over B,G,R,A pixels that the caller owns.
FramePtr WrapBgra(const uint8_t* pixels, int width, int height, int stride);

/// Converts into the format and, bicubically, the size of `target`, heeding range and matrix.
bool ConvertPicture(const AVFrame& source, AVFrame& target);

enum class PictureFormat { Jpeg, Png, Bmp };

/// The bytes of a picture file. JPEG drops the alpha.
std::optional<std::string> EncodePicture(const AVFrame& source, PictureFormat format);

}  // namespace tavrel
