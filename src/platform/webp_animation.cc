#include "platform/webp_animation.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/owner.h"
#include "platform/path.h"
#include "platform/picture_codec.h"
#include "platform/picture_metadata.h"

namespace tavrel {

struct WebpAnimDecoder {
  std::string file;  ///< libwebp reads from it for as long as it lives.
  Owner<WebPAnimDecoder, WebPAnimDecoderDelete> library;
  int width = 0;  ///< Of the canvas as stored.
  int height = 0;
  ExifOrientation orientation = ExifOrientation::TopLeft;
  std::vector<int64_t> ends_us;  ///< When each frame gives way to the next.
  int frames_decoded = 0;
  uint8_t* canvas = nullptr;   ///< Holds the last of them, as stored.
  std::vector<uint8_t> shown;  ///< The canvas as shown, for a file that is stored turned.
  int shown_frames = -1;       ///< The frames_decoded that `shown` was made at.
  int next_to_read = 0;
};

namespace {

// The canvas is allocated twice over, and its header costs a few bytes whatever it claims. Beyond
// this size, it may be at most twice as large as the area that its frames cover.
constexpr int64_t kLargestCanvasAnyway = int64_t{1920} * 1080;
constexpr int64_t kMostCanvasPerFramePixel = 2;

using namespace std::string_view_literals;

constexpr int kBytesPerPixel = 4;

// An animation is drawn frame over frame on its two canvases, which cannot be made smaller: one
// whose canvases would pass this is refused from its headers, as a picture beyond the largest is.
// A 3840 x 2160 one plays.
constexpr int64_t kMostAnimationCanvasBytes = int64_t{64} << 20;
constexpr int kAnimationCanvases = 2;

// Where the shown pixel (x, y) lies in the stored picture: column a_x x + b_x y + c_x, row
// a_y x + b_y y + c_y, with c counted in the last column or row.
struct Mapping {
  int a_x, b_x, c_x, a_y, b_y, c_y;
};

// In the order of ExifOrientation.
constexpr Mapping kMappings[] = {{1, 0, 0, 0, 1, 0},   {-1, 0, 1, 0, 1, 0}, {-1, 0, 1, 0, -1, 1},
                                 {1, 0, 0, 0, -1, 1},  {0, 1, 0, 1, 0, 0},  {0, 1, 0, -1, 0, 1},
                                 {0, -1, 1, -1, 0, 1}, {0, -1, 1, 1, 0, 0}};

bool IsQuarterTurned(ExifOrientation orientation) {
  return orientation >= ExifOrientation::LeftTop;
}

// The EXIF chunk holds a TIFF structure, after JPEG's prefix where the writer kept it.
ExifOrientation ReadOrientation(const WebPDemuxer& demuxer) {
  WebPChunkIterator chunk{};
  ExifOrientation orientation = ExifOrientation::TopLeft;
  if (WebPDemuxGetChunk(&demuxer, "EXIF", 1, &chunk)) {
    std::string_view exif(reinterpret_cast<const char*>(chunk.chunk.bytes), chunk.chunk.size);
    if (exif.starts_with("Exif\0\0"sv)) exif.remove_prefix("Exif\0\0"sv.size());
    orientation = ReadTiffOrientation(exif);
  }
  WebPDemuxReleaseChunkIterator(&chunk);
  return orientation;
}

struct Box {
  int64_t left = INT64_MAX;
  int64_t top = INT64_MAX;
  int64_t right = 0;
  int64_t bottom = 0;

  void Add(const WebPIterator& frame) {
    left = std::min<int64_t>(left, frame.x_offset);
    top = std::min<int64_t>(top, frame.y_offset);
    right = std::max<int64_t>(right, int64_t{frame.x_offset} + frame.width);
    bottom = std::max<int64_t>(bottom, int64_t{frame.y_offset} + frame.height);
  }
  int64_t Area() const {
    return right > left && bottom > top ? (right - left) * (bottom - top) : 0;
  }
};

// Only the headers are read, so that an absurd canvas is refused before it is allocated: one too
// large for any picture, or one far larger than what its frames hold.
bool ReadLayout(const WebPData& data, WebpAnimDecoder& decoder) {
  const Owner<WebPDemuxer, WebPDemuxDelete> demuxer(WebPDemux(&data));
  if (!demuxer) return false;
  decoder.width = static_cast<int>(WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH));
  decoder.height = static_cast<int>(WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT));
  const int64_t canvas = int64_t{decoder.width} * decoder.height;
  if (canvas > kMaxPicturePixels) return false;
  decoder.orientation = ReadOrientation(*demuxer);

  WebPIterator frame{};
  Box covered;
  int64_t end_us = 0;
  for (int more = WebPDemuxGetFrame(demuxer.get(), 1, &frame); more;
       more = WebPDemuxNextFrame(&frame)) {
    end_us += frame.duration * kMillisecond;
    decoder.ends_us.push_back(end_us);
    covered.Add(frame);
  }
  WebPDemuxReleaseIterator(&frame);
  if (canvas > kLargestCanvasAnyway && canvas > covered.Area() * kMostCanvasPerFramePixel) {
    return false;
  }
  if (decoder.ends_us.size() > 1 &&
      canvas * kBytesPerPixel * kAnimationCanvases > kMostAnimationCanvasBytes) {
    return false;
  }
  return !decoder.ends_us.empty();
}

void Rewind(WebpAnimDecoder& decoder) {
  WebPAnimDecoderReset(decoder.library.get());
  decoder.frames_decoded = 0;
}

// Each frame is drawn over those before it, so none can be skipped.
bool DecodeUpTo(WebpAnimDecoder& decoder, int index) {
  if (index + 1 < decoder.frames_decoded) Rewind(decoder);
  for (; decoder.frames_decoded <= index; ++decoder.frames_decoded) {
    int end_ms = 0;
    if (!WebPAnimDecoderGetNext(decoder.library.get(), &decoder.canvas, &end_ms)) {
      Rewind(decoder);
      return false;
    }
  }
  return true;
}

// The canvas as it is to be shown. It is turned once for each frame.
const uint8_t* ShownCanvas(WebpAnimDecoder& decoder) {
  if (decoder.orientation == ExifOrientation::TopLeft) return decoder.canvas;
  if (decoder.shown_frames == decoder.frames_decoded) return decoder.shown.data();
  const int width = decoder.width;
  const int height = decoder.height;
  const Mapping& map = kMappings[static_cast<int>(decoder.orientation) - 1];
  const int64_t column_step = map.a_x + int64_t{map.a_y} * width;
  const int64_t row_step = map.b_x + int64_t{map.b_y} * width;
  int64_t row_start = int64_t{map.c_x} * (width - 1) + int64_t{map.c_y} * (height - 1) * width;
  const int shown_width = apiWebpGetWidth(decoder);
  const int shown_height = apiWebpGetHeight(decoder);
  decoder.shown.resize(static_cast<size_t>(width) * height * kBytesPerPixel);
  uint8_t* to = decoder.shown.data();
  for (int y = 0; y < shown_height; ++y, row_start += row_step) {
    int64_t from = row_start;
    for (int x = 0; x < shown_width; ++x, from += column_step, to += kBytesPerPixel) {
      std::memcpy(to, decoder.canvas + from * kBytesPerPixel, kBytesPerPixel);
    }
  }
  decoder.shown_frames = decoder.frames_decoded;
  return decoder.shown.data();
}

}  // namespace

bool IsWebpFile(const std::string& path) {
  const auto start = ReadFileStart(path, std::string_view("RIFFsizeWEBP").size());
  return start && start->starts_with("RIFF") && start->ends_with("WEBP");
}

WebpAnimPtr apiCreateNalvo(const std::string& path) {
  auto file = IsWebpFile(path) ? ReadWholeFile(path, kMaxPictureFileBytes) : std::nullopt;
  if (!file) return nullptr;
  WebpAnimPtr decoder(new WebpAnimDecoder{.file = std::move(*file)});
  const WebPData data{reinterpret_cast<const uint8_t*>(decoder->file.data()), decoder->file.size()};

  WebPAnimDecoderOptions options{};
  if (!ReadLayout(data, *decoder) || !WebPAnimDecoderOptionsInit(&options)) return nullptr;
  options.color_mode = MODE_BGRA;
  decoder->library.reset(WebPAnimDecoderNew(&data, &options));
  if (!decoder->library) return nullptr;
  return decoder;
}

std::optional<WebpLayout> apiWebpReadLayout(const std::string& path) {
  auto file = IsWebpFile(path) ? ReadWholeFile(path, kMaxPictureFileBytes) : std::nullopt;
  WebpAnimDecoder layout;
  if (!file ||
      !ReadLayout({reinterpret_cast<const uint8_t*>(file->data()), file->size()}, layout)) {
    return std::nullopt;
  }
  return WebpLayout{apiWebpGetWidth(layout), apiWebpGetHeight(layout),
                    apiWebpGetTotalFrames(layout), apiWebpGetDuration(layout)};
}

FramePtr apiWebpDecodeReduced(const std::string& path, int factor, ExifOrientation& orientation) {
  auto file = IsWebpFile(path) ? ReadWholeFile(path, kMaxPictureFileBytes) : std::nullopt;
  WebpAnimDecoder layout;
  const auto* bytes = file ? reinterpret_cast<const uint8_t*>(file->data()) : nullptr;
  if (!file || factor < 1 || !ReadLayout({bytes, file->size()}, layout) ||
      layout.ends_us.size() != 1) {
    return nullptr;
  }
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return nullptr;
  FramePtr frame = NewFrame();
  frame->format = AV_PIX_FMT_BGRA;
  frame->width = (layout.width + factor - 1) / factor;
  frame->height = (layout.height + factor - 1) / factor;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  config.options.use_scaling = 1;
  config.options.scaled_width = frame->width;
  config.options.scaled_height = frame->height;
  config.output.colorspace = MODE_BGRA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = frame->data[0];
  config.output.u.RGBA.stride = frame->linesize[0];
  config.output.u.RGBA.size = static_cast<size_t>(frame->linesize[0]) * frame->height;
  const VP8StatusCode status = WebPDecode(bytes, file->size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return nullptr;
  orientation = layout.orientation;
  return frame;
}

std::optional<WebpBitstream> apiWebpLosslessBitstream(const std::string& path) {
  auto file = IsWebpFile(path) ? ReadWholeFile(path, kMaxPictureFileBytes) : std::nullopt;
  WebpAnimDecoder layout;
  const WebPData data{file ? reinterpret_cast<const uint8_t*>(file->data()) : nullptr,
                      file ? file->size() : 0};
  if (!file || !ReadLayout(data, layout) || layout.ends_us.size() != 1) return std::nullopt;
  const Owner<WebPDemuxer, WebPDemuxDelete> demuxer(WebPDemux(&data));
  WebPIterator frame{};
  std::optional<WebpBitstream> found;
  // The frame's bytes begin with the header of its chunk.
  constexpr std::string_view kChunk = "VP8L";
  constexpr size_t kChunkHeaderBytes = 8;
  if (demuxer && WebPDemuxGetFrame(demuxer.get(), 1, &frame) &&
      frame.fragment.size > kChunkHeaderBytes &&
      std::string_view(reinterpret_cast<const char*>(frame.fragment.bytes), kChunk.size()) ==
          kChunk) {
    found = WebpBitstream{.bytes = std::string(reinterpret_cast<const char*>(frame.fragment.bytes) +
                                                   kChunkHeaderBytes,
                                               frame.fragment.size - kChunkHeaderBytes),
                          .width = layout.width,
                          .height = layout.height,
                          .orientation = layout.orientation};
  }
  WebPDemuxReleaseIterator(&frame);
  return found;
}

void apiCloseNalvo(WebpAnimDecoder* decoder) { delete decoder; }

int apiWebpGetWidth(const WebpAnimDecoder& decoder) {
  return IsQuarterTurned(decoder.orientation) ? decoder.height : decoder.width;
}

int apiWebpGetHeight(const WebpAnimDecoder& decoder) {
  return IsQuarterTurned(decoder.orientation) ? decoder.width : decoder.height;
}

int apiWebpGetTotalFrames(const WebpAnimDecoder& decoder) {
  return static_cast<int>(decoder.ends_us.size());
}

int64_t apiWebpGetDuration(const WebpAnimDecoder& decoder) { return decoder.ends_us.back(); }

WebpFrame apiWebpGetFrame(WebpAnimDecoder& decoder, int index) {
  if (index < 0 || index >= apiWebpGetTotalFrames(decoder) || !DecodeUpTo(decoder, index)) {
    return {};
  }
  const int64_t time_us = index > 0 ? decoder.ends_us[index - 1] : 0;
  return {ShownCanvas(decoder), time_us, decoder.ends_us[index] - time_us};
}

WebpFrame apiWebpReadFrame(WebpAnimDecoder& decoder) {
  const WebpFrame frame = apiWebpGetFrame(decoder, decoder.next_to_read);
  // What follows a damaged frame cannot be drawn either.
  decoder.next_to_read = frame.pixels ? decoder.next_to_read + 1 : apiWebpGetTotalFrames(decoder);
  return frame;
}

void apiWebpSeekTime(WebpAnimDecoder& decoder, int64_t time_us) {
  const auto on_show =
      std::upper_bound(decoder.ends_us.begin(), decoder.ends_us.end() - 1, time_us);
  decoder.next_to_read = static_cast<int>(on_show - decoder.ends_us.begin());
}

}  // namespace tavrel
