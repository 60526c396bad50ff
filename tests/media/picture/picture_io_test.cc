/*
 * Writes pictures to files and checks what reading, scaling, saving and pngLoad make of them. Many
 * tests start from Stripes, three flat bands, and ExpectStripes samples each band with a tolerance
 * for lossy formats and scaling. Others look at corner colours, where position matters, or at
 * damaged bytes, where an empty result is the pass. The upscaler tests put a shell script in the
 * place of Fennix.exe and learn what it was given from the files it leaves behind.
 */
#include "media/picture/picture_io.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "media/picture/test_pictures.h"
#include "support/host_folder.h"
#include "support/video.h"

namespace tavrel::test {
namespace {

namespace fs = std::filesystem;

// Near both ends of the range, where a wrong range or matrix shows most.
constexpr Color kDark{20, 20, 20};
constexpr Color kLight{240, 240, 240};
constexpr Color kOrange{230, 120, 30};

Image Stripes() {
  Image image(97, 33, kDark);
  image.Fill({0.33, 0, 0.66, 1}, kLight);
  image.Fill({0.66, 0, 1, 1}, kOrange);
  return image;
}

// The last sample lies near the bottom right corner, so that rows missing from the end of a decode
// show up as well.
void ExpectStripes(const Image& image, int tolerance, Color last = kOrange) {
  ASSERT_GT(image.width, 0);
  EXPECT_TRUE(Near(image.AtFraction(0.1, 0.5), kDark, tolerance));
  EXPECT_TRUE(Near(image.AtFraction(0.5, 0.5), kLight, tolerance));
  EXPECT_TRUE(Near(image.AtFraction(0.99, 0.99), last, tolerance));
  EXPECT_EQ(image.AtFraction(0.5, 0.5).a, 255);
}

std::string Converted(const Image& image, const std::string& extension,
                      const std::string& options) {
  return FfmpegFixture(extension, "-i " + Quote(ImageFixture(image)) + " " + options);
}

TEST(PictureIo, PicturesSurviveAWriteAndARead) {
  const TempDir folder;
  const std::pair<const char*, const char*> formats[] = {
      {".png", "png"}, {".bmp", "bmp"}, {".JPG", "mjpeg"}, {".jpeg", "mjpeg"}};
  for (const auto& [extension, codec] : formats) {
    SCOPED_TRACE(extension);
    const int tolerance = std::string(codec) == "mjpeg" ? 4 : 0;
    // The name holds a non-ASCII letter, a space and %d, which FFmpeg's image reader can take for
    // a sequence number; it must be used literally.
    const std::string path = folder / ("é 100%d" + std::string(extension));
    ASSERT_EQ(GDIPlusSaveImageFile(ViewOf(Stripes()), path, {}), 1);
    EXPECT_EQ(GDIPlusReadImageAttr(path), (Size{97, 33}));
    ExpectStripes(ImageOf(GDIPlusReadImageFromFile(path)), tolerance);

    const std::string plain =
        WriteFile(folder / ("plain" + std::string(extension)), ReadFile(path));
    EXPECT_EQ(Probe(plain, "stream=codec_name"), codec);
    ExpectStripes(DecodeImage(plain), tolerance);
  }
}

TEST(PictureIo, EveryKindOfPixelIsReadAndScaled) {
  struct Case {
    const char* extension;
    const char* options;
    Color last = kOrange;
  };
  // Orange as grey by the BT.601 weights: 0.299 * 230 + 0.587 * 120 + 0.114 * 30 = 142.6, so 143.
  constexpr Color kGrey{143, 143, 143};
  const Case cases[] = {{".png", "-pix_fmt gray", kGrey},
                        {".png", "-pix_fmt ya16be", kGrey},
                        {".png", "-pix_fmt rgb48be"},
                        {".png", "-pix_fmt rgba64be"},
                        {".png", "-lavfi 'split[a][b];[a]palettegen[p];[b][p]paletteuse'"},
                        {".jpg", "-q:v 1 -pix_fmt yuvj444p"},
                        {".jpg", "-q:v 1 -sws_flags full_chroma_inp -pix_fmt yuvj420p"},
                        {".jpg", "-c:v ljpeg -pix_fmt bgr24"},
                        {".bmp", "-pix_fmt bgr24"},
                        {".tiff", "-pix_fmt rgb24"},
                        {".webp", "-lossless 1"}};
  for (const auto& [extension, options, last] : cases) {
    SCOPED_TRACE(options);
    const std::string path = Converted(Stripes(), extension, options);
    ExpectStripes(ImageOf(GDIPlusReadImageFromFile(path)), 3, last);
    const Picture scaled = GDIPlusScaleImageFromFile(path, {41, 50});
    EXPECT_EQ(scaled.size, (Size{41, 50}));
    ExpectStripes(ImageOf(scaled), 3, last);
    // Small enough for a JPEG to be decoded at half its size.
    const Picture shrunk = GDIPlusScaleImageFromFile(path, {24, 8});
    EXPECT_EQ(shrunk.size, (Size{24, 8}));
    ExpectStripes(ImageOf(shrunk), 3, last);
  }
}

TEST(PictureIo, AlphaStaysStraightExceptThroughPngLoad) {
  const TempDir folder;
  const Color glass{200, 100, 0, 128};
  for (const char* name : {"glass.bmp", "glass.png"}) {
    ASSERT_EQ(GDIPlusSaveImageFile(ViewOf(Image(8, 8, glass)), folder / name, {}), 1);
    EXPECT_EQ(ImageOf(GDIPlusReadImageFromFile(folder / name)).At(7, 7), glass);
    const Color scaled = ImageOf(GDIPlusScaleImageFromFile(folder / name, {5, 5})).At(2, 2);
    EXPECT_TRUE(Near(scaled, glass, 3));
    EXPECT_NEAR(scaled.a, 128, 1);
  }
  // A PNG by its content, whatever its name.
  for (const char* name : {"glass.png", "png.jpg"}) {
    SCOPED_TRACE(name);
    const Picture loaded = pngLoad(WriteFile(folder / name, ReadFile(folder / "glass.png")));
    EXPECT_TRUE(loaded.premultiplied);
    // Premultiplied: 200 * 128 / 255 gives 100 and 100 * 128 / 255 gives 50, with alpha unchanged.
    EXPECT_EQ(ImageOf(loaded).At(7, 7), (Color{100, 50, 0, 128}));
  }
  // The reverse case: BMP bytes under a .png name keep their straight colour.
  const std::string bmp = WriteFile(folder / "bmp.png", ReadFile(folder / "glass.bmp"));
  EXPECT_EQ(ImageOf(pngLoad(bmp)).At(7, 7), glass);
}

TEST(PictureIo, APhotoIsShownAsItsCameraMeantIt) {
  for (const char* extension : {".jpg", ".png", ".tiff", ".webp"}) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE(testing::Message() << extension << " " << orientation);
      const std::string path = OrientedPicture(Quadrants(64, 48), orientation, extension);
      // Exif orientations 5 to 8 swap the axes, so the size must be given after turning, not as
      // the pixels are stored.
      EXPECT_EQ(GDIPlusReadImageAttr(path), (Size{64, 48}));
      EXPECT_EQ(Corners(ImageOf(GDIPlusReadImageFromFile(path))), "RGBY");
      const Picture scaled = GDIPlusScaleImageFromFile(path, {40, 20});
      EXPECT_EQ(scaled.size, (Size{40, 20}));
      EXPECT_EQ(Corners(ImageOf(scaled)), "RGBY");
      EXPECT_EQ(Corners(ImageOf(pngLoad(path))), "RGBY");
    }
  }
}

TEST(PictureIo, InvisiblePixelsDoNotTintAScaledEdge) {
  Image cut_out(40, 8, {0, 255, 0, 0});
  cut_out.Fill({0, 0, 0.5, 1}, kRed);
  // Column 4 of 9 covers source columns 17.8 to 22.2, centred on the cut at 20, so its alpha is
  // about half of 255. Its colour must stay red: weighting by alpha keeps the hidden green out.
  const Color edge = ImageOf(GDIPlusScaleImageFromFile(ImageFixture(cut_out), {9, 4})).At(4, 2);
  EXPECT_NEAR(edge.a, 128, 10);
  EXPECT_TRUE(Near(edge, kRed, 6));
}

TEST(PictureIo, PngLoadReadsWhateverFfmpegDoes) {
  const TempDir folder;
  const std::string targa =
      WriteFile(folder / "take:%d.tga", ReadFile(ImageFixture(Stripes(), ".tga")));
  ExpectStripes(ImageOf(pngLoad(targa)), 0);
  EXPECT_EQ(ReadNumber(ImageOf(pngLoad(NumberedVideo({.sound = "sine=440"})))), 0);
}

TEST(PictureIo, WhatIsNoWholePictureIsRefused) {
  const TempDir folder;
  const std::string png = ReadFile(ImageFixture(Stripes()));
  constexpr size_t kPngSizeOffset = 16;
  // The size follows the 8-byte signature, the chunk length and the IHDR tag. Both sides become
  // 0x3E00 = 15872, about 1 GB at four bytes a pixel. The explicit length 8 is needed because the
  // bytes include zeros.
  const std::string vast = std::string(png).replace(kPngSizeOffset, 8, "\0\0\x3e\0\0\0\x3e\0", 8);
  // A camera's photo carries a thumbnail, whose end marker is not the photo's.
  const std::string thumbnail = ReadFile(ImageFixture(Image(8, 8, kRed), ".jpg"));
  // A JPEG segment's length counts its own two bytes but not the marker. The segment goes in at
  // offset 2, right after the start marker.
  const size_t length = thumbnail.size() + 2;
  const std::string segment = std::string("\xFF\xE2") + static_cast<char>(length >> 8) +
                              static_cast<char>(length & 0xFF) + thumbnail;
  const std::string jpeg = ReadFile(ImageFixture(Stripes(), ".jpg")).insert(2, segment);
  // Shows that the added segment does no harm, so that the refusals below come from the cuts.
  ASSERT_TRUE(GDIPlusReadImageAttr(WriteFile(folder / "whole.jpg", jpeg)));
  // "BMW" begins with the BMP signature BM, and unended.jpg lacks just the two bytes of its end
  // marker.
  for (const std::string& path :
       {WriteFile(folder / "empty.png", ""), WriteFile(folder / "text.bmp", "BMW for sale, cheap"),
        WriteFile(folder / "cut.png", png.substr(0, png.size() / 2)),
        WriteFile(folder / "cut.jpg", jpeg.substr(0, jpeg.size() * 3 / 4)),
        WriteFile(folder / "unended.jpg", jpeg.substr(0, jpeg.size() - 2)),
        WriteFile(folder / "vast.png", vast), folder / "missing.png", folder.path()}) {
    EXPECT_FALSE(GDIPlusReadImageAttr(path)) << path;
    EXPECT_FALSE(GDIPlusScaleImageFromFile(path, {8, 8})) << path;
    EXPECT_FALSE(pngLoad(path)) << path;
  }
  // The file is good and the target is not: 65536 * 65536 is 2^32 pixels, a count that wraps to 0
  // in 32 bits.
  EXPECT_FALSE(GDIPlusScaleImageFromFile(ImageFixture(Stripes()), {65536, 65536}));
}

TEST(PictureIo, AWriteThatMadeNoFileSaysSo) {
  const TempDir folder;
  // /dev/full can be opened, but writing to it fails for lack of space, so the error comes only
  // once data is written out.
  fs::create_symlink("/dev/full", folder / "full.png");
  for (const char* name : {"a.gif", "a", "missing/a.png", "full.png"}) {
    EXPECT_LT(GDIPlusSaveImageFile(ViewOf(Stripes()), folder / name, {}), 0) << name;
  }
  EXPECT_FALSE(Exists(folder / "a.gif"));
}

TEST(PictureIo, TheUpscalerGetsWhatWeCannotRead) {
  const HostFolder host;
  const std::string result = ImageFixture(Quadrants(64, 48));
  const std::string source = WriteFile(host / "a \"b\" $(touch hacked);.heic", "unknown");
  // The script logs its arguments and the mode of the folder it is to write in, then copies a
  // result only for width 32. It exits with 1 even then, so success has to be judged by the file
  // it leaves.
  WriteFile(host / "Fennix.exe",
            "#!/bin/sh\ncd \"$HOME\"\nprintf '%s|' \"$1\" $3 $4 >> calls\n"
            "stat -c %a \"${2%/*}\" >> calls\nprintf %s \"${2%/*}\" > folder\n"
            "[ $3 = 32 ] && cp " +
                Quote(result) + " \"$2\"\nexit 1\n");
  fs::permissions(host / "Fennix.exe", fs::perms::owner_all);
  host.Run([&] {
    EXPECT_TRUE(GDIPlusScaleImageFromFile(result, {8, 8}));
    const Picture picture = GDIPlusScaleImageFromFile(source, {32, 20});
    ASSERT_EQ(picture.size, (Size{32, 20}));
    EXPECT_EQ(Corners(ImageOf(picture)), "RGBY");
    EXPECT_FALSE(GDIPlusScaleImageFromFile(source, {16, 10}));
  });
  // Two lines, so the readable picture never started the upscaler. Mode 700 keeps the output
  // folder to its owner, and that folder is gone afterwards.
  EXPECT_EQ(ReadFile(host / "calls"), source + "|32|20|700\n" + source + "|16|10|700\n");
  EXPECT_FALSE(Exists(ReadFile(host / "folder")));
  EXPECT_FALSE(Exists(host / "hacked"));
}

TEST(PictureIo, AnUpscalerThatHangsIsEndedWithWhatItStarted) {
  const HostFolder host;
  WriteFile(host / "set.ini", "[Install]\nUpscalerSeconds = 1\n");
  // Records the shell's own process and the sleep it started; both have to end, although the time
  // limit of one second is set for the upscaler as a whole.
  WriteFile(host / "Fennix.exe", "#!/bin/sh\nsleep 600 &\necho $$ $! > \"$HOME/started\"\nwait\n");
  fs::permissions(host / "Fennix.exe", fs::perms::owner_all);
  host.Run([&] {
    EXPECT_FALSE(GDIPlusScaleImageFromFile(WriteFile(host / "a.heic", "unknown"), {32, 20}));
  });
  std::istringstream started(ReadFile(host / "started"));
  int count = 0;
  for (std::string process; started >> process; ++count) {
    // Gone, or a zombie that waits for whoever inherited it.
    std::string status;
    std::getline(std::ifstream("/proc/" + process + "/stat"), status);
    // The process name may itself hold a bracket, so the state is read after the last one. For a
    // process that is gone, npos + 1 wraps to 0 and gives "".
    EXPECT_THAT(status.substr(status.rfind(')') + 1), testing::AnyOf("", testing::StartsWith(" Z")))
        << process;
  }
  EXPECT_EQ(count, 2);
}

TEST(PictureIo, LargePicturesAreKeptAt1920) {
  EXPECT_EQ(LimitPictureSize({1080, 1920}), (Size{1080, 1920}));
  EXPECT_EQ(LimitPictureSize({1500, 1500}), (Size{1500, 1500}));
  // 3000 * 1920 / 4000 = 1440. In the next case 1 * 1920 / 10000 falls below one pixel and is held
  // at 1.
  EXPECT_EQ(LimitPictureSize({4000, 3000}), (Size{1920, 1440}));
  EXPECT_EQ(LimitPictureSize({1, 10000}), (Size{1, 1920}));
}

}  // namespace
}  // namespace tavrel::test
