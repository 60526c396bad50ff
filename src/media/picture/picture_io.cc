#include "media/picture/picture_io.h"

#include <libyuv/planar_functions.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <filesystem>

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include "media/input.h"
#include "media/picture/picture_rows.h"
#include "media/picture/pixel_ops.h"
#include "media/picture/webp_lossless.h"
#include "platform/error.h"
#include "platform/folders.h"
#include "platform/ini.h"
#include "platform/log.h"
#include "platform/path.h"
#include "platform/picture_codec.h"
#include "platform/process.h"
#include "platform/scaler.h"

namespace tavrel {
namespace {

constexpr int kLongestKeptSide = 1920;
constexpr int kBytesPerPixel = 4;

constexpr const char* kUpscaler = "Fennix.exe";
constexpr const char* kUpscalerOutput = "My-IMG-2A382185-95C2-4e2b-9451-162358A0C3A5.png";
// Long enough for a large picture on a slow machine; a helper that hangs must not hold the caller.
constexpr std::chrono::seconds kDefaultUpscalerLimit{30};

std::optional<PictureFormat> FormatByExtension(const std::string& path) {
  if (HasExtension(path, {".jpg", ".jpeg"})) return PictureFormat::Jpeg;
  if (HasExtension(path, {".png"})) return PictureFormat::Png;
  if (HasExtension(path, {".bmp"})) return PictureFormat::Bmp;
  return std::nullopt;
}

/// A clockwise turn, then a flip (FlipBits).
struct Orienting {
  int angle = 0;
  int flip = 0;
};

constexpr std::array<Orienting, 8> kOrientings = {{{0, 0},
                                                   {0, kFlipHorizontal},
                                                   {180, 0},
                                                   {180, kFlipHorizontal},
                                                   {90, kFlipHorizontal},
                                                   {90, 0},
                                                   {270, kFlipHorizontal},
                                                   {270, 0}}};

Orienting OrientingOf(ExifOrientation orientation) {
  return kOrientings.at(static_cast<size_t>(orientation) - 1);
}

Size SizeOf(const AVFrame& frame) { return {frame.width, frame.height}; }

Size SizeOf(const WebpAnimDecoder& decoder) {
  return {apiWebpGetWidth(decoder), apiWebpGetHeight(decoder)};
}

FramePtr AsFrame(ConstPixelView view) {
  return WrapBgra(view.data, view.size.width, view.size.height, view.stride);
}

Picture ToPicture(const AVFrame& frame, Size size) {
  Picture picture = AllocPicture(KernelPixFmt::BgraPicture, size);
  if (!picture || !ConvertPicture(frame, *AsFrame(picture.View()))) return {};
  return picture;
}

// Scaled premultiplied, or the colour of invisible pixels would bleed into the edges of a cut-out.
Picture ScaleWithAlpha(Picture source, Size size) {
  if (!source || source.size == size) return source;
  uint8_t* const from = source.pixels.get();
  libyuv::ARGBAttenuate(from, source.pitch, from, source.pitch, source.size.width,
                        source.size.height);
  Picture scaled = ToPicture(*AsFrame(source.View()), size);
  if (uint8_t* const to = scaled.pixels.get()) {
    libyuv::ARGBUnattenuate(to, scaled.pitch, to, scaled.pitch, size.width, size.height);
  }
  return scaled;
}

Picture GDIPlusScaleBitmap(FramePtr frame, Size size) {
  if (!HasAlpha(FormatOf(*frame))) return ToPicture(*frame, size);
  Picture whole = ToPicture(*frame, SizeOf(*frame));
  frame.reset();
  return ScaleWithAlpha(std::move(whole), size);
}

// Phones store most portrait photos on their side, and only their EXIF says so.
Picture Shown(Picture stored, ExifOrientation orientation) {
  const auto [angle, flip] = OrientingOf(orientation);
  if (!stored || (angle == 0 && flip == 0)) return stored;
  Picture shown = AllocPicture(KernelPixFmt::BgraPicture, Turned(stored.size, angle));
  if (!shown || StretchRGB32AndRotate(stored.View(), angle, flip, shown.View()) <= 0) return {};
  shown.premultiplied = stored.premultiplied;
  return shown;
}

// What a still picture's header says: a TIFF's through libtiff, which reads only its directory.
std::optional<PictureSize> HeaderSize(const std::string& path) {
  return PictureCodecOf(path) == AV_CODEC_ID_TIFF ? ReadTiffSize(path) : ReadPictureSize(path);
}

bool IsReadByRowsOrWhole(AVCodecID codec) {
  return codec == AV_CODEC_ID_PNG || codec == AV_CODEC_ID_BMP || codec == AV_CODEC_ID_TIFF;
}

// A PNG, BMP or TIFF decoded whole costs its decoder's pixels and their copy as B,G,R,A: up to 12
// bytes a pixel, and 200 MB at this many pixels.
bool IsPastWholeDecodeBudget(int64_t width, int64_t height) {
  constexpr int64_t kMostPixelsDecodedWhole = int64_t{4096} * 4096;
  return width * height > kMostPixelsDecodedWhole;
}

// Whether a picture of that size may be decoded. A PNG, BMP or TIFF beyond the budget that cannot
// be read a row at a time is refused from its header, as a picture beyond the largest is.
bool IsWithinBudget(const std::string& path, const PictureSize& size) {
  if (!IsPastWholeDecodeBudget(size.width, size.height)) return true;
  const AVCodecID codec = PictureCodecOf(path);
  return !IsReadByRowsOrWhole(codec) || IsReadInRows(path, codec);
}

// Whether a PNG, BMP or TIFF is beyond the budget by what its header claims, even where the file
// is cut short and the claim not to be trusted for its size: its decoder would still make a
// picture of all of it.
bool ClaimsPastWholeDecodeBudget(const std::string& path, AVCodecID codec) {
  if (!IsReadByRowsOrWhole(codec)) return false;
  if (const auto size = HeaderSize(path)) return IsPastWholeDecodeBudget(size->width, size->height);
  constexpr size_t kPngSizeAt = 16;
  const std::string start = ReadFileStart(path, kPngSizeAt + 8).value_or("");
  if (codec != AV_CODEC_ID_PNG || start.size() < kPngSizeAt + 8) return false;
  const auto* at = reinterpret_cast<const uint8_t*>(start.data()) + kPngSizeAt;
  return IsPastWholeDecodeBudget(AV_RB32(at), AV_RB32(at + 4));
}

// The size of a still picture that may be decoded.
std::optional<PictureSize> StoredSize(const std::string& path) {
  const auto size = HeaderSize(path);
  return size && IsWithinBudget(path, *size) ? size : std::nullopt;
}

// A BMP is read by the rows' reader at every size, so that it shows the same levels however large
// it is drawn: FFmpeg's decoder takes 4-bit channels to 240 at most, and reads no alpha mask of
// 16-bit pixels. So is a PNG or TIFF beyond the budget, at a quarter of what FFmpeg's decoder would
// take: what the rows' reader refuses of one is damaged, and no other decoder is to make a picture
// of all of it.
StillPicture DecodeWhole(const std::string& path, const PictureSize& shown_at = {}) {
  const auto size = HeaderSize(path);
  if (size && !IsWithinBudget(path, *size)) return {};
  const AVCodecID codec = PictureCodecOf(path);
  const bool is_vast = ClaimsPastWholeDecodeBudget(path, codec);
  if (codec == AV_CODEC_ID_BMP || is_vast) {
    std::optional<FramePtr> frame = size ? DecodeShrunk(path, codec, 1) : std::nullopt;
    if (!frame && !is_vast) return DecodePictureFile(path, shown_at);
    if (!frame || !*frame || !size) return {};
    return {.frame = std::move(*frame), .orientation = size->orientation};
  }
  return DecodePictureFile(path, shown_at);
}

// A PNG, BMP or TIFF that is shown much smaller than it is stored is read a row at a time and
// shrunk as it comes. Nothing where it is to be decoded whole.
std::optional<Picture> ReadRowsScaled(const std::string& path, Size size) {
  const AVCodecID codec = PictureCodecOf(path);
  if (codec != AV_CODEC_ID_PNG && codec != AV_CODEC_ID_BMP && codec != AV_CODEC_ID_TIFF) {
    return std::nullopt;
  }
  const auto stored = StoredSize(path);
  if (!stored) return std::nullopt;
  const Size turned = Turned(size, OrientingOf(stored->orientation).angle);
  const int factor = ShrinkFactorFor(*stored, {turned.width, turned.height});
  std::optional<FramePtr> frame =
      factor > 1 ? DecodeShrunk(path, codec, factor) : std::optional<FramePtr>();
  if (!frame) return std::nullopt;
  if (!*frame) return Picture();
  return Shown(GDIPlusScaleBitmap(std::move(*frame), turned), stored->orientation);
}

// libwebp decodes a lossless picture whole and keeps every pixel. Beyond this many bytes of them,
// our own decoder, which keeps a million, shrinks it as its rows come.
constexpr int64_t kMostWholeLosslessBytes = int64_t{64} << 20;

// Null when the lossless picture is damaged: libwebp would refuse it too, after decoding it whole.
std::optional<FramePtr> DecodeVastLossless(const std::string& path, const WebpLayout& layout,
                                           int factor, ExifOrientation& orientation) {
  if (int64_t{layout.width} * layout.height * kBytesPerPixel <= kMostWholeLosslessBytes) {
    return std::nullopt;
  }
  const auto bitstream = apiWebpLosslessBitstream(path);
  if (!bitstream) return std::nullopt;
  const std::span bytes(reinterpret_cast<const uint8_t*>(bitstream->bytes.data()),
                        bitstream->bytes.size());
  // The container's size and the bitstream's must agree.
  if (LosslessWebpSize(bytes) != Size{bitstream->width, bitstream->height}) return FramePtr();
  orientation = bitstream->orientation;
  return DecodeLosslessWebpShrunk(bytes, factor);
}

// A WebP of one picture that is shown much smaller than it is stored is decoded smaller.
Picture ReadWebpScaled(const std::string& path, Size size) {
  const auto layout = apiWebpReadLayout(path);
  if (!layout) return {};
  const int factor = ShrinkFactorFor({layout->width, layout->height}, {size.width, size.height});
  ExifOrientation orientation = ExifOrientation::TopLeft;
  FramePtr frame;
  if (factor > 1 && layout->frame_count == 1) {
    std::optional<FramePtr> lossless = DecodeVastLossless(path, *layout, factor, orientation);
    if (lossless && !*lossless) return {};
    frame = lossless ? std::move(*lossless) : apiWebpDecodeReduced(path, factor, orientation);
  }
  if (!frame) return ScaleWithAlpha(WebpAnimGetFirstFrame(path), size);
  const int angle = OrientingOf(orientation).angle;
  return Shown(GDIPlusScaleBitmap(std::move(frame), Turned(size, angle)), orientation);
}

// `size` is the shown size.
Picture ReadScaled(const std::string& path, Size size) {
  if (std::optional<Picture> picture = ReadRowsScaled(path, size)) return std::move(*picture);
  StillPicture still = DecodeWhole(path, {size.width, size.height});
  if (!still.frame) return ReadWebpScaled(path, size);
  const int angle = OrientingOf(still.orientation).angle;
  return Shown(GDIPlusScaleBitmap(std::move(still.frame), Turned(size, angle)), still.orientation);
}

// "UpscalerSeconds" in section [Install] of "set.ini", a whole number above 0.
std::chrono::seconds UpscalerLimit() {
  const auto setting = ReadIniValue(FindDataFile("set.ini"), "Install", "UpscalerSeconds");
  int seconds = 0;
  if (!setting) return kDefaultUpscalerLimit;
  const char* const end = setting->data() + setting->size();
  const auto [stop, error] = std::from_chars(setting->data(), end, seconds);
  if (error != std::errc() || stop != end || seconds <= 0) return kDefaultUpscalerLimit;
  return std::chrono::seconds(seconds);
}

Picture ReadThroughUpscaler(const std::string& path, Size size) {
  const std::string upscaler = FindDataFile(kUpscaler);
  if (!IsRegularFile(upscaler)) return {};
  const PrivateTempFolder folder;
  // An absolute path cannot be taken for an option.
  std::error_code error;
  const std::string source = std::filesystem::absolute(path, error);
  if (error || folder.path().empty()) return {};

  const std::string output = JoinPath(folder.path(), kUpscalerOutput);
  const bool ended = RunProgram(
      {upscaler, source, output, std::to_string(size.width), std::to_string(size.height)},
      UpscalerLimit());
  return ended ? ReadScaled(output, size) : Picture();
}

FramePtr DecodeFirstPacket(const std::string& path) {
  const InputPtr input = OpenInput(path, {.log_name = "pngLoad"});
  const AVStream* stream = input ? GetFirstStreamOfType(*input, AVMEDIA_TYPE_VIDEO) : nullptr;
  const CodecPtr decoder = stream ? OpenDecoder(*stream) : nullptr;
  if (!decoder) return nullptr;
  decoder->max_pixels = kMaxPicturePixels;
  while (const PacketPtr packet = NextPacket(*input)) {
    if (packet->stream_index == stream->index) return DecodeOnlyPacket(*decoder, *packet);
  }
  return nullptr;
}

}  // namespace

bool IsStillPictureFile(const std::string& path) {
  const AVCodecID codec = PictureCodecOf(path);
  return codec != AV_CODEC_ID_NONE && codec != AV_CODEC_ID_GIF;
}

Picture GDIPlusReadImageFromFile(const std::string& path) {
  const StillPicture still = DecodeWhole(path);
  if (!still.frame) return WebpAnimGetFirstFrame(path);
  return Shown(ToPicture(*still.frame, SizeOf(*still.frame)), still.orientation);
}

Picture GDIPlusScaleImageFromFile(const std::string& path, Size size) {
  if (path.empty() || !PictureBytes(KernelPixFmt::BgraPicture, size)) return {};
  if (Picture picture = ReadScaled(path, size)) return picture;
  return ReadThroughUpscaler(path, size);
}

Picture GDIPlusReadImageWithin(const std::string& path, Size most) {
  const auto size = GDIPlusReadImageAttr(path);
  if (!size) return {};
  const Size within{std::min(size->width, most.width), std::min(size->height, most.height)};
  if (IsEmpty(within)) return {};
  return within == *size ? GDIPlusReadImageFromFile(path) : ReadScaled(path, within);
}

Picture GDIPlusReadImageNoLargerThan(const std::string& path, Size most) {
  const auto size = GDIPlusReadImageAttr(path);
  if (!size || size->width > most.width || size->height > most.height) return {};
  return GDIPlusReadImageFromFile(path);
}

std::optional<Size> GDIPlusReadImageAttr(const std::string& path) {
  if (const auto size = StoredSize(path)) {
    return Turned({size->width, size->height}, OrientingOf(size->orientation).angle);
  }
  if (const auto webp = WebpAnimProbe(path)) return webp->size;
  LogDebug("GDIPlusReadImageAttr %d x %d", 0, 0);
  return std::nullopt;
}

bool IsReadOnlyInRows(const std::string& path) {
  return ClaimsPastWholeDecodeBudget(path, PictureCodecOf(path));
}

bool IsRefusedForItsSize(const std::string& path) {
  if (const auto size = HeaderSize(path)) return !IsWithinBudget(path, *size);
  // A PNG cut short gives no size that may be trusted, and would be decoded whole to learn one.
  return ClaimsPastWholeDecodeBudget(path, PictureCodecOf(path));
}

int GDIPlusSaveImageFile(ConstPixelView picture, const std::string& path,
                         const InputFiles& inputs) {
  PendingFile file;
  // A picture has no setup of its own: a file that could not be made is one not written.
  if (const int result = file.Begin(path, inputs); result < 0) {
    return KindOf(result) == ErrorKind::OutputSetup ? Fail(ErrorKind::Write) : result;
  }
  const auto format = FormatByExtension(path);
  if (!format || IsEmpty(picture)) return Fail(ErrorKind::Write);
  // The scaler may read a little beyond the last row, and the pixels may be a host's.
  const Picture padded = CopyPicture(picture);
  const auto bytes = padded ? EncodePicture(*AsFrame(padded.View()), *format) : std::nullopt;
  if (!bytes) return Fail(ErrorKind::Write);
  if (const int result = file.Append(*bytes); result < 0) return result;
  return file.Commit();
}

Picture pngLoad(const std::string& path) {
  if (path.find('.') == std::string::npos) return {};
  // The loader reads such a picture shrunk, and comes here only when it has refused it as damaged.
  if (IsReadOnlyInRows(path)) return {};
  // The common formats need no demuxer, and so do not wait for g_mutexFFmpeg.
  Picture picture = GDIPlusReadImageFromFile(path);
  // What the reader knows and refuses is damaged, and the demuxer would show the damage.
  if (!picture && !IsPictureFile(path)) {
    if (const FramePtr frame = DecodeFirstPacket(path)) picture = ToPicture(*frame, SizeOf(*frame));
  }
  if (!picture) {
    LogError("pngLoad: err:%d", Fail(ErrorKind::PictureNotLoaded));
  } else if (PictureCodecOf(path) == AV_CODEC_ID_PNG) {
    PremultiplyRGB32(picture.View());
    picture.premultiplied = true;
  }
  return picture;
}

Size LimitPictureSize(Size size) {
  const int longer = std::max(size.width, size.height);
  if (IsEmpty(size) || longer <= kLongestKeptSide) return size;
  const auto limit = [&](int64_t side) {
    return std::max(static_cast<int>(side * kLongestKeptSide / longer), 1);
  };
  return {limit(size.width), limit(size.height)};
}

WebpAnimPtr WebpAnimOpen(const std::string& path) { return apiCreateNalvo(path); }

std::optional<WebpAnimInfo> WebpAnimProbe(const std::string& path) {
  const auto layout = apiWebpReadLayout(path);
  if (!layout) return std::nullopt;
  return WebpAnimInfo{{layout->width, layout->height}, layout->frame_count, layout->duration_us};
}

Picture WebpAnimGetFirstFrame(const std::string& path) {
  const WebpAnimPtr decoder = WebpAnimOpen(path);
  if (!decoder) return {};
  return CopyPicture({apiWebpGetFrame(*decoder, 0).pixels, SizeOf(*decoder)});
}

}  // namespace tavrel
