#include "platform/webp_animation.h"

#include <webp/demux.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/owner.h"
#include "platform/path.h"
#include "platform/picture_codec.h"

namespace tavrel {

struct WebpAnimDecoder {
  std::string file;  ///< libwebp reads from it for as long as it lives.
  Owner<WebPAnimDecoder, WebPAnimDecoderDelete> library;
  int width = 0;
  int height = 0;
  std::vector<int64_t> ends_us;  ///< When each frame gives way to the next.
  int frames_decoded = 0;
  uint8_t* canvas = nullptr;  ///< Shows the last of them.
  int next_to_read = 0;
};

namespace {

// The canvas is allocated twice over, and its header costs a few bytes whatever it claims. Beyond
// this size, it may be at most twice as large as the area that its frames cover.
constexpr int64_t kLargestCanvasAnyway = int64_t{1920} * 1080;
constexpr int64_t kMostCanvasPerFramePixel = 2;

bool IsWebpFile(const std::string& path) {
  const auto start = ReadFileStart(path, std::string_view("RIFFsizeWEBP").size());
  return start && start->starts_with("RIFF") && start->ends_with("WEBP");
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

}  // namespace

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

void apiCloseNalvo(WebpAnimDecoder* decoder) { delete decoder; }

int apiWebpGetWidth(const WebpAnimDecoder& decoder) { return decoder.width; }

int apiWebpGetHeight(const WebpAnimDecoder& decoder) { return decoder.height; }

int apiWebpGetTotalFrames(const WebpAnimDecoder& decoder) {
  return static_cast<int>(decoder.ends_us.size());
}

int64_t apiWebpGetDuration(const WebpAnimDecoder& decoder) { return decoder.ends_us.back(); }

WebpFrame apiWebpGetFrame(WebpAnimDecoder& decoder, int index) {
  if (index < 0 || index >= apiWebpGetTotalFrames(decoder) || !DecodeUpTo(decoder, index)) {
    return {};
  }
  const int64_t time_us = index > 0 ? decoder.ends_us[index - 1] : 0;
  return {decoder.canvas, time_us, decoder.ends_us[index] - time_us};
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
