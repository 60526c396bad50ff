#pragma once

#include <optional>
#include <string>

#include "media/picture/picture.h"
#include "platform/pending_file.h"
#include "platform/webp_animation.h"

namespace tavrel {

// Readers give packed B,G,R,A (KernelPixFmt::BgraPicture), or an empty picture on failure. The
// GDIPlus readers know JPEG, PNG, BMP, TIFF, GIF and WebP by their content, whatever the file's
// name, and read the first frame. Sizes and pixels are as shown, turned and flipped as the EXIF
// orientation of a JPEG, PNG or WebP (or the orientation of a TIFF) says, and with square pixels.
// A JPEG that is cut off is refused.

/// Whether the file is a JPEG, PNG, BMP or TIFF picture by its content: one that holds one picture
/// (an animated PNG aside), unlike a GIF or a WebP file, which may hold an animation.
bool IsStillPictureFile(const std::string& path);

/// With straight alpha.
Picture GDIPlusReadImageFromFile(const std::string& path);

/// Scaled bicubically, with straight alpha. What we cannot read is offered to the host's upscaler.
Picture GDIPlusScaleImageFromFile(const std::string& path, Size size);

/// Shrunk on either side to no more than `most`, bicubically, with straight alpha: what is drawn at
/// that size needs no more. A vast JPEG is decoded at no more than four times that size.
Picture GDIPlusReadImageWithin(const std::string& path, Size most);

/// Nothing for a picture larger than `most` on either side, which is refused from its header for
/// a JPEG or PNG: it is never decoded.
Picture GDIPlusReadImageNoLargerThan(const std::string& path, Size most);

/// Nothing for an animated PNG, which plays as a video, or for a picture refused from its header.
std::optional<Size> GDIPlusReadImageAttr(const std::string& path);

/// Whether a PNG, BMP or TIFF is refused from its header for its size alone, as one that cannot be
/// read a row at a time and that would take more than 200 MB to decode whole is. FFmpeg's probe
/// would decode it.
bool IsRefusedForItsSize(const std::string& path);

/// Whether a PNG, BMP or TIFF is so large by its header that only the rows' reader reads it, which
/// shrinks it as it comes: whole, it would take more than 200 MB.
bool IsReadOnlyInRows(const std::string& path);

/// Writes JPEG, PNG or BMP, as the extension says, as a whole file or not at all: a failure leaves
/// what was at the path. BadArgument when the path leads to one of `inputs`, a folder or a pipe;
/// Write when no file was written for any other reason.
int GDIPlusSaveImageFile(ConstPixelView picture, const std::string& path, const InputFiles& inputs);

/// Any still picture that FFmpeg decodes, as shown, but for one that only the rows' reader reads.
/// A PNG, known by its content, comes premultiplied.
Picture pngLoad(const std::string& path);

/// The size at which a picture is kept in memory: its own, unless it has a side above 1920. Then
/// its longer side becomes 1920.
Size LimitPictureSize(Size size);

struct WebpAnimInfo {
  Size size;
  int frame_count = 0;
  int64_t duration_us = 0;
};

WebpAnimPtr WebpAnimOpen(const std::string& path);
std::optional<WebpAnimInfo> WebpAnimProbe(const std::string& path);
Picture WebpAnimGetFirstFrame(const std::string& path);

}  // namespace tavrel
