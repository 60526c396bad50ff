/*
 * Checks the reader that shrinks a picture while decoding it against the same picture taken whole
 * and then averaged in blocks. Kinds lists the formats; for each, the main test builds a file,
 * gets a whole reference from libtiff, from what was put in the file or from FFmpeg, and compares
 * DecodeShrunk with BoxShrunk at several factors. The patterns are made so that a misplaced pixel,
 * row or run changes the levels. The smaller tests after it cover unusual palettes and bit masks,
 * and that a BMP shows the same levels whole and shrunk.
 */
#include "media/picture/picture_rows.h"

#include <tiffio.h>

#include <functional>

#include "media/picture/picture_io.h"
#include "media/picture/test_pictures.h"
#include "platform/picture_codec.h"
#include "support/files.h"
#include "support/picture_files.h"

namespace tavrel::test {
namespace {

// 157 is prime, so the bottom row of blocks is partial at factors 2, 4 and 7; 203 leaves a partial
// column at 2 and 4 and divides evenly by 7. Rows of 203 pixels also end inside a byte at 1 and 4
// bits a pixel.
constexpr int kWidth = 203;
constexpr int kHeight = 157;

// Levels that change from pixel to pixel, so that each block's mean says where its pixels came
// from.
Image Pattern(int width, int height, bool with_alpha) {
  Image image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto level = [](int value) { return static_cast<uint8_t>(value & 0xFF); };
      // Alpha runs from 64 to 255 and never reaches 0, so each pixel keeps a colour that can be
      // compared. The colour levels wrap at 256.
      image.Set(x, y,
                {level((x ^ y) * 7), level(y * 3), level(x * 5 + y),
                 with_alpha ? static_cast<uint8_t>(64 + (x + y) % 192) : uint8_t{255}});
    }
  }
  return image;
}

// Sixteen colours in bands, with stretches of index 0 within rows, whole rows of it and rows of
// it at the top, so that a BMP of runs holds every kind of code.
int BandIndex(int x, int y, int entries) {
  if ((x >= 20 && x < 40) || (y >= 50 && y < 60) || y < 8) return 0;
  // With 16 entries, x = 0, 1, 2 give 1, 8, 15: steps of 7 never repeat an index side by side,
  // which leaves nothing to gather into runs.
  if (y % 17 == 3) return (x * 7 + 1) % entries;  // Unlike neighbours.
  // Stays within 1 to entries - 1, so index 0 never comes from here, and holds for four pixels at
  // a time.
  return (x / 4 + y / 3) % (entries - 1) + 1;
}

std::vector<uint32_t> BandColours(int entries) {
  std::vector<uint32_t> colours;
  for (int entry = 0; entry < entries; ++entry) {
    // Entry 0 is 0x103050 and entry 1 is 0x1F4B7D, as 0xRRGGBB. Since index 0 is not black, pixels
    // that a run skips and a reader leaves at zero would show.
    colours.push_back(static_cast<uint32_t>(entry * 0x0F1B2D + 0x103050) & 0xFFFFFF);
  }
  return colours;
}

// The mean of each block of `factor` x `factor` pixels, its colour weighted by its alpha.
Image BoxShrunk(const Image& image, int factor) {
  // Rounded up so that partial blocks get a pixel too: 203 at factor 4 gives 51 columns, the last
  // of them 3 pixels wide. Dividing by `count` averages only the pixels really there.
  Image shrunk((image.width + factor - 1) / factor, (image.height + factor - 1) / factor);
  for (int cell_y = 0; cell_y < shrunk.height; ++cell_y) {
    for (int cell_x = 0; cell_x < shrunk.width; ++cell_x) {
      double sums[4] = {};
      int count = 0;
      for (int y = cell_y * factor; y < std::min(image.height, (cell_y + 1) * factor); ++y) {
        for (int x = cell_x * factor; x < std::min(image.width, (cell_x + 1) * factor); ++x) {
          const Color pixel = image.At(x, y);
          sums[0] += static_cast<double>(pixel.a) * pixel.b;
          sums[1] += static_cast<double>(pixel.a) * pixel.g;
          sums[2] += static_cast<double>(pixel.a) * pixel.r;
          sums[3] += pixel.a;
          ++count;
        }
      }
      // Dividing by the summed alpha gives a straight colour: level 200 at alpha 255 beside any
      // level at alpha 0 stays 200, with alpha 128. A block with no alpha at all gets 0 rather
      // than a division by zero.
      const auto colour = [&](int channel) {
        return static_cast<uint8_t>(sums[3] > 0 ? sums[channel] / sums[3] + 0.5 : 0);
      };
      shrunk.Set(cell_x, cell_y,
                 {colour(2), colour(1), colour(0), static_cast<uint8_t>(sums[3] / count + 0.5)});
    }
  }
  return shrunk;
}

Image ImageOfFrame(const AVFrame& frame) {
  Image image(frame.width, frame.height);
  // The frame wraps the image's own bytes, so the conversion fills `image` in place and nothing is
  // copied back.
  const FramePtr target = WrapBgra(image.bgra.data(), image.width, image.height, image.width * 4);
  EXPECT_TRUE(ConvertPicture(frame, *target));
  return image;
}

Image WholeThroughFfmpeg(const std::string& path) {
  const StillPicture still = DecodePictureFile(path);
  // An empty image has no width, which the ASSERT_GT in the main test turns into a failure.
  if (!still.frame) return {};
  return ImageOfFrame(*still.frame);
}

// What TIFFRGBAImage gives, with its alpha made straight again.
Image WholeThroughLibtiff(const std::string& path) {
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return {};
  uint32_t width = 0;
  uint32_t height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  std::vector<uint32_t> raster(size_t{width} * height);
  // The top-left orientation puts the first row of the raster at the top; libtiff's plain call
  // starts from the bottom. The file is closed before the result is looked at, so that both
  // outcomes release it.
  const bool read =
      TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0) != 0;
  TIFFClose(tiff);
  if (!read) return {};
  Image image(static_cast<int>(width), static_cast<int>(height));
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t pixel = raster[size_t{y} * width + x];
      image.Set(static_cast<int>(x), static_cast<int>(y),
                {static_cast<uint8_t>(TIFFGetR(pixel)), static_cast<uint8_t>(TIFFGetG(pixel)),
                 static_cast<uint8_t>(TIFFGetB(pixel)), static_cast<uint8_t>(TIFFGetA(pixel))});
    }
  }
  return image;
}

std::string Converted(const Image& image, const std::string& extension,
                      const std::string& options) {
  return FfmpegFixture(extension, "-i " + Quote(ImageFixture(image)) + " " + options);
}

std::string Written(const std::string& recipe, const std::string& extension,
                    const std::function<std::string()>& bytes) {
  return Fixture(recipe, extension, [&](const std::string& path) { WriteFile(path, bytes()); });
}

std::string Tiff(const std::string& recipe, const TiffShape& shape,
                 const std::function<void(int y, int plane, uint8_t* scanline)>& row) {
  return Fixture(recipe, ".tiff", [&](const std::string& path) { WriteTiff(path, shape, row); });
}

struct Kind {
  const char* name;
  std::function<std::string()> fixture;
  // Handed to the reader as it is, so it must match what `fixture` writes.
  AVCodecID codec;
  /// The judge: libtiff's TIFFRGBAImage, which must be met exactly; else what the file holds, as
  /// `holds` gives it, or FFmpeg's decoder.
  bool libtiff_judges = false;
  // Left empty, it tests as false and the choice falls to FFmpeg's decoder.
  std::function<Image()> holds;
  // FFmpeg's converter drops the low byte of a 16-bit sample, where libpng and this reader round
  // it: about half the levels differ by 1.
  double most_difference = 0.2;
};

double MeanAlphaDifference(const Image& a, const Image& b) {
  double sum = 0;
  for (size_t i = 3; i < a.bgra.size(); i += 4) sum += std::abs(a.bgra[i] - b.bgra[i]);
  return sum / (a.width * a.height);
}

std::vector<Kind> Kinds() {
  const Image opaque = Pattern(kWidth, kHeight, false);
  const Image glass = Pattern(kWidth, kHeight, true);
  const auto png = [&](const Image& image, const std::string& pixels) {
    // Captured by value, since `opaque` and `glass` are gone once Kinds returns and the closure
    // runs later. The ildct flag makes FFmpeg's PNG encoder interlace.
    return [=] { return Converted(image, ".png", "-flags +ildct -pix_fmt " + pixels); };
  };
  const auto bmp = [&](const std::string& pixels) {
    return [=] { return Converted(opaque, ".bmp", "-pix_fmt " + pixels); };
  };
  const auto tiff = [&](const Image& image, const std::string& pixels) {
    return [=] { return Converted(image, ".tiff", "-compression_algo lzw -pix_fmt " + pixels); };
  };
  const auto runs = [](int bits, bool top_down) {
    return [=] {
      // Files of 8 bits also use just 16 colours, so both depths draw the same bands.
      const int entries = 1 << std::min(bits, 4);
      const RunLengthBmpShape shape{kWidth, kHeight, bits, BandColours(entries), top_down};
      return Written("runs " + std::to_string(bits) + (top_down ? " top down" : ""), ".bmp", [&] {
        return RunLengthBmp(shape, [&](int y, std::vector<uint8_t>& row) {
          for (int x = 0; x < kWidth; ++x) row[x] = static_cast<uint8_t>(BandIndex(x, y, entries));
        });
      });
    };
  };
  const auto masked = [&](const Image& image, const MaskedBmpShape& shape, const char* recipe) {
    return [=] {
      return Written(recipe, ".bmp", [&] {
        return MaskedBmp(shape, [&](int x, int y, uint8_t* pixel) {
          const Color colour = image.At(x, y);
          pixel[0] = colour.b;
          pixel[1] = colour.g;
          pixel[2] = colour.r;
          pixel[3] = colour.a;
        });
      });
    };
  };
  const auto palette_tiff = [](int bits) {
    return [=] {
      const int entries = 1 << bits;
      std::vector<uint16_t> levels(static_cast<size_t>(entries) * 3);
      const std::vector<uint32_t> colours = BandColours(entries);
      for (int entry = 0; entry < entries; ++entry) {
        for (int channel = 0; channel < 3; ++channel) {
          // TIFF keeps all reds, then all greens, then all blues, as 16-bit levels; * 257 takes
          // 0xFF to 0xFFFF. With 16 entries, entry 1 puts 0x1F1F at 1, 0x4B4B at 17 and 0x7D7D at
          // 33.
          levels[static_cast<size_t>(channel * entries + entry)] =
              static_cast<uint16_t>(((colours[entry] >> (16 - 8 * channel)) & 0xFF) * 257);
        }
      }
      return Tiff("palette " + std::to_string(bits),
                  {.width = kWidth,
                   .height = kHeight,
                   .photometric = PHOTOMETRIC_PALETTE,
                   .bits = bits,
                   .colours = levels},
                  [&](int y, int /*plane*/, uint8_t* scanline) {
                    for (int x = 0; x < kWidth; ++x) {
                      const int bit = x * bits;
                      // Packs from the high bit down: at 4 bits, x = 0 is shifted by 4 and x = 1
                      // by 0. As bits are only ORed in, the scanline must arrive zeroed.
                      scanline[bit / 8] |= BandIndex(x, y, entries) << (8 - bits - bit % 8);
                    }
                  });
    };
  };
  // Interlaced PNG spreads a picture over seven passes, and tiny sizes leave some of them empty: 3
  // x 2 has no pixels in passes 2, 3 and 5, and 1 x 9 has none in 2, 4 and 6.
  return {
      {"interlaced PNG with alpha", png(glass, "rgba"), AV_CODEC_ID_PNG},
      {"interlaced PNG of 16 bits", png(opaque, "rgb48be"), AV_CODEC_ID_PNG, false, {}, 0.6},
      {"interlaced PNG of a palette", png(opaque, "pal8"), AV_CODEC_ID_PNG},
      {"interlaced grey PNG of 3 x 2",
       [] { return Converted(Pattern(3, 2, false), ".png", "-flags +ildct -pix_fmt gray"); },
       AV_CODEC_ID_PNG},
      {"interlaced PNG of 1 x 9",
       [] { return Converted(Pattern(1, 9, false), ".png", "-flags +ildct -pix_fmt rgb24"); },
       AV_CODEC_ID_PNG},
      {"BMP of runs of 8 bits", runs(8, false), AV_CODEC_ID_BMP},
      {"BMP of runs of 8 bits from the top", runs(8, true), AV_CODEC_ID_BMP},
      {"BMP of runs of 4 bits", runs(4, false), AV_CODEC_ID_BMP},
      {"BMP of 5-5-5", bmp("rgb555le"), AV_CODEC_ID_BMP},
      {"BMP of 5-6-5", bmp("rgb565le"), AV_CODEC_ID_BMP},
      // FFmpeg widens 4 bits by a shift alone, so that its white is 240.
      {"BMP of 4-4-4",
       masked(opaque, {kWidth, kHeight, 16, {0x0F00, 0x00F0, 0x000F}, 40, false}, "444"),
       AV_CODEC_ID_BMP, false,
       [opaque] {
         Image cut = opaque;
         for (size_t i = 0; i < cut.bgra.size(); ++i) {
           // Keeps the top four bits and repeats them: 0xAB becomes 0xAA and 0xFF stays 0xFF.
           // Alpha is left alone, as the file has no mask for it.
           if (i % 4 != 3) cut.bgra[i] = static_cast<uint8_t>((cut.bgra[i] >> 4) * 0x11);
         }
         return cut;
       }},
      {"BMP of 5-6-5 from the top",
       masked(opaque, {kWidth, kHeight, 16, {0xF800, 0x07E0, 0x001F}, 40, true}, "565 top down"),
       AV_CODEC_ID_BMP},
      {"BMP of R,G,B,A in a V5 header",
       masked(glass, {kWidth, kHeight, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 124, false},
              "rgba v5"),
       AV_CODEC_ID_BMP},
      {"TIFF of 16-bit RGB", tiff(opaque, "rgb48le"), AV_CODEC_ID_TIFF, true},
      {"TIFF of 16-bit RGBA", tiff(glass, "rgba64le"), AV_CODEC_ID_TIFF, false, {}, 0.7},
      {"TIFF of 16-bit grey", tiff(opaque, "gray16le"), AV_CODEC_ID_TIFF, true},
      {"TIFF of a palette", tiff(opaque, "pal8"), AV_CODEC_ID_TIFF, true},
      {"TIFF of one bit", tiff(opaque, "monob"), AV_CODEC_ID_TIFF, true},
      {"TIFF of one bit, white at 0", tiff(opaque, "monow"), AV_CODEC_ID_TIFF, true},
      {"TIFF of a palette of 4 bits in one strip", palette_tiff(4), AV_CODEC_ID_TIFF, true},
      {"TIFF of CMYK in one strip",
       [opaque] {
         return Tiff("cmyk",
                     {.width = kWidth,
                      .height = kHeight,
                      .photometric = PHOTOMETRIC_SEPARATED,
                      .samples = 4},
                     [&](int y, int /*plane*/, uint8_t* scanline) {
                       for (int x = 0; x < kWidth; ++x) {
                         const Color colour = opaque.At(x, y);
                         uint8_t* inks = scanline + static_cast<ptrdiff_t>(x) * 4;
                         inks[0] = static_cast<uint8_t>(255 - colour.r);
                         inks[1] = static_cast<uint8_t>(255 - colour.g);
                         inks[2] = static_cast<uint8_t>(255 - colour.b);
                         // Black stays at 127 or less, so that it never hides the other three
                         // inks.
                         inks[3] = static_cast<uint8_t>((x * 3) & 0x7F);
                       }
                     });
       },
       AV_CODEC_ID_TIFF, true},
      {"TIFF of 16-bit grey, white at 0, in one strip",
       [] {
         return Tiff("grey 16 white",
                     {.width = kWidth,
                      .height = kHeight,
                      .photometric = PHOTOMETRIC_MINISWHITE,
                      .bits = 16},
                     [&](int y, int /*plane*/, uint8_t* scanline) {
                       for (int x = 0; x < kWidth; ++x) {
                         // Both bytes vary, so the way 16 bits become 8 matters. Towards the
                         // bottom right the sum passes 65535 and wraps in the cast.
                         const auto level = static_cast<uint16_t>(x * 311 + y * 97);
                         std::memcpy(scanline + static_cast<ptrdiff_t>(x) * 2, &level, 2);
                       }
                     });
       },
       AV_CODEC_ID_TIFF, true},
  };
}

// Each kind read a row at a time, against the same picture decoded whole and then shrunk: exactly
// what TIFFRGBAImage gives, where it is the judge, and within a mean of 0.2 levels of the others.
TEST(PictureRows, EveryKindShrinksAsItsWholePictureDoes) {
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    const std::string path = kind.fixture();
    const Image whole = kind.libtiff_judges ? WholeThroughLibtiff(path)
                        : kind.holds        ? kind.holds()
                                            : WholeThroughFfmpeg(path);
    ASSERT_GT(whole.width, 0);
    for (const int factor : {1, 2, 4, 7}) {
      SCOPED_TRACE(factor);
      const std::optional<FramePtr> shrunk = DecodeShrunk(path, kind.codec, factor);
      // Two things may be missing, the optional's value and the frame inside it, and either would
      // make **shrunk invalid.
      ASSERT_TRUE(shrunk && *shrunk);
      const Image reduced = ImageOfFrame(**shrunk);
      const Image expected = BoxShrunk(whole, factor);
      ASSERT_EQ(reduced.width, expected.width);
      ASSERT_EQ(reduced.height, expected.height);
      const double most = kind.libtiff_judges ? 0 : kind.most_difference;
      EXPECT_LE(MeanDifference(reduced, expected), most);
      EXPECT_LE(MeanAlphaDifference(reduced, expected), most);
    }
    // Right pixels do not tell how they were read, so this is asked separately.
    EXPECT_TRUE(IsReadInRows(path, kind.codec));
  }
}

// libtiff gives no picture of it, and its indices pass every palette that this reader holds.
TEST(PictureRows, APaletteOfSixteenBitsGivesNoPicture) {
  // Three channels of 65536 entries each. Filling the 128 bytes of a row with 0xFF makes each of
  // its 64 indices 65535, the last entry.
  const std::vector<uint16_t> colours(size_t{3} << 16, 0x8000);
  const std::string path =
      Tiff("palette of 16 bits",
           {.width = 64,
            .height = 48,
            .photometric = PHOTOMETRIC_PALETTE,
            .bits = 16,
            .colours = colours},
           [](int /*y*/, int /*plane*/, uint8_t* scanline) { std::fill_n(scanline, 128, 0xFF); });
  const std::optional<FramePtr> shrunk = DecodeShrunk(path, AV_CODEC_ID_TIFF, 2);
  EXPECT_TRUE(!shrunk || !*shrunk);
}

// Bits 0 and 8 of red: its 9 bits from the lowest to the highest, cut to their top 8.
TEST(PictureRows, AMaskWithGapsTakesItsBitsAsTheyLie) {
  std::string bytes = MaskedBmp({8, 4, 16, {0xF800, 0x07E0, 0x001F}, 40, false},
                                [](int, int, uint8_t* pixel) { std::fill_n(pixel, 4, 0xFF); });
  // The masks follow the 14-byte file header and the 40-byte info header.
  constexpr size_t kRedMaskAt = 54;
  bytes.replace(kRedMaskAt, 4, std::string("\x01\x01\0\0", 4));
  const TempDir folder;
  const std::optional<FramePtr> shrunk =
      DecodeShrunk(WriteFile(folder / "gaps.bmp", bytes), AV_CODEC_ID_BMP, 2);
  ASSERT_TRUE(shrunk && *shrunk);
  // With both mask bits set, the nine bits from 0 to 8 read 0x101 = 257, and 257 >> 1 = 128. Green
  // and blue fill their masks and give 255.
  EXPECT_EQ(ImageOfFrame(**shrunk).At(1, 1), (Color{128, 255, 255}));
}

// Read whole, as it is drawn at its own size or larger, and shrunk: 4-bit channels reach 255, and
// a mask of alpha in 16-bit pixels holds.
TEST(PictureRows, ABmpShowsTheSameLevelsWholeAsShrunk) {
  const TempDir folder;
  // The left four columns are opaque and the right four transparent, an even split, so that factor
  // 2 mixes the two in no block.
  const auto fill = [](int x, int, uint8_t* pixel) {
    const uint8_t bgra[] = {0, 128, 255, static_cast<uint8_t>(x < 4 ? 255 : 0)};
    std::copy_n(bgra, 4, pixel);
  };
  // Green 128 in 4 bits is 8, and 8 * 17 = 136. In 5 bits it is 16, and 16 * 255 / 31 rounds to
  // 132.
  const std::pair<MaskedBmpShape, Color> cases[] = {
      {{8, 4, 16, {0x0F00, 0x00F0, 0x000F}, 40, false}, {255, 136, 0, 255}},
      {{8, 4, 16, {0x7C00, 0x03E0, 0x001F, 0x8000}, 124, false}, {255, 132, 0, 255}},
  };
  for (const auto& [shape, left] : cases) {
    SCOPED_TRACE(shape.header_bytes);
    const std::string path = WriteFile(folder / "levels.bmp", MaskedBmp(shape, fill));
    const Image whole = ImageOf(GDIPlusReadImageFromFile(path));
    const std::optional<FramePtr> shrunk = DecodeShrunk(path, AV_CODEC_ID_BMP, 2);
    ASSERT_TRUE(shrunk && *shrunk);
    EXPECT_EQ(whole.At(0, 0), left);
    EXPECT_EQ(ImageOfFrame(**shrunk).At(0, 0), left);
    // Without a fourth mask the file carries no alpha, so the right half must come out opaque too.
    EXPECT_EQ(whole.At(7, 0).a, shape.masks.size() == 4 ? 0 : 255);
  }
}

}  // namespace
}  // namespace tavrel::test
