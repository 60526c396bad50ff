#include "media/picture/picture_rows.h"

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>
#include <fstream>
#include <vector>

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include <libyuv/convert_argb.h>

#include "media/picture/picture.h"
#include "media/picture/row_shrinker.h"
#include "platform/owner.h"
#include "platform/path.h"

namespace tavrel {
namespace {

constexpr int kBytesPerPixel = 4;
constexpr uint32_t kOpaque = 255;

bool IsPlausible(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxPicturePixels / height;
}

// ---- PNG ----

struct PngBytes {
  std::string_view bytes;
  size_t at = 0;
};

void ReadPngBytes(png_structp png, png_bytep out, size_t count) {
  auto* source = static_cast<PngBytes*>(png_get_io_ptr(png));
  if (source->bytes.size() - source->at < count) png_error(png, "cut off");
  std::memcpy(out, source->bytes.data() + source->at, count);
  source->at += count;
}

[[noreturn]] void OnPngError(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }

void OnPngWarning(png_structp /*png*/, png_const_charp /*message*/) {}

struct PngReader {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
  PngReader() = default;
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;
};

// libpng reports a failure by a jump back into this function, over its own frames only.
std::optional<FramePtr> DecodePngRows(const std::string& path, int factor) {
  const auto bytes = ReadWholeFile(path, kMaxPictureFileBytes);
  if (!bytes) return FramePtr();
  PngBytes source{*bytes};
  PngReader reader;
  if (!reader.info) return FramePtr();
  png_structp png = reader.png;
  std::vector<uint8_t> row;
  std::optional<RowShrinker> shrinker;
  if (setjmp(png_jmpbuf(png))) return FramePtr();

  png_set_read_fn(png, &source, ReadPngBytes);
  png_read_info(png, reader.info);
  const png_uint_32 width = png_get_image_width(png, reader.info);
  const png_uint_32 height = png_get_image_height(png, reader.info);
  if (!IsPlausible(width, height)) return FramePtr();
  // The passes of an interlaced picture each cover all of it.
  if (png_get_interlace_type(png, reader.info) != PNG_INTERLACE_NONE) return std::nullopt;
  const bool has_alpha = (png_get_color_type(png, reader.info) & PNG_COLOR_MASK_ALPHA) != 0 ||
                         png_get_valid(png, reader.info, PNG_INFO_tRNS) != 0;
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_filler(png, kOpaque, PNG_FILLER_AFTER);
  png_read_update_info(png, reader.info);
  if (png_get_rowbytes(png, reader.info) != size_t{width} * kBytesPerPixel) return FramePtr();

  row.resize(size_t{width} * kBytesPerPixel);
  shrinker.emplace(Size{static_cast<int>(width), static_cast<int>(height)}, factor,
                   has_alpha ? AlphaOf::Straight : AlphaOf::None);
  for (png_uint_32 y = 0; y < height; ++y) {
    png_read_row(png, row.data(), nullptr);
    shrinker->Add(row.data());
  }
  return shrinker->Finish();
}

// ---- BMP ----

constexpr size_t kBmpInfoAt = 14;
constexpr size_t kBmpHeaderBytes = kBmpInfoAt + 40;
constexpr uint32_t kBmpPlainPixels = 0;

// A BMP of plain pixels, 1, 4, 8, 24 or 32 bits each, its rows read from the file one by one.
std::optional<FramePtr> DecodeBmpRows(const std::string& path, int factor) {
  const std::string header = ReadFileStart(path, kBmpHeaderBytes).value_or("");
  if (header.size() < kBmpHeaderBytes) return FramePtr();
  const auto* at = reinterpret_cast<const uint8_t*>(header.data());
  const uint32_t pixels_at = AV_RL32(at + 10);
  const uint32_t info_bytes = AV_RL32(at + kBmpInfoAt);
  const auto width = static_cast<int32_t>(AV_RL32(at + 18));
  const auto stored_height = static_cast<int32_t>(AV_RL32(at + 22));
  const int bits = AV_RL16(at + 28);
  const uint32_t compression = AV_RL32(at + 30);
  const uint32_t colours = AV_RL32(at + 46);
  if (info_bytes < kBmpHeaderBytes - kBmpInfoAt || compression != kBmpPlainPixels ||
      !(bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32)) {
    return std::nullopt;
  }
  const int64_t height = std::abs(int64_t{stored_height});
  if (!IsPlausible(width, height)) return FramePtr();
  const bool top_down = stored_height < 0;
  const auto row_bytes = static_cast<size_t>((int64_t{width} * bits + 31) / 32 * 4);

  std::ifstream file(path, std::ios::binary);
  // Each entry of the palette is B, G, R and a byte that is not used.
  std::vector<uint8_t> palette(size_t{kBytesPerPixel} << 8);
  if (bits <= 8) {
    const size_t entries = std::min<size_t>(colours == 0 ? size_t{1} << bits : colours, 256);
    file.seekg(static_cast<std::streamoff>(kBmpInfoAt + info_bytes));
    file.read(reinterpret_cast<char*>(palette.data()),
              static_cast<std::streamsize>(entries * kBytesPerPixel));
    if (!file) return FramePtr();
  }
  std::vector<uint8_t> stored(row_bytes);
  const auto read_row = [&](int64_t y) {
    const int64_t index = top_down ? y : height - 1 - y;
    file.seekg(static_cast<std::streamoff>(pixels_at + index * row_bytes));
    file.read(reinterpret_cast<char*>(stored.data()), static_cast<std::streamsize>(row_bytes));
    return static_cast<bool>(file);
  };
  // Most writers leave the fourth byte of 32 bits 0; only one that is not means alpha.
  bool has_alpha = false;
  for (int64_t y = 0; bits == 32 && !has_alpha && y < height; ++y) {
    if (!read_row(y)) return FramePtr();
    for (int x = 0; x < width && !has_alpha; ++x) has_alpha = stored[size_t(x) * 4 + 3] != 0;
  }

  std::vector<uint8_t> row(static_cast<size_t>(width) * kBytesPerPixel);
  RowShrinker shrinker({width, static_cast<int>(height)}, factor,
                       has_alpha ? AlphaOf::Straight : AlphaOf::None);
  for (int64_t y = 0; y < height; ++y) {
    if (!read_row(y)) return FramePtr();
    for (int x = 0; x < width; ++x) {
      uint8_t* pixel = &row[static_cast<size_t>(x) * kBytesPerPixel];
      if (bits >= 24) {
        std::memcpy(pixel, &stored[static_cast<size_t>(x) * (bits / 8)], 3);
        pixel[3] = has_alpha ? stored[static_cast<size_t>(x) * 4 + 3] : kOpaque;
        continue;
      }
      const int per_byte = 8 / bits;
      const int shift = 8 - bits * (x % per_byte + 1);
      const int index = (stored[static_cast<size_t>(x / per_byte)] >> shift) & ((1 << bits) - 1);
      std::memcpy(pixel, &palette[static_cast<size_t>(index) * kBytesPerPixel], 3);
      pixel[3] = kOpaque;
    }
    shrinker.Add(row.data());
  }
  return shrinker.Finish();
}

// ---- TIFF ----

// libtiff would print its complaints.
int IgnoreTiffMessage(TIFF* /*tiff*/, void* /*data*/, const char* /*module*/,
                      const char* /*format*/, va_list /*arguments*/) {
  return 1;
}

using TiffPtr = Owner<TIFF, TIFFClose>;

TiffPtr OpenTiff(const std::string& path) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, IgnoreTiffMessage, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreTiffMessage, nullptr);
  TiffPtr tiff(TIFFOpenExt(path.c_str(), "r", options));
  TIFFOpenOptionsFree(options);
  return tiff;
}

// libtiff reads whole strips or rows of tiles: a band holds those that cover `factor` rows or more.
constexpr int64_t kMostBandBytes = int64_t{64} << 20;

// What a TIFF of 8-bit grey or RGB samples, one after another, holds beside them: nothing, or an
// alpha of either kind.
std::optional<AlphaOf> PlainTiffAlpha(TIFF* tiff) {
  uint16_t bits = 0;
  uint16_t samples = 0;
  uint16_t photometric = 0;
  uint16_t planar = 0;
  uint16_t extra_count = 0;
  uint16_t* extra = nullptr;
  if (TIFFIsTiled(tiff) || !TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits) ||
      !TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples) ||
      !TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) ||
      !TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar) ||
      !TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extra_count, &extra)) {
    return std::nullopt;
  }
  const int colours = photometric == PHOTOMETRIC_RGB ? 3 : 1;
  if (bits != 8 || planar != PLANARCONFIG_CONTIG ||
      (photometric != PHOTOMETRIC_RGB && photometric != PHOTOMETRIC_MINISBLACK) ||
      samples != colours + extra_count || extra_count > 1) {
    return std::nullopt;
  }
  if (extra_count == 0) return AlphaOf::None;
  return extra[0] == EXTRASAMPLE_ASSOCALPHA ? AlphaOf::Premultiplied : AlphaOf::Straight;
}

// One scanline after another, which libtiff decodes as it goes even within one vast strip.
FramePtr DecodeTiffScanlines(TIFF* tiff, int factor, AlphaOf alpha) {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t samples = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  if (!IsPlausible(width, height) || TIFFScanlineSize64(tiff) != uint64_t{width} * samples) {
    return nullptr;
  }
  const bool grey = samples - (alpha == AlphaOf::None ? 0 : 1) == 1;
  std::vector<uint8_t> stored(size_t{width} * samples);
  std::vector<uint8_t> row(size_t{width} * kBytesPerPixel);
  RowShrinker shrinker({static_cast<int>(width), static_cast<int>(height)}, factor, alpha);
  for (uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tiff, stored.data(), y, 0) < 0) return nullptr;
    for (size_t x = 0; x < width; ++x) {
      const uint8_t* sample = &stored[x * samples];
      uint8_t* pixel = &row[x * kBytesPerPixel];
      pixel[0] = grey ? sample[0] : sample[2];
      pixel[1] = grey ? sample[0] : sample[1];
      pixel[2] = sample[0];
      pixel[3] = alpha == AlphaOf::None ? kOpaque : sample[samples - 1];
    }
    shrinker.Add(row.data());
  }
  return shrinker.Finish();
}

std::optional<FramePtr> DecodeTiffRows(const std::string& path, int factor) {
  const TiffPtr tiff = OpenTiff(path);
  if (!tiff) return FramePtr();
  if (const auto alpha = PlainTiffAlpha(tiff.get())) {
    return DecodeTiffScanlines(tiff.get(), factor, *alpha);
  }
  std::array<char, 1024> message{};
  TIFFRGBAImage image{};
  if (!TIFFRGBAImageOK(tiff.get(), message.data()) ||
      !TIFFRGBAImageBegin(&image, tiff.get(), 0, message.data())) {
    return std::nullopt;
  }
  const Owner<TIFFRGBAImage, TIFFRGBAImageEnd> ended(&image);
  // As stored: the caller turns it as its orientation says.
  image.req_orientation = image.orientation;
  if (!IsPlausible(image.width, image.height)) return FramePtr();
  uint32_t unit_rows = 0;
  if (!TIFFGetField(tiff.get(), TIFFIsTiled(tiff.get()) ? TIFFTAG_TILELENGTH : TIFFTAG_ROWSPERSTRIP,
                    &unit_rows) ||
      unit_rows == 0) {
    unit_rows = image.height;
  }
  const int64_t unit = std::min<int64_t>(unit_rows, image.height);
  const int64_t band_rows = (unit + factor - 1) / factor * factor;
  if (band_rows * image.width * kBytesPerPixel > kMostBandBytes) return std::nullopt;

  const int width = static_cast<int>(image.width);
  const int height = static_cast<int>(image.height);
  std::vector<uint32_t> raster(static_cast<size_t>(band_rows * width));
  RowShrinker shrinker({width, height}, factor,
                       image.alpha == 0 ? AlphaOf::None : AlphaOf::Premultiplied);
  for (int y = 0; y < height; y += static_cast<int>(band_rows)) {
    const int rows = static_cast<int>(std::min<int64_t>(band_rows, height - y));
    image.row_offset = y;
    if (!TIFFRGBAImageGet(&image, raster.data(), image.width, rows)) return FramePtr();
    auto* bytes = reinterpret_cast<uint8_t*>(raster.data());
    // R, G, B, A in memory.
    libyuv::ABGRToARGB(bytes, width * kBytesPerPixel, bytes, width * kBytesPerPixel, width, rows);
    for (int row = 0; row < rows; ++row) {
      shrinker.Add(bytes + static_cast<ptrdiff_t>(row) * width * kBytesPerPixel);
    }
  }
  return shrinker.Finish();
}

}  // namespace

std::optional<PictureSize> ReadTiffSize(const std::string& path) {
  const TiffPtr tiff = OpenTiff(path);
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  if (!tiff || !TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || !IsPlausible(width, height)) {
    return std::nullopt;
  }
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &orientation);
  if (orientation < ORIENTATION_TOPLEFT || orientation > ORIENTATION_LEFTBOT) {
    orientation = ORIENTATION_TOPLEFT;
  }
  return PictureSize{static_cast<int>(width), static_cast<int>(height),
                     static_cast<ExifOrientation>(orientation)};
}

int ShrinkFactorFor(const PictureSize& stored, const PictureSize& shown_at) {
  if (shown_at.width <= 0 || shown_at.height <= 0) return 1;
  return std::max(1, std::min(stored.width / shown_at.width, stored.height / shown_at.height));
}

std::optional<FramePtr> DecodeShrunk(const std::string& path, AVCodecID codec, int factor) {
  if (factor < 1) return FramePtr();
  switch (codec) {
    case AV_CODEC_ID_PNG:
      return DecodePngRows(path, factor);
    case AV_CODEC_ID_BMP:
      return DecodeBmpRows(path, factor);
    case AV_CODEC_ID_TIFF:
      return DecodeTiffRows(path, factor);
    default:
      return std::nullopt;
  }
}

}  // namespace tavrel
