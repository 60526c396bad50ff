#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ffmpeg.h"
#include "platform/picture_metadata.h"

namespace tavrel {

/// A still or animated WebP file, decoded frame by frame. One thread at a time. Its sizes and
/// pixels are as shown: turned and flipped as the orientation in its EXIF says.
struct WebpAnimDecoder;

/// Whether the file begins as a WebP file does.
bool IsWebpFile(const std::string& path);

void apiCloseNalvo(WebpAnimDecoder* decoder);

struct WebpAnimCloser {
  void operator()(WebpAnimDecoder* decoder) const { apiCloseNalvo(decoder); }
};
using WebpAnimPtr = std::unique_ptr<WebpAnimDecoder, WebpAnimCloser>;

/// Null when the file is no WebP picture.
WebpAnimPtr apiCreateNalvo(const std::string& path);

struct WebpLayout {
  int width = 0;  ///< As shown.
  int height = 0;
  int frame_count = 0;
  int64_t duration_us = 0;
};

/// What the file's headers say, with nothing decoded and no canvas allocated; nothing for a file
/// that apiCreateNalvo refuses from its headers.
std::optional<WebpLayout> apiWebpReadLayout(const std::string& path);

/// The picture of a WebP file of one frame, as stored, in B,G,R,A with straight alpha, decoded
/// straight to a `factor`th of its size on each side (rounded up) by libwebp's area-averaging
/// scaler. Null for any other file. `orientation` gets that of its EXIF.
FramePtr apiWebpDecodeReduced(const std::string& path, int factor, ExifOrientation& orientation);

struct WebpBitstream {
  std::string bytes;
  int width = 0;  ///< As stored, as the container says.
  int height = 0;
  ExifOrientation orientation = ExifOrientation::TopLeft;
};

/// The bitstream of a WebP file of one picture stored losslessly: the payload of its VP8L chunk,
/// which our own decoder reads. Nothing for any other file.
std::optional<WebpBitstream> apiWebpLosslessBitstream(const std::string& path);

int apiWebpGetWidth(const WebpAnimDecoder& decoder);
int apiWebpGetHeight(const WebpAnimDecoder& decoder);
int apiWebpGetTotalFrames(const WebpAnimDecoder& decoder);

/// The sum of the frames' delays, in microseconds.
int64_t apiWebpGetDuration(const WebpAnimDecoder& decoder);

struct WebpFrame {
  /// Packed B,G,R,A with straight alpha, valid until the decoder's next call. Null for "no frame".
  const uint8_t* pixels = nullptr;
  int64_t time_us = 0;
  int64_t duration_us = 0;
};

/// It does not move the position from which apiWebpReadFrame reads.
WebpFrame apiWebpGetFrame(WebpAnimDecoder& decoder, int index);

/// The next frame; none after the last.
WebpFrame apiWebpReadFrame(WebpAnimDecoder& decoder);

/// Makes the frame that is on show at `time_us` the next one read; past the end, the last frame.
/// Going forward decodes only the frames in between.
void apiWebpSeekTime(WebpAnimDecoder& decoder, int64_t time_us);

}  // namespace tavrel
