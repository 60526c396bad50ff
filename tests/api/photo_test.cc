#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "api/project_support.h"
#include "support/picture_files.h"

namespace tavrel::test {
namespace {

namespace fs = std::filesystem;

using Media = std::unique_ptr<TavrelMedia, decltype(&MediaClose)>;
using Size = std::pair<int, int>;

Media Open(const std::string& path) { return {MediaOpen(path.c_str()), MediaClose}; }

Image Still(const Media& media, int64_t time = 0) {
  Image image(96, 54);
  EXPECT_EQ(MediaSnapshot(media.get(), time, 96, 54, image.bgra.data(), 1), 1) << time;
  return image;
}

Size InfoSize(const std::string& path) {
  VEVideoInfo video{};
  EXPECT_EQ(qvVEGetMediaInfo(path.c_str(), nullptr, nullptr, &video), 1) << path;
  return {video.width, video.height};
}

Size LiteSize(const std::string& path) {
  VEVideoInfo video{};
  EXPECT_EQ(qvVEGetMediaInfoLite(path.c_str(), nullptr, nullptr, &video), 1) << path;
  return {video.width, video.height};
}

class Photo : public testing::Test {
 protected:
  ~Photo() override { qvVEImageCacheClear(); }
};

TEST_F(Photo, ShowsAsItsCameraMeantItEverywhere) {
  constexpr int kOrientations = 8;
  constexpr int64_t kShot = 5 * kFrame;
  Project project;
  std::vector<std::string> photos;
  for (int orientation = 1; orientation <= kOrientations; ++orientation) {
    photos.push_back(OrientedPicture(Quadrants(kWidth, kHeight), orientation));
    project.AddScene(photos.back(), (orientation - 1) * kShot, orientation * kShot);
  }
  const std::vector<Image> frames = DecodeFrames(project.Export());
  ASSERT_EQ(frames.size(), size_t{kOrientations * 5});
  for (int orientation = 1; orientation <= kOrientations; ++orientation) {
    SCOPED_TRACE(orientation);
    const std::string& photo = photos[orientation - 1];
    EXPECT_EQ(InfoSize(photo), (Size{kWidth, kHeight}));
    EXPECT_EQ(LiteSize(photo), (Size{kWidth, kHeight}));
    const int64_t middle = (orientation - 1) * kShot + 2 * kFrame;
    EXPECT_EQ(Corners(project.Snapshot(middle)), "RGBY");
    EXPECT_EQ(Corners(frames.at(middle / kFrame)), "RGBY");

    const Media media = Open(photo);
    EXPECT_EQ(Corners(Still(media)), "RGBY");
    const ImageCacheEntry* cached = qvVEImageCacheSearch(photo.c_str());
    ASSERT_TRUE(cached);
    EXPECT_EQ((Size{cached->width, cached->height}), (Size{kWidth, kHeight}));
  }
}

TEST_F(Photo, IsKnownByItsContentWhateverItsName) {
  struct Case {
    std::string fixture;
    const char* name;
    bool is_still = true;  ///< Kept in the picture cache once it is drawn.
  };
  const Image quadrants = Quadrants(kWidth, kHeight);
  const Case cases[] = {
      {OrientedPicture(quadrants, 6), "jpeg.png"},
      {OrientedPicture(quadrants, 6), "jpeg.jfif"},
      {OrientedPicture(quadrants, 3, ".png"), "png.jpg"},
      {OrientedPicture(quadrants, 8, ".tiff"), "tiff.jpeg"},
      {ImageFixture(quadrants, ".bmp"), "bmp.png"},
      {ImageFixture(quadrants, ".gif"), "gif.jpg"},
      {OrientedPicture(quadrants, 6, ".webp"), "webp.webp"},
      {OrientedPicture(quadrants, 5, ".webp"), "webp.jpg"},
      {OrientedAnimation(quadrants, 7), "animated.webp", false},
      {OrientedAnimation(quadrants, 6), "animated.gif", false},
  };
  const TempDir folder;
  for (const auto& [fixture, name, is_still] : cases) {
    SCOPED_TRACE(name);
    const std::string path = WriteFile(folder / name, ReadFile(fixture));
    EXPECT_EQ(InfoSize(path), (Size{kWidth, kHeight}));
    EXPECT_EQ(LiteSize(path), (Size{kWidth, kHeight}));
    Project project;
    project.AddScene(path, 0, kSecond);
    EXPECT_EQ(Corners(project.Snapshot(0)), "RGBY");

    const Media media = Open(path);
    ASSERT_TRUE(media);
    EXPECT_EQ(Corners(Still(media)), "RGBY");
    const ImageCacheEntry* cached = qvVEImageCacheSearch(path.c_str());
    EXPECT_EQ(cached != nullptr, is_still);
    if (cached) {
      EXPECT_EQ((Size{cached->width, cached->height}), (Size{kWidth, kHeight}));
    }
  }
}

// Runs `work` in a process that starts afresh, as a death test does, so that neither the threads
// nor the memory of this one count. Its peak memory, or -1 when `work` fails. The child removes
// its own copies of `folders` as it ends.
int64_t PeakBytesOf(const std::function<bool()>& work,
                    std::initializer_list<const TempDir*> folders) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Counted alike by the child, which runs only this test, again up to this call.
  static std::map<std::string, int> runs;
  const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
  std::string test_name = std::string(test.test_suite_name()) + "." + test.name();
  std::ranges::replace(test_name, '/', '.');
  const std::string name =
      "tavrel-peak-" + test_name + "-" + std::to_string(++runs[test_name]) + "-of-";
  const auto report = [&](pid_t parent) {
    return (fs::temp_directory_path() / (name + std::to_string(parent))).string();
  };
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer holds freed memory back from reuse, where the peak would count it as held.
  const char* const options = std::getenv("ASAN_OPTIONS");
  const bool had_options = options != nullptr;
  const std::string kept_options = had_options ? options : "";
  setenv("ASAN_OPTIONS", (kept_options + ":quarantine_size_mb=0").c_str(), 1);
#endif
  EXPECT_EXIT(
      {
        const bool passed = work();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        constexpr int64_t kKilobyte = 1024;
        WriteFile(report(getppid()), std::to_string(passed ? usage.ru_maxrss * kKilobyte : -1));
        for (const TempDir* folder : folders) fs::remove_all(folder->path());
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
#if defined(__SANITIZE_ADDRESS__)
  if (had_options) {
    setenv("ASAN_OPTIONS", kept_options.c_str(), 1);
  } else {
    unsetenv("ASAN_OPTIONS");
  }
#endif
  const std::string path = report(getpid());
  const int64_t peak = Exists(path) ? std::stoll(ReadFile(path)) : -1;
  fs::remove(path);
  return peak;
}

struct Use {
  const char* name;
  std::function<bool(const std::string& picture)> passes;  ///< Runs in a child of its own.
};

// A filter that shows `picture` as a texture, and one that has it as its look-up table.
std::pair<std::string, std::string> FiltersOf(const std::string& picture, const TempDir& folder) {
  WriteFile(folder / "texture/filter.frag",
            "varying vec2 textureCoordinate;\n"
            "uniform sampler2D inputImageTexture, picture;\n"
            "void main() { gl_FragColor = texture2D(picture, textureCoordinate); }\n");
  WriteFile(folder / "texture/picture.jpg", ReadFile(picture));
  WriteFile(folder / "table/Lut.png", ReadFile(picture));
  return {WriteFile(folder / "texture/filter.json",
                    R"({"fragShader": "filter.frag",
                        "textureParams": [{"paramName": "picture", "source": "picture.jpg"}]})"),
          WriteFile(folder / "table/look.frag",
                    "varying vec2 textureCoordinate;\n"
                    "uniform sampler2D iChannel[2];\n"
                    "void main() { gl_FragColor = texture2D(iChannel[1], textureCoordinate); }\n")};
}

bool Shows(const std::string& filter, const char* corners) {
  Project project(640, 360);
  project.AddScene(PlainPicture(kWhite), 0, kSecond);
  return qvVEAddFilter(project, filter.c_str(), 0, kSecond) != nullptr &&
         Corners(project.Snapshot(kFrame)) == corners;
}

// Blue at the top left quarter, red elsewhere.
bool IsBlue(int x, int y, int width, int height) { return x < width / 2 && y < height / 2; }

// A BMP of one bit a pixel, which ffmpeg cannot write: at 8 bits, the vast one would take 201 MB
// of disk.
std::string QuarterBmp(int width, int height) {
  return Fixture("quarters " + std::to_string(width) + "x" + std::to_string(height), ".bmp",
                 [&](const std::string& path) {
                   const int row_bytes = (width + 31) / 32 * 4;
                   std::string bytes(62, '\0');
                   const auto put = [&](size_t at, uint32_t value, int count) {
                     for (int i = 0; i < count; ++i) bytes[at + i] = char(value >> (8 * i));
                   };
                   put(0, 'B' | 'M' << 8, 2);
                   put(2, 62 + row_bytes * height, 4);
                   put(10, 62, 4);
                   put(14, 40, 4);
                   put(18, width, 4);
                   put(22, height, 4);
                   put(26, 1, 2);
                   put(28, 1, 2);
                   put(46, 2, 4);
                   put(54, 0x0000FF, 4);  // B, G, R: blue.
                   put(58, 0xFF0000, 4);  // Red.
                   // Rows from the bottom up.
                   std::string red(row_bytes, '\xFF');
                   std::string top = red;
                   std::fill_n(top.begin(), width / 16, '\0');
                   for (int y = height - 1; y >= 0; --y) bytes += y < height / 2 ? top : red;
                   WriteFile(path, bytes);
                 });
}

std::string RunsBmp(int width, int height, int bits) {
  const std::string recipe =
      "runs " + std::to_string(bits) + " " + std::to_string(width) + "x" + std::to_string(height);
  return Fixture(recipe, ".bmp", [&](const std::string& path) {
    WriteFile(path, RunLengthBmp({width, height, bits, {0x000000, 0x0000FF, 0xFF0000}},
                                 [&](int y, std::vector<uint8_t>& row) {
                                   std::fill(row.begin(), row.end(), 2);
                                   if (IsBlue(0, y, width, height))
                                     std::fill_n(row.begin(), width / 2, 1);
                                 }));
  });
}

// In one strip, as libtiff writes it: 8 bits of a palette, or 16 bits of R, G and B.
std::string OneStripTiff(int width, int height, int bits) {
  const std::string recipe = "one strip " + std::to_string(bits) + " " + std::to_string(width) +
                             "x" + std::to_string(height);
  return Fixture(recipe, ".tiff", [&](const std::string& path) {
    TiffShape shape{.width = width, .height = height, .bits = bits};
    if (bits == 8) {
      shape.photometric = 3;  // A palette: blue, then red.
      shape.colours.assign(256 * 3, 0);
      shape.colours[0] = 0xFFFF;
      shape.colours[2 * 256 + 1] = 0xFFFF;
    } else {
      shape.photometric = 2;  // RGB.
      shape.samples = 3;
    }
    // Each row is one of two, made once: the vast picture has 201 million pixels.
    std::vector<uint16_t> red(static_cast<size_t>(width) * 3);
    for (size_t x = 0; x < red.size(); x += 3) red[x] = 0xFFFF;
    std::vector<uint16_t> top = red;
    for (size_t x = 0; x < top.size() / 2; x += 3) std::swap(top[x], top[x + 2]);
    WriteTiff(path, shape, [&](int y, int /*plane*/, uint8_t* scanline) {
      const bool is_top = IsBlue(0, y, width, height);
      if (bits == 8) {
        std::fill_n(scanline, is_top ? width / 2 : 0, 1);
        return;
      }
      std::memcpy(scanline, (is_top ? top : red).data(), red.size() * sizeof(uint16_t));
    });
  });
}

// Bits the lowest of each byte first; a prefix code's bits from its highest.
class BitWriter {
 public:
  void Put(uint32_t value, int count) {
    for (int bit = 0; bit < count; ++bit) PutBit((value >> bit) & 1);
  }
  void PutCode(uint32_t code, int length) {
    for (int bit = length - 1; bit >= 0; --bit) PutBit((code >> bit) & 1);
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  void PutBit(uint32_t bit) {
    if (count_ % 8 == 0) bytes_ += '\0';
    bytes_.back() = static_cast<char>(bytes_.back() | bit << (count_ % 8));
    ++count_;
  }
  std::string bytes_;
  int64_t count_ = 0;
};

// A lossless WebP, blue at the top left quarter and red elsewhere. cwebp would store it as a
// palette of two colours, eight pixels to a coded one, which libwebp keeps at an eighth of its
// size, and takes half a minute over a vast picture of more colours; so it is written here. Each
// run of a colour is copies of the pixel before, and the file is small.
std::string LosslessQuarters(int width, int height) {
  return Fixture("lossless quarters " + std::to_string(width) + "x" + std::to_string(height),
                 ".webp", [&](const std::string& path) {
                   BitWriter bits;
                   bits.Put(0x2f, 8);
                   bits.Put(width - 1, 14);
                   bits.Put(height - 1, 14);
                   bits.Put(0, 1 + 3);      // No alpha; version 0.
                   bits.Put(0, 1 + 1 + 1);  // No transform, no colour cache, one group of codes.
                   // Green: the literal 0 in one bit, and the 16 longest copy lengths in five bits
                   // each. Their lengths are coded by a code of four symbols of two bits: 1, 5, 16
                   // (the last length again) and 18 (zeros).
                   bits.Put(0, 1);
                   bits.Put(9 - 4, 4);
                   for (const int length : {0, 2, 0, 2, 0, 0, 0, 2, 2}) bits.Put(length, 3);
                   bits.Put(0, 1);
                   bits.PutCode(0b00, 2);
                   for (const int zeros : {138, 125}) {
                     bits.PutCode(0b11, 2);
                     bits.Put(zeros - 11, 7);
                   }
                   bits.PutCode(0b01, 2);
                   for (const int repeat : {6, 6, 3}) {
                     bits.PutCode(0b10, 2);
                     bits.Put(repeat - 3, 2);
                   }
                   // Red and blue: 0 or 255, in one bit. Alpha: 255, and distance code 2, the pixel
                   // before, in none. Simple codes, whose symbols are given in one bit or eight.
                   const auto simple = [&](std::initializer_list<int> symbols) {
                     bits.Put(1, 1);
                     bits.Put(static_cast<uint32_t>(symbols.size() - 1), 1);
                     const int first = *symbols.begin();
                     bits.Put(first > 1 ? 1 : 0, 1);
                     bits.Put(first, first > 1 ? 8 : 1);
                     if (symbols.size() == 2) bits.Put(*(symbols.begin() + 1), 8);
                   };
                   simple({0, 255});
                   simple({0, 255});
                   simple({255});
                   simple({1});
                   const auto literal = [&](bool blue) {
                     bits.PutCode(0, 1);
                     bits.PutCode(blue ? 0 : 1, 1);
                     bits.PutCode(blue ? 1 : 0, 1);
                   };
                   // At least 17 pixels; each copy takes 17 to 4096.
                   const auto copy = [&](int64_t count) {
                     while (count > 0) {
                       const int64_t length =
                           count <= 4096 ? count : std::min<int64_t>(4096, count - 17);
                       for (int symbol = 8; symbol < 24; ++symbol) {
                         const int extra = (symbol - 2) >> 1;
                         const int64_t offset = int64_t{2 + (symbol & 1)} << extra;
                         if (length - 1 < offset || length - 1 >= offset + (int64_t{1} << extra))
                           continue;
                         bits.PutCode(16 + symbol - 8, 5);
                         bits.Put(static_cast<uint32_t>(length - 1 - offset), extra);
                       }
                       count -= length;
                     }
                   };
                   for (int y = 0; y < height / 2; ++y) {
                     literal(true);
                     copy(width / 2 - 1);
                     literal(false);
                     copy(width - width / 2 - 1);
                   }
                   literal(false);
                   copy(int64_t{width} * (height - height / 2) - 1);
                   const std::string& bitstream = bits.Bytes();
                   const auto le32 = [](size_t value) {
                     std::string bytes(4, '\0');
                     for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
                     return bytes;
                   };
                   const std::string padding(bitstream.size() % 2, '\0');
                   WriteFile(path, "RIFF" + le32(4 + 8 + bitstream.size() + padding.size()) +
                                       "WEBPVP8L" + le32(bitstream.size()) + bitstream + padding);
                 });
}

// An animation that shows `webp` for half a second, twice.
std::string TwiceOver(const std::string& webp) {
  return Fixture("two frames of " + webp, ".webp", [&](const std::string& path) {
    RunCommand("webpmux -frame " + Quote(webp) + " +500 -frame " + Quote(webp) +
               " +500 -loop 1 -o " + Quote(path) + " 2>/dev/null");
  });
}

class VastPicture : public testing::TestWithParam<const char*> {
 protected:
  ~VastPicture() override { qvVEImageCacheClear(); }
};

TEST_P(VastPicture, CostsNoMoreThanWhatItIsUsedFor) {
  // Beyond what a small picture costs, which the sanitizers make larger of their own. Decoded
  // whole, the vast picture takes 302 MB in its own YUV and 805 MB as B,G,R,A; what its uses need
  // is a few tens of megabytes, which ThreadSanitizer's shadow takes to about a hundred.
  constexpr int64_t kMostExtraBytes = int64_t{128} << 20;
  // 16384 x 12288, the most that a picture may have, in a file of about 1 MB (25 MB as a BMP of
  // one bit, 6 MB as a lossy WebP, 97 kB as a lossless one), and the same at 640 x 480: blue at the
  // top left, red elsewhere. An animation of that size, which cannot be decoded smaller, is
  // refused.
  const std::string kind = GetParam();
  const bool animated = kind == "animated_webp";
  const auto picture_of = [](const std::string& type, int width, int height,
                             const std::string& options) {
    const std::string quarter = std::to_string(width / 2) + "x" + std::to_string(height / 2);
    const std::string whole = std::to_string(width) + ":" + std::to_string(height);
    return FfmpegFixture(type, "-f lavfi -i color=c=blue:s=" + quarter + ":r=1,pad=" + whole +
                                   ":0:0:red -frames:v 1" + options);
  };
  // A WebP's sides stop at 16383.
  const Size vast_size{kind.ends_with("webp") ? 16380 : 16384, 12288};
  // ffmpeg cannot write most kinds at that size, or not as users bring them.
  const std::map<std::string, std::function<std::string(int, int)>> writers = {
      {"bmp", QuarterBmp},
      {"bmp_runs_of_8_bits", [](int w, int h) { return RunsBmp(w, h, 8); }},
      {"bmp_runs_of_4_bits", [](int w, int h) { return RunsBmp(w, h, 4); }},
      {"tiff_palette_in_one_strip", [](int w, int h) { return OneStripTiff(w, h, 8); }},
      {"tiff_16_bits_in_one_strip", [](int w, int h) { return OneStripTiff(w, h, 16); }},
  };
  const auto picture = [&](int width, int height) {
    if (const auto writer = writers.find(kind); writer != writers.end()) {
      return writer->second(width, height);
    }
    // FFmpeg's WebP encoder cannot split a vast lossy picture into the partitions that it needs.
    if (kind == "webp") {
      const std::string png = picture_of(".png", width, height, "");
      return Fixture("lossy " + png, ".webp", [&](const std::string& path) {
        RunCommand("cwebp -quiet -q 30 -m 0 -segments 1 -partition_limit 100 " + Quote(png) +
                   " -o " + Quote(path));
      });
    }
    if (kind.ends_with("_webp")) {
      const std::string lossless = LosslessQuarters(width, height);
      return animated ? TwiceOver(lossless) : lossless;
    }
    if (kind == "png_interlaced") return picture_of(".png", width, height, " -flags +ildct");
    const std::string options = kind == "jpg"    ? " -q:v 2 -pix_fmt yuvj420p"
                                : kind == "tiff" ? " -compression_algo deflate -pix_fmt rgb24"
                                                 : "";
    return picture_of("." + kind, width, height, options);
  };
  const std::string vast = picture(vast_size.first, vast_size.second);
  const std::string small = picture(640, 480);
  const TempDir vast_folder;
  const TempDir small_folder;
  const auto vast_filters = FiltersOf(vast, vast_folder);
  const auto small_filters = FiltersOf(small, small_folder);
  const auto filters = [&](bool vast_one) { return vast_one ? vast_filters : small_filters; };
  // Refused from its headers with the kinds that a picture beyond the largest gets.
  const auto refused = [&](const std::string& p) { return animated && p == vast; };

  const Use uses[] = {
      {"a texture, shrunk to the frame",
       [&](const std::string& p) {
         return Shows(filters(p == vast).first, refused(p) ? "KKKK" : "BRRR");
       }},
      // A table keeps its rows in file order. One of 16384 x 12288 is no table: refused, it
      // samples as transparent black.
      {"a filter's look-up table",
       [&](const std::string& p) {
         return Shows(filters(p == vast).second, p == vast ? "KKKK" : "RRBR");
       }},
      {"a clip's look-up table, of a size that no table has",
       [&](const std::string& p) {
         Project project;
         const Shot shot = project.AddScene(PlainPicture(kWhite), 0, kSecond);
         return static_cast<bool>(
             FailsWith(qvVESetMediaLookupFilter(shot.clip, p.c_str()),
                       refused(p) ? TAVREL_ERROR_PICTURE_NOT_LOADED : TAVREL_ERROR_BAD_ARGUMENT));
       }},
      {"a clip",
       [&](const std::string& p) {
         if (refused(p)) {
           return !qvVESceneCreateMedia(p.c_str()) && LastErrorKind() == TAVREL_ERROR_BAD_ARGUMENT;
         }
         Project project(640, 360);
         project.AddScene(p, 0, kSecond);
         return Corners(project.Snapshot(kFrame)) == "BRRR";
       }},
      {"its size",
       [&](const std::string& p) {
         if (refused(p)) return qvVEGetMediaInfo(p.c_str(), nullptr, nullptr, nullptr) == 0;
         return InfoSize(p) == (p == vast ? vast_size : Size{640, 480});
       }},
  };
  // All are run before any is judged: each child runs the test again up to its own run.
  std::vector<std::pair<int64_t, int64_t>> peaks;
  for (const auto& [name, passes] : uses) {
    peaks.emplace_back(PeakBytesOf([&] { return passes(small); }, {&vast_folder, &small_folder}),
                       PeakBytesOf([&] { return passes(vast); }, {&vast_folder, &small_folder}));
  }
  for (size_t i = 0; i < peaks.size(); ++i) {
    SCOPED_TRACE(uses[i].name);
    const auto [with_small, with_vast] = peaks[i];
    ASSERT_GT(with_small, 0);
    ASSERT_GT(with_vast, 0);
    EXPECT_LT(with_vast - with_small, kMostExtraBytes);
  }
}

INSTANTIATE_TEST_SUITE_P(, VastPicture,
                         testing::Values("jpg", "png", "png_interlaced", "tiff",
                                         "tiff_palette_in_one_strip", "tiff_16_bits_in_one_strip",
                                         "bmp", "bmp_runs_of_8_bits", "bmp_runs_of_4_bits", "webp",
                                         "lossless_webp", "animated_webp"),
                         [](const auto& kind) { return std::string(kind.param); });

// R, G and B each in a plane of one strip, which no reader here takes a row at a time.
std::string PlanesTiff(int width, int height) {
  const std::string recipe =
      "blue quarter in planes " + std::to_string(width) + "x" + std::to_string(height);
  return Fixture(recipe, ".tiff", [&](const std::string& path) {
    const TiffShape shape{
        .width = width, .height = height, .photometric = 2, .samples = 3, .planes = true};
    // A row at a time: the vast one has 201 million pixels.
    WriteTiff(path, shape, [&](int y, int plane, uint8_t* scanline) {
      const int blue = IsBlue(0, y, width, height) ? width / 2 : 0;
      if (plane == 2) std::fill_n(scanline, blue, 255);
      if (plane == 0) std::fill(scanline + blue, scanline + width, 255);
    });
  });
}

TEST_F(Photo, OneThatWouldBeDecodedWholeBeyondTheBudgetIsRefusedFromItsHeader) {
  // What a picture beyond the largest gets: a PNG whose header claims 16385 x 12288.
  std::string png = ReadFile(PlainPicture(kRed));
  constexpr size_t kPngSizeAt = 16;
  png.replace(kPngSizeAt, 8, std::string("\0\0\x40\x01\0\0\x30\0", 8));
  const TempDir folder;
  const std::string beyond = WriteFile(folder / "beyond.png", png);
  const std::string vast = PlanesTiff(16384, 12288);
  for (const std::string& path : {beyond, vast}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(qvVEGetMediaInfo(path.c_str(), nullptr, nullptr, nullptr), 0);
    EXPECT_FALSE(Open(path));
    EXPECT_FALSE(qvVESceneCreateMedia(path.c_str()));
    EXPECT_EQ(LastErrorKind(), TAVREL_ERROR_BAD_ARGUMENT);
  }
  // Refused before a pixel is decoded, which would take 805 MB as B,G,R,A alone.
  const int64_t peak = PeakBytesOf([&] { return !qvVESceneCreateMedia(vast.c_str()); }, {&folder});
  const int64_t small_peak = PeakBytesOf(
      [&] { return qvVESceneCreateMedia(PlanesTiff(640, 480).c_str()) != nullptr; }, {&folder});
  ASSERT_GT(peak, 0);
  ASSERT_GT(small_peak, 0);
  EXPECT_LT(peak - small_peak, int64_t{16} << 20);

  // Within it, such a picture is decoded whole and shown.
  Project project(640, 360);
  project.AddScene(PlanesTiff(4096, 3072), 0, kSecond);
  EXPECT_EQ(Corners(project.Snapshot(kFrame)), "BRRR");
}

TEST_F(Photo, ADamagedVastPictureIsNeverDecodedWhole) {
  // Blue at the top left, red elsewhere, in a file of about 1 MB; damaged in the middle of its
  // pixels, where the rows' reader stops and the whole decoder would go on to make a picture of
  // them: 805 MB as B,G,R,A alone at 16384 x 12288.
  const TempDir folder;
  const auto damaged = [&](const std::string& type, int width, int height) {
    const std::string quarter = std::to_string(width / 2) + "x" + std::to_string(height / 2);
    const std::string whole = std::to_string(width) + ":" + std::to_string(height);
    std::string bytes = ReadFile(FfmpegFixture(
        type, "-f lavfi -i color=c=blue:s=" + quarter + ":r=1,pad=" + whole +
                  ":0:0:red -frames:v 1" +
                  (type == ".tiff" ? " -compression_algo deflate -pix_fmt rgb24" : "")));
    // A PNG cut short; a TIFF, whose directory comes last, with a kilobyte spoilt halfway.
    if (type == ".png") {
      bytes.resize(bytes.size() / 2);
    } else {
      std::fill_n(bytes.begin() + static_cast<ptrdiff_t>(bytes.size() / 2), 1024, '\xff');
    }
    return WriteFile(folder / (std::to_string(width) + type), bytes);
  };
  const auto shown = [](const std::string& path) {
    Project project(640, 360);
    TavrelScene* scene = qvVECreateScene(0, kSecond);
    if (qvVESceneAddMedia(scene, path.c_str()) && qvVEAddScene(project, scene)) {
      std::vector<uint8_t> bgra(size_t{640} * 360 * 4);
      qvVEGetSnapShot(project, kFrame, 640, 360, bgra.data());
    }
    return true;
  };
  // All are run before any is judged: each child runs the test again up to its own run.
  const std::array<std::string, 2> types = {".png", ".tiff"};
  std::vector<std::pair<int64_t, int64_t>> peaks;
  for (const std::string& type : types) {
    const std::string vast = damaged(type, 16384, 12288);
    const std::string small = damaged(type, 640, 480);
    peaks.emplace_back(PeakBytesOf([&] { return shown(small); }, {&folder}),
                       PeakBytesOf([&] { return shown(vast); }, {&folder}));
  }
  for (size_t i = 0; i < types.size(); ++i) {
    SCOPED_TRACE(types[i]);
    const auto [with_small, with_vast] = peaks[i];
    ASSERT_GT(with_small, 0);
    ASSERT_GT(with_vast, 0);
    EXPECT_LT(with_vast - with_small, int64_t{128} << 20);
  }
}

TEST_F(Photo, AnAnimatedWebpIsRefusedFromItsHeaderBeyondTwoCanvasesOf64Megabytes) {
  Project project(640, 360);
  project.AddScene(TwiceOver(LosslessQuarters(3840, 2160)), 0, kSecond);
  EXPECT_EQ(Corners(project.Snapshot(kFrame)), "BRRR");
  const std::string beyond = TwiceOver(LosslessQuarters(4096, 2050));
  EXPECT_EQ(qvVEGetMediaInfo(beyond.c_str(), nullptr, nullptr, nullptr), 0);
  EXPECT_FALSE(qvVESceneCreateMedia(beyond.c_str()));
  EXPECT_EQ(LastErrorKind(), TAVREL_ERROR_BAD_ARGUMENT);
}

TEST_F(Photo, IsCachedNoLargerThanItIs) {
  const std::string photo = ImageFixture(Quadrants(1500, 1500), ".jpg");
  const Media media = Open(photo);
  const ImageCacheEntry* cached = qvVEImageCacheSearch(photo.c_str());
  ASSERT_TRUE(cached);
  EXPECT_EQ((Size{cached->width, cached->height}), (Size{1500, 1500}));
  EXPECT_EQ(cached->size, 1500 * 1500 * 4);
  EXPECT_EQ(Corners(Still(media)), "RGBY");
}

TEST_F(Photo, ACutOffPhotoIsRefusedLikeAnyCutOffPicture) {
  const TempDir folder;
  const Image still = Quadrants(640, 480);
  for (const char* extension : {".jpg", ".png", ".bmp"}) {
    SCOPED_TRACE(extension);
    const std::string bytes = ReadFile(ImageFixture(still, extension));
    const std::string cut =
        WriteFile(folder / ("cut" + std::string(extension)), bytes.substr(0, bytes.size() / 2));
    EXPECT_EQ(qvVEGetMediaInfo(cut.c_str(), nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(qvVEGetMediaInfoLite(cut.c_str(), nullptr, nullptr, nullptr), 0);
    EXPECT_FALSE(Open(cut));
    EXPECT_FALSE(qvVESceneCreateMedia(cut.c_str()));
    EXPECT_EQ(LastErrorKind(), TAVREL_ERROR_BAD_ARGUMENT);
  }
}

TEST_F(Photo, AGifIsDrawnWithSquarePixelsWhateverItsHeaderSays) {
  std::string gif = ReadFile(ImageFixture(Quadrants(64, 48), ".gif"));
  constexpr size_t kAspectByte = 12;
  gif[kAspectByte] = 1;  // Pixels a quarter as wide as they are high.
  const TempDir folder;
  const std::string path = WriteFile(folder / "narrow.gif", gif);
  ASSERT_EQ(Probe(path, "stream=sample_aspect_ratio"), "1:4");

  VEVideoInfo video{};
  ASSERT_EQ(qvVEGetMediaInfo(path.c_str(), nullptr, nullptr, &video), 1);
  EXPECT_EQ(video.display_aspect, 0);
  Project project;
  project.AddScene(path);
  // Fitted into the frame, 4:3 in 16:9.
  EXPECT_TRUE(Near(BoundsOf(project.Snapshot(kSecond)), {0.125, 0, 0.875, 1}));
}

TEST_F(Photo, AnAnimatedPngPlaysLikeAnAnimatedGif) {
  const std::string path =
      NumberedVideo({.frames = 10, .fps = 10, .extension = ".png", .options = "-f apng"});
  int64_t duration = 0;
  ASSERT_EQ(qvVEGetMediaInfoLite(path.c_str(), &duration, nullptr, nullptr), 1);
  EXPECT_NEAR(duration, kSecond, kFrame);

  const Media media = Open(path);
  EXPECT_NEAR(MediaGetDuration(media.get()), kSecond, kFrame);
  EXPECT_EQ(ReadNumber(Still(media, 700'000)), 7);

  Project project;
  project.AddScene(path, 0, kSecond);
  EXPECT_EQ(project.NumbersAt({0, 5, 10, 20}), (std::vector<int>{0, 2, 4, 8}));
}

}  // namespace
}  // namespace tavrel::test
