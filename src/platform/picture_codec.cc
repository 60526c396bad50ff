/*
 * Reads and writes still pictures by passing whole files through FFmpeg's codecs as single
 * packets. A file's first bytes choose its codec; ReadPictureFile then loads it, notes its layout
 * and orientation and pads it, and Decode turns the bytes into a frame. A size is taken from
 * headers where the format allows, and from a decoded frame otherwise. Encoding converts the
 * source into a frame of the encoder's own pixel format and takes one packet back.
 */
#include "platform/picture_codec.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string_view>

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include "platform/log.h"
#include "platform/path.h"
#include "platform/picture_metadata.h"
#include "platform/scaler.h"

namespace tavrel {
namespace {

using namespace std::string_view_literals;

constexpr int kJpegQuantiser = 3;      // From 1, the finest, to 31.
constexpr int kMostJpegReduction = 3;  // To an eighth, where FFmpeg's decoder stops.
constexpr int kScalerFlags =
    SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;

struct FileFormat {
  std::string_view signature;
  AVCodecID codec;
};

// The TIFF signatures hold a zero byte and so need the sv suffix: as a plain literal, "MM\0*"
// would end after "MM".
constexpr std::array kFileFormats = {
    FileFormat{"\xFF\xD8\xFF", AV_CODEC_ID_MJPEG},
    FileFormat{"\x89PNG\r\n\x1A\n", AV_CODEC_ID_PNG},
    FileFormat{"BM", AV_CODEC_ID_BMP},
    FileFormat{"II*\0"sv, AV_CODEC_ID_TIFF},
    FileFormat{"MM\0*"sv, AV_CODEC_ID_TIFF},
    FileFormat{"GIF8", AV_CODEC_ID_GIF},
};

// The length of the longest signature, PNG's. A file with fewer bytes counts as no picture, as
// ReadFileStart then gives nothing.
constexpr size_t kSignatureBytes = 8;

const FileFormat* FormatOfStart(const std::string& path) {
  const std::string start = ReadFileStart(path, kSignatureBytes).value_or("");
  const auto* format = std::ranges::find_if(
      kFileFormats, [&](const FileFormat& known) { return start.starts_with(known.signature); });
  return format == kFileFormats.end() ? nullptr : format;
}

struct PictureFile {
  AVCodecID codec = AV_CODEC_ID_NONE;
  std::string bytes;  ///< Ends in the padding that decoders need.
  ExifOrientation orientation = ExifOrientation::TopLeft;
  // Filled for a JPEG alone, as is_animated is for a PNG.
  JpegLayout jpeg;
  bool is_animated = false;
};

// False for a JPEG that is cut off, which FFmpeg's decoder shows with a green band where its data
// ends. Other codecs fail on their own.
bool ReadLayout(std::string_view bytes, PictureFile& file) {
  switch (file.codec) {
    case AV_CODEC_ID_MJPEG:
      file.jpeg = ReadJpegLayout(bytes);
      file.orientation = file.jpeg.orientation;
      return file.jpeg.is_whole;
    case AV_CODEC_ID_PNG: {
      const PngLayout png = ReadPngLayout(bytes);
      file.orientation = png.orientation;
      file.is_animated = png.is_animated;
      return true;
    }
    case AV_CODEC_ID_TIFF:
      file.orientation = ReadTiffOrientation(bytes);
      return true;
    default:
      return true;
  }
}

std::optional<PictureFile> ReadPictureFile(const std::string& path) {
  // The start comes first, so that a long film is not read only to find that it is no picture.
  const FileFormat* format = FormatOfStart(path);
  if (!format) return std::nullopt;

  auto bytes = ReadWholeFile(path, kMaxPictureFileBytes);
  PictureFile file{format->codec};
  if (!bytes || !ReadLayout(*bytes, file)) return std::nullopt;
  // Added after the layout is read, so that ReadLayout sees only the file's own bytes.
  // DecodeReduced leaves the padding out of the packet's size.
  bytes->append(AV_INPUT_BUFFER_PADDING_SIZE, '\0');
  file.bytes = std::move(*bytes);
  return file;
}

// A null codec, as FFmpeg gives for one it was built without, yields a null context, which the
// callers test.
CodecPtr MakeContext(const AVCodec* codec) {
  CaptureFfmpegLog();
  return CodecPtr(codec ? avcodec_alloc_context3(codec) : nullptr);
}

// Halves a side `reduction` times, rounding up: 1001 at reduction 3 is (1001 + 7) >> 3 = 126.
int Reduced(int side, int reduction) { return (side + (1 << reduction) - 1) >> reduction; }

// How many times a JPEG may be halved as it is decoded and still be twice `shown_at` on each side:
// its colours are stored at half its size, and are not to be spread out again.
int ReductionFor(const PictureFile& file, const PictureSize& shown_at, int most) {
  if (file.codec != AV_CODEC_ID_MJPEG || shown_at.width <= 0 || shown_at.height <= 0) return 0;
  // The orientations from LeftTop on turn the picture by a quarter, so the shown width runs along
  // the stored height. This relies on the order of the enum's values.
  const bool is_turned = file.orientation >= ExifOrientation::LeftTop;
  const int width = is_turned ? shown_at.height : shown_at.width;
  const int height = is_turned ? shown_at.width : shown_at.height;
  int reduction = 0;
  // A 4000x3000 photo shown at 400x300 needs at least 800x600: 2000x1500 and 1000x750 pass,
  // 500x375 does not, so the reduction is 2.
  while (reduction < most && Reduced(file.jpeg.width, reduction + 1) >= 2 * width &&
         Reduced(file.jpeg.height, reduction + 1) >= 2 * height) {
    ++reduction;
  }
  return reduction;
}

// Each attempt opens a decoder of its own, as the reduction has to be set before the codec is
// opened.
FramePtr DecodeReduced(PictureFile& file, const AVCodec& codec, int reduction) {
  const CodecPtr decoder = MakeContext(&codec);
  if (!decoder) return nullptr;
  const PacketPtr packet = NewPacket();
  // The packet only borrows the bytes, so `file` must outlive the decoding. The limit of
  // kMaxPictureFileBytes, 2^30, keeps the size within an int.
  packet->data = reinterpret_cast<uint8_t*>(file.bytes.data());
  packet->size = static_cast<int>(file.bytes.size() - AV_INPUT_BUFFER_PADDING_SIZE);
  decoder->max_pixels = kMaxPicturePixels;
  decoder->lowres = reduction;
  if (avcodec_open2(decoder.get(), nullptr, nullptr) < 0) return nullptr;
  return DecodeOnlyPacket(*decoder, *packet);
}

FramePtr Decode(PictureFile& file, const PictureSize& shown_at = {}) {
  const AVCodec* codec = avcodec_find_decoder(file.codec);
  if (!codec) return nullptr;
  // The smaller of the two limits holds, so a decoder that cannot reduce is never asked to.
  const int reduction =
      ReductionFor(file, shown_at, std::min<int>(kMostJpegReduction, codec->max_lowres));
  FramePtr frame = DecodeReduced(file, *codec, reduction);
  // FFmpeg decodes no lossless JPEG reduced.
  if (!frame && reduction > 0) frame = DecodeReduced(file, *codec, 0);
  return frame;
}

std::optional<PictureSize> Plausible(int64_t width, int64_t height) {
  // Dividing the limit avoids a product that could overflow. At a height of 12289 the widest side
  // let through is 16382, so 16384 is refused. Whatever passes also fits an int, as neither side
  // can exceed the limit of 201326592.
  if (width <= 0 || height <= 0 || width > kMaxPicturePixels / height) return std::nullopt;
  return PictureSize{static_cast<int>(width), static_cast<int>(height)};
}

// FFmpeg's PNG decoder inflates the pixels even when it is told to skip them.
std::optional<PictureSize> SizeInPngHeader(const std::string& bytes) {
  // The signature takes 8 bytes and the chunk's length 4, so the type is at 12, the width at 16
  // and the height at 20, both big-endian. The padding from ReadPictureFile keeps these offsets
  // inside the string even for a file of 8 bytes.
  constexpr size_t kChunkTypeAt = 12;
  if (bytes.compare(kChunkTypeAt, 4, "IHDR") != 0) return std::nullopt;
  return Plausible(AV_RB32(&bytes[kChunkTypeAt + 4]), AV_RB32(&bytes[kChunkTypeAt + 8]));
}

// A BMP's info header, in either of its forms, or a GIF's screen: the size of what its decoder
// gives. A BMP of plain pixels is to hold all its rows.
std::optional<PictureSize> SizeInHeader(const std::string& path, AVCodecID codec) {
  constexpr size_t kHeaderBytes = 54;
  const std::string header = ReadFileStart(path, kHeaderBytes).value_or("");
  const auto* at = reinterpret_cast<const uint8_t*>(header.data());
  if (codec == AV_CODEC_ID_GIF) {
    return header.size() >= 10 ? Plausible(AV_RL16(at + 6), AV_RL16(at + 8)) : std::nullopt;
  }
  constexpr size_t kCoreHeaderBytes = 12;
  if (header.size() < 26) return std::nullopt;
  const uint32_t info_bytes = AV_RL32(at + 14);
  // The older, 12-byte form stores its sides as unsigned 16-bit numbers; the longer one has signed
  // 32-bit numbers.
  if (info_bytes == kCoreHeaderBytes) return Plausible(AV_RL16(at + 18), AV_RL16(at + 20));
  if (header.size() < kHeaderBytes) return std::nullopt;
  const int64_t width = static_cast<int32_t>(AV_RL32(at + 18));
  // A negative height marks rows stored from the top down. Widening before abs keeps the lowest
  // 32-bit value defined.
  const int64_t height = std::abs(int64_t{static_cast<int32_t>(AV_RL32(at + 22))});
  auto size = Plausible(width, height);
  const int64_t bits = AV_RL16(at + 28);
  constexpr uint32_t kPlainPixels = 0;
  if (size && AV_RL32(at + 30) == kPlainPixels) {
    // Rows are padded to whole groups of 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32
    // = 3 groups, so 12 bytes. Plausible has bounded the sides by now, which keeps these products
    // within 64 bits.
    const int64_t row_bytes = (width * bits + 31) / 32 * 4;
    std::error_code error;
    const auto bytes = std::filesystem::file_size(path, error);
    // The field at 10 is where the pixels begin, so the file must reach at least that far plus all
    // rows.
    if (error || static_cast<int64_t>(bytes) < AV_RL32(at + 10) + row_bytes * height) return {};
  }
  return size;
}

CodecPtr OpenEncoder(PictureFormat format, int width, int height) {
  struct Encoding {
    AVCodecID codec;
    AVPixelFormat pixels;
  };
  const Encoding encoding =
      format == PictureFormat::Jpeg  ? Encoding{AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P}
      : format == PictureFormat::Png ? Encoding{AV_CODEC_ID_PNG, AV_PIX_FMT_RGBA}
                                     : Encoding{AV_CODEC_ID_BMP, AV_PIX_FMT_BGRA};
  CodecPtr encoder = MakeContext(avcodec_find_encoder(encoding.codec));
  if (!encoder) return nullptr;
  encoder->width = width;
  encoder->height = height;
  encoder->pix_fmt = encoding.pixels;
  // FFmpeg opens no video encoder without a time base, though a still picture has no use for one.
  encoder->time_base = {1, 1};
  encoder->sample_aspect_ratio = {1, 1};
  // QSCALE makes the encoder hold a fixed quantiser, which global_quality gives in FFmpeg's lambda
  // units, instead of aiming at a bit rate.
  encoder->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;
  encoder->global_quality = kJpegQuantiser * FF_QP2LAMBDA;
  if (avcodec_open2(encoder.get(), nullptr, nullptr) < 0) return nullptr;
  return encoder;
}

}  // namespace

AVCodecID PictureCodecOf(const std::string& path) {
  const FileFormat* format = FormatOfStart(path);
  return format ? format->codec : AV_CODEC_ID_NONE;
}

bool IsPictureFile(const std::string& path) { return FormatOfStart(path) != nullptr; }

StillPicture DecodePictureFile(const std::string& path, const PictureSize& shown_at) {
  auto file = ReadPictureFile(path);
  if (!file) return {};
  // When the pixels fail to decode, the orientation is still returned beside a null frame, so
  // success is to be judged by the frame.
  return {Decode(*file, shown_at), file->orientation};
}

// BMP and GIF are answered from their first bytes, before the whole file is loaded. Of the rest,
// only TIFF reaches the decoder here.
std::optional<PictureSize> ReadPictureSize(const std::string& path) {
  const FileFormat* format = FormatOfStart(path);
  if (format && (format->codec == AV_CODEC_ID_BMP || format->codec == AV_CODEC_ID_GIF)) {
    return SizeInHeader(path, format->codec);
  }
  auto file = ReadPictureFile(path);
  if (!file) return std::nullopt;

  std::optional<PictureSize> size;
  if (file->codec == AV_CODEC_ID_PNG) {
    // Without its end mark a file may be cut off, and its header alone is not to be trusted.
    const bool is_whole = file->bytes.rfind("IEND") != std::string::npos;
    if (is_whole && !file->is_animated) size = SizeInPngHeader(file->bytes);
  } else if (file->codec == AV_CODEC_ID_MJPEG) {
    // A JPEG that is cut off never gets this far, as ReadPictureFile has refused it.
    size = Plausible(file->jpeg.width, file->jpeg.height);
  } else if (const FramePtr frame = Decode(*file)) {
    size = Plausible(frame->width, frame->height);
  }
  if (size) size->orientation = file->orientation;
  return size;
}

FramePtr DecodeOnlyPacket(AVCodecContext& decoder, const AVPacket& packet) {
  FramePtr frame = NewFrame();
  if (avcodec_send_packet(&decoder, &packet) < 0) return nullptr;
  int result = avcodec_receive_frame(&decoder, frame.get());
  // A decoder may hold its frame back until it knows that no more input follows; the null packet
  // tells it so. After that it takes no further packet unless it is flushed.
  if (result == AVERROR(EAGAIN) && avcodec_send_packet(&decoder, nullptr) >= 0) {
    result = avcodec_receive_frame(&decoder, frame.get());
  }
  if (result < 0) return nullptr;
  return frame;
}

FramePtr WrapBgra(const uint8_t* pixels, int width, int height, int stride) {
  FramePtr frame = NewFrame();
  frame->format = AV_PIX_FMT_BGRA;
  frame->width = width;
  frame->height = height;
  // The frame has no buffer reference, so freeing it leaves the pixels alone, and they must
  // outlive it. The cast only satisfies the field's type: nothing may write through this frame.
  frame->data[0] = const_cast<uint8_t*>(pixels);
  frame->linesize[0] = stride;
  return frame;
}

// The target needs its format, size and buffers beforehand. sws_scale returns the number of rows
// written, so zero counts as failure too.
bool ConvertPicture(const AVFrame& source, AVFrame& target) {
  const ScalerPtr scaler = MakeScaler(source, target, kScalerFlags);
  return scaler && sws_scale(scaler.get(), source.data, source.linesize, 0, source.height,
                             target.data, target.linesize) > 0;
}

std::optional<std::string> EncodePicture(const AVFrame& source, PictureFormat format) {
  const CodecPtr encoder = OpenEncoder(format, source.width, source.height);
  if (!encoder) return std::nullopt;
  const FramePtr frame = NewFrame();
  const PacketPtr packet = NewPacket();
  frame->format = encoder->pix_fmt;
  frame->width = source.width;
  frame->height = source.height;
  // With QSCALE set, the JPEG encoder takes its quantiser from each frame, so the context's value
  // is passed on.
  frame->quality = encoder->global_quality;

  // The order matters: av_frame_get_buffer allocates from the format and size set above, and the
  // conversion fills that buffer before the encoder gets it.
  if (av_frame_get_buffer(frame.get(), 0) < 0 || !ConvertPicture(source, *frame) ||
      avcodec_send_frame(encoder.get(), frame.get()) < 0 ||
      avcodec_receive_packet(encoder.get(), packet.get()) < 0) {
    return std::nullopt;
  }
  // Copied out, as the packet's data goes when the packet is freed on return.
  return std::string(reinterpret_cast<const char*>(packet->data), packet->size);
}

}  // namespace tavrel
