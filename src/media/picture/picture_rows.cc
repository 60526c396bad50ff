#include "media/picture/picture_rows.h"

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>
#include <iterator>
#include <vector>

#include <libyuv/convert_argb.h>

#include "media/picture/bmp_rows.h"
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
  const bool has_alpha = (png_get_color_type(png, reader.info) & PNG_COLOR_MASK_ALPHA) != 0 ||
                         png_get_valid(png, reader.info, PNG_INFO_tRNS) != 0;
  // Without libpng's interlace handling, each of the seven passes comes as rows of its own pixels.
  const bool interlaced = png_get_interlace_type(png, reader.info) != PNG_INTERLACE_NONE;
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_filler(png, kOpaque, PNG_FILLER_AFTER);
  png_read_update_info(png, reader.info);
  if (png_get_rowbytes(png, reader.info) != size_t{width} * kBytesPerPixel) return FramePtr();

  row.resize(size_t{width} * kBytesPerPixel);
  shrinker.emplace(Size{static_cast<int>(width), static_cast<int>(height)}, factor,
                   has_alpha ? AlphaOf::Straight : AlphaOf::None,
                   interlaced ? RowOrder::Scattered : RowOrder::Sequential);
  for (int pass = 0; pass < (interlaced ? PNG_INTERLACE_ADAM7_PASSES : 1); ++pass) {
    const png_uint_32 rows = interlaced ? PNG_PASS_ROWS(height, pass) : height;
    // libpng passes over a pass that holds no pixel.
    if (interlaced && PNG_PASS_COLS(width, pass) == 0) continue;
    for (png_uint_32 y = 0; y < rows; ++y) {
      png_read_row(png, row.data(), nullptr);
      if (!interlaced) {
        shrinker->Add(row.data());
        continue;
      }
      shrinker->Add(static_cast<int>(PNG_ROW_FROM_PASS_ROW(y, pass)), row.data(),
                    PNG_PASS_START_COL(pass), PNG_PASS_COL_OFFSET(pass));
    }
  }
  return shrinker->Finish();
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

// How the samples of a TIFF that libtiff decodes a scanline at a time become B,G,R,A, level for
// level as TIFFRGBAImage makes them, though with the alpha kept straight where it is stored so.
struct ScanlineKind {
  uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  int bits = 8;
  int samples = 1;  ///< Stored for each pixel.
  AlphaOf alpha = AlphaOf::None;
  std::array<std::array<uint8_t, 256>, 3> colours{};  ///< R, G, B of a palette's entries.
};

bool IsUnsignedSamples(TIFF* tiff) {
  uint16_t format = SAMPLEFORMAT_UINT;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
  return format == SAMPLEFORMAT_UINT;
}

// A palette of 16-bit levels, or of 8-bit ones from writers that took the field for 8 bits. False
// for a picture of a palette that has none.
bool ReadPalette(TIFF* tiff, ScanlineKind& kind) {
  uint16_t* maps[3] = {};
  if (kind.bits > 8 || !TIFFGetField(tiff, TIFFTAG_COLORMAP, &maps[0], &maps[1], &maps[2])) {
    return false;
  }
  const int entries = 1 << kind.bits;
  const auto is_wide = [&](const uint16_t* map) {
    return std::any_of(map, map + entries, [](uint16_t level) { return level >= 256; });
  };
  const bool wide = std::any_of(std::begin(maps), std::end(maps), is_wide);
  for (size_t channel = 0; channel < 3; ++channel) {
    for (int entry = 0; entry < entries; ++entry) {
      const uint16_t level = maps[channel][entry];
      kind.colours[channel][static_cast<size_t>(entry)] =
          static_cast<uint8_t>(wide ? level >> 8 : level);
    }
  }
  return true;
}

// Unsigned samples of 1, 2, 4, 8 or 16 bits, one pixel after another: grey, RGB or a palette, with
// an alpha or not, or CMYK. Nothing for any other TIFF.
std::optional<ScanlineKind> ScanlineKindOf(TIFF* tiff) {
  ScanlineKind kind;
  uint16_t bits = 0;
  uint16_t samples = 0;
  uint16_t planar = 0;
  uint16_t ink = INKSET_CMYK;
  uint16_t extra_count = 0;
  uint16_t* extra = nullptr;
  if (TIFFIsTiled(tiff) || !IsUnsignedSamples(tiff) ||
      !TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits) ||
      !TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples) ||
      !TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &kind.photometric) ||
      !TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar) ||
      !TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extra_count, &extra) ||
      planar != PLANARCONFIG_CONTIG ||
      !(bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16)) {
    return std::nullopt;
  }
  TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &ink);
  kind.bits = bits;
  kind.samples = samples;
  int colours = 0;
  switch (kind.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
      colours = 1;
      break;
    case PHOTOMETRIC_RGB:
      colours = bits >= 8 ? 3 : 0;
      break;
    case PHOTOMETRIC_PALETTE:
      colours = ReadPalette(tiff, kind) ? 1 : 0;
      break;
    case PHOTOMETRIC_SEPARATED:
      // Any samples beyond the four inks are not shown.
      return ink == INKSET_CMYK && bits == 8 && samples >= 4 ? std::optional(kind) : std::nullopt;
    default:
      break;
  }
  if (colours == 0 || samples != colours + extra_count || extra_count > 1) return std::nullopt;
  if (extra_count == 1 && kind.photometric != PHOTOMETRIC_PALETTE) {
    kind.alpha = extra[0] == EXTRASAMPLE_ASSOCALPHA ? AlphaOf::Premultiplied : AlphaOf::Straight;
  }
  return kind;
}

// Sample `index` of a scanline, in the byte order of this machine.
uint32_t SampleAt(const uint8_t* scanline, size_t index, int bits) {
  if (bits == 8) return scanline[index];
  if (bits == 16) {
    uint16_t sample = 0;
    std::memcpy(&sample, scanline + index * 2, sizeof(sample));
    return sample;
  }
  const size_t bit = index * static_cast<size_t>(bits);
  return (scanline[bit / 8] >> (8 - bits - bit % 8)) & ((1U << bits) - 1);
}

// As TIFFRGBAImage takes a level to 8 bits: a grey sample of 16 bits by its high byte, any other
// of 16 bits by rounding, and fewer bits by stretching them over the range.
uint8_t LevelOf(uint32_t sample, int bits, bool grey) {
  if (bits == 8) return static_cast<uint8_t>(sample);
  if (bits == 16) return static_cast<uint8_t>(grey ? sample >> 8 : (sample + 128) / 257);
  return static_cast<uint8_t>(sample * kOpaque / ((1U << bits) - 1));
}

void ToBgra(const ScanlineKind& kind, const uint8_t* scanline, size_t width, uint8_t* pixel) {
  const int bits = kind.bits;
  const auto samples = static_cast<size_t>(kind.samples);
  for (size_t x = 0; x < width; ++x, pixel += kBytesPerPixel) {
    const size_t first = x * samples;
    const auto level = [&](size_t sample, bool grey = false) {
      return LevelOf(SampleAt(scanline, first + sample, bits), bits, grey);
    };
    pixel[3] = kind.alpha == AlphaOf::None ? kOpaque : level(samples - 1);
    switch (kind.photometric) {
      case PHOTOMETRIC_MINISBLACK:
      case PHOTOMETRIC_MINISWHITE: {
        const uint8_t grey = level(0, true);
        std::fill_n(pixel, 3, kind.photometric == PHOTOMETRIC_MINISWHITE ? kOpaque - grey : grey);
        break;
      }
      case PHOTOMETRIC_RGB:
        pixel[0] = level(2);
        pixel[1] = level(1);
        pixel[2] = level(0);
        break;
      case PHOTOMETRIC_PALETTE: {
        const uint32_t entry = SampleAt(scanline, first, bits);
        for (size_t channel = 0; channel < 3; ++channel)
          pixel[2 - channel] = kind.colours[channel][entry];
        break;
      }
      default: {
        const uint32_t black = kOpaque - scanline[first + 3];
        for (size_t ink = 0; ink < 3; ++ink) {
          pixel[2 - ink] =
              static_cast<uint8_t>(black * (kOpaque - scanline[first + ink]) / kOpaque);
        }
      }
    }
  }
}

// One scanline after another, which libtiff decodes as it goes even within one vast strip.
FramePtr DecodeTiffScanlines(TIFF* tiff, int factor, const ScanlineKind& kind) {
  uint32_t width = 0;
  uint32_t height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  const uint64_t stored_bytes = (uint64_t{width} * kind.samples * kind.bits + 7) / 8;
  if (!IsPlausible(width, height) || TIFFScanlineSize64(tiff) != stored_bytes) return nullptr;
  std::vector<uint8_t> stored(stored_bytes);
  std::vector<uint8_t> row(size_t{width} * kBytesPerPixel);
  RowShrinker shrinker({static_cast<int>(width), static_cast<int>(height)}, factor, kind.alpha);
  for (uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tiff, stored.data(), y, 0) < 0) return nullptr;
    ToBgra(kind, stored.data(), width, row.data());
    shrinker.Add(row.data());
  }
  return shrinker.Finish();
}

// The rows that TIFFRGBAImage decodes at once, shrunk by `factor`: whole strips or rows of tiles,
// as many as cover a whole number of blocks.
int64_t BandRows(TIFF* tiff, int factor) {
  uint32_t height = 0;
  uint32_t unit_rows = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  if (!TIFFGetField(tiff, TIFFIsTiled(tiff) ? TIFFTAG_TILELENGTH : TIFFTAG_ROWSPERSTRIP,
                    &unit_rows) ||
      unit_rows == 0) {
    unit_rows = height;
  }
  const int64_t unit = std::min(unit_rows, height);
  return (unit + factor - 1) / factor * factor;
}

bool FitsBand(TIFF* tiff, int64_t band_rows) {
  uint32_t width = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  return band_rows * width * kBytesPerPixel <= kMostBandBytes;
}

bool IsReadAsRgba(TIFF* tiff) {
  std::array<char, 1024> message{};
  return TIFFRGBAImageOK(tiff, message.data()) != 0;
}

FramePtr DecodeTiffBands(TIFF* tiff, int factor) {
  std::array<char, 1024> message{};
  TIFFRGBAImage image{};
  if (!TIFFRGBAImageBegin(&image, tiff, 0, message.data())) return nullptr;
  const Owner<TIFFRGBAImage, TIFFRGBAImageEnd> ended(&image);
  // As stored: the caller turns it as its orientation says.
  image.req_orientation = image.orientation;
  if (!IsPlausible(image.width, image.height)) return nullptr;
  const int64_t band_rows = BandRows(tiff, factor);
  const int width = static_cast<int>(image.width);
  const int height = static_cast<int>(image.height);
  std::vector<uint32_t> raster(static_cast<size_t>(band_rows * width));
  RowShrinker shrinker({width, height}, factor,
                       image.alpha == 0 ? AlphaOf::None : AlphaOf::Premultiplied);
  for (int y = 0; y < height; y += static_cast<int>(band_rows)) {
    const int rows = static_cast<int>(std::min<int64_t>(band_rows, height - y));
    image.row_offset = y;
    if (!TIFFRGBAImageGet(&image, raster.data(), image.width, rows)) return nullptr;
    auto* bytes = reinterpret_cast<uint8_t*>(raster.data());
    // R, G, B, A in memory.
    libyuv::ABGRToARGB(bytes, width * kBytesPerPixel, bytes, width * kBytesPerPixel, width, rows);
    for (int row = 0; row < rows; ++row) {
      shrinker.Add(bytes + static_cast<ptrdiff_t>(row) * width * kBytesPerPixel);
    }
  }
  return shrinker.Finish();
}

std::optional<FramePtr> DecodeTiffRows(const std::string& path, int factor) {
  const TiffPtr tiff = OpenTiff(path);
  if (!tiff) return FramePtr();
  if (const auto kind = ScanlineKindOf(tiff.get())) {
    return DecodeTiffScanlines(tiff.get(), factor, *kind);
  }
  if (!IsReadAsRgba(tiff.get()) || !FitsBand(tiff.get(), BandRows(tiff.get(), factor))) {
    return std::nullopt;
  }
  return DecodeTiffBands(tiff.get(), factor);
}

// Its bands are largest, a block's rows short of a strip more, at the largest factor.
bool IsTiffReadInRows(const std::string& path) {
  const TiffPtr tiff = OpenTiff(path);
  if (!tiff) return false;
  return ScanlineKindOf(tiff.get()) ||
         (IsReadAsRgba(tiff.get()) &&
          FitsBand(tiff.get(), BandRows(tiff.get(), 1) + RowShrinker::kMostFactor - 1));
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

bool IsReadInRows(const std::string& path, AVCodecID codec) {
  switch (codec) {
    case AV_CODEC_ID_PNG:
      return true;
    case AV_CODEC_ID_BMP:
      return IsBmpReadInRows(path);
    case AV_CODEC_ID_TIFF:
      return IsTiffReadInRows(path);
    default:
      return false;
  }
}

std::optional<FramePtr> DecodeShrunk(const std::string& path, AVCodecID codec, int factor) {
  if (factor < 1) return FramePtr();
  factor = std::min(factor, RowShrinker::kMostFactor);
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
