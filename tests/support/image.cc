/*
 * Paints test pictures, recognises them after they were rendered or coded, and saves them as
 * files. Regions are fractions of the width and height, so the same check works at any size.
 * NumberedImage and Quadrants put marks into a picture that ReadNumber and Corners read back. The
 * last part stores a picture turned or mirrored and writes the matching EXIF orientation into the
 * file's bytes, so that a reader that honours it shows the original.
 */
#include "support/image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "support/files.h"

namespace tavrel::test {
namespace {

// A white and a black guard block come first, so that a plain area does not read as a number.
constexpr int kGuardBlocks = 2;
// Ten blocks carry the number, so it must lie in 0 to 1023.
constexpr int kBlocks = kGuardBlocks + 10;

Color Sample(const Image& image, Region region, double x, double y) {
  return image.AtFraction(std::lerp(region.left, region.right, x),
                          std::lerp(region.top, region.bottom, y));
}

// The largest difference of a single colour channel; alpha does not count.
int Distance(Color a, Color b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

char LetterOf(Color color) {
  constexpr std::pair<char, Color> kLetters[] = {{'R', kRed},    {'G', kGreen}, {'B', kBlue},
                                                 {'Y', kYellow}, {'K', kBlack}, {'W', kWhite}};
  for (const auto& [letter, named] : kLetters) {
    if (Near(color, named, 60)) return letter;
  }
  return '?';
}

// Rounding gives neighbouring regions the same edge, with no gap or overlap: at a width of 100,
// the blocks of a number meet at 8, 17 and 25.
int Pixel(double fraction, int length) { return static_cast<int>(std::lround(fraction * length)); }

}  // namespace

std::ostream& operator<<(std::ostream& out, const Color& color) {
  return out << "rgba(" << color.r << ", " << color.g << ", " << color.b << ", " << color.a << ")";
}

testing::AssertionResult Near(Color actual, Color expected, int tolerance) {
  if (Distance(actual, expected) <= tolerance) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << actual << " is not within " << tolerance << " of " << expected;
}

Image::Image(int image_width, int image_height, Color fill)
    : width(image_width), height(image_height), bgra(size_t{4} * width * height) {
  Fill({}, fill);
}

Image::Image(int image_width, int image_height, const uint8_t* pixels)
    : width(image_width), height(image_height), bgra(pixels, pixels + size_t{4} * width * height) {}

Color Image::At(int x, int y) const {
  if (x < 0 || x >= width || y < 0 || y >= height) throw std::out_of_range("no such pixel");
  const uint8_t* pixel = &bgra[size_t{4} * (y * width + x)];
  // Bytes lie in the order blue, green, red, alpha.
  return {pixel[2], pixel[1], pixel[0], pixel[3]};
}

Color Image::AtFraction(double x, double y) const {
  // A fraction of 1 would fall just past the last pixel, so it is held to that pixel.
  return At(std::min(static_cast<int>(x * width), width - 1),
            std::min(static_cast<int>(y * height), height - 1));
}

void Image::Set(int x, int y, Color color) {
  // The casts keep the low eight bits, so channels must lie in 0 to 255.
  const uint8_t pixel[] = {static_cast<uint8_t>(color.b), static_cast<uint8_t>(color.g),
                           static_cast<uint8_t>(color.r), static_cast<uint8_t>(color.a)};
  std::memcpy(&bgra.at(size_t{4} * (y * width + x)), pixel, sizeof pixel);
}

// Paints the first row pixel by pixel and copies it to the rows below. The region must stay within
// 0 to 1, since the copies are not checked against the buffer.
void Image::Fill(Region region, Color color) {
  const int left = Pixel(region.left, width);
  const int top = Pixel(region.top, height);
  const int columns = Pixel(region.right, width) - left;
  const int rows = Pixel(region.bottom, height) - top;
  // A region that rounds to no pixels paints nothing, and no pointer to its first row is formed.
  if (columns <= 0 || rows <= 0) return;
  for (int x = 0; x < columns; ++x) Set(left + x, top, color);
  uint8_t* first_row = &bgra[size_t{4} * (top * width + left)];
  for (int y = 1; y < rows; ++y) {
    std::memcpy(first_row + size_t{4} * y * width, first_row, size_t{4} * columns);
  }
}

Image Quadrants(int width, int height) {
  Image image(width, height, kRed);
  image.Fill({0.5, 0, 1, 0.5}, kGreen);
  image.Fill({0, 0.5, 0.5, 1}, kBlue);
  image.Fill({0.5, 0.5, 1, 1}, kYellow);
  return image;
}

Image NumberedImage(int number, int width, int height) {
  Image image = Quadrants(width, height);
  // The lowest two bits are the guards: block 0 is white and block 1 black. Number 5 gives 5 * 4 +
  // 1 = 21, binary 10101, so blocks 0, 2 and 4 are white.
  const int bits = number << kGuardBlocks | 1;
  for (int block = 0; block < kBlocks; ++block) {
    // The band covers only the middle fifth of the height, which leaves the points that Corners
    // samples in their quadrant colours.
    image.Fill({1.0 * block / kBlocks, 0.4, (block + 1.0) / kBlocks, 0.6},
               bits >> block & 1 ? kWhite : kBlack);
  }
  return image;
}

// Samples the centre of each block, away from edges that scaling or coding may blur. Returns -1
// when a block is neither white nor black, or when the guards are wrong.
int ReadNumber(const Image& image, Region region) {
  int bits = 0;
  for (int block = 0; block < kBlocks; ++block) {
    const Color color = Sample(image, region, (block + 0.5) / kBlocks, 0.5);
    if (Near(color, kWhite, 90)) {
      bits |= 1 << block;
    } else if (!Near(color, kBlack, 90)) {
      return -1;
    }
  }
  // 21 leaves 1 when divided by 4 and yields 5. An all-white area reads as 4095, which leaves 3,
  // and an all-black one as 0, so both are refused.
  return bits % (1 << kGuardBlocks) == 1 ? bits >> kGuardBlocks : -1;
}

// Names the quadrants from left to right, the top row first: Quadrants reads as "RGBY" upright and
// as "GRYB" when mirrored left to right.
std::string Corners(const Image& image, Region region) {
  std::string letters;
  for (const double y : {0.2, 0.8}) {
    for (const double x : {0.2, 0.8}) letters += LetterOf(Sample(image, region, x, y));
  }
  return letters;
}

Region BoundsOf(const Image& image, Color background) {
  constexpr int kTolerance = 60;
  // Starts inside out, so that the first differing pixel sets all four edges.
  Region pixels{1.0 * image.width, 1.0 * image.height, 0, 0};
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (Distance(image.At(x, y), background) <= kTolerance) continue;
      // The right and bottom edges lie past the pixel: a lone pixel at (3, 2) in a 10x10 image
      // gives (0.3, 0.2, 0.4, 0.3).
      pixels = {std::min(pixels.left, 1.0 * x), std::min(pixels.top, 1.0 * y),
                std::max(pixels.right, x + 1.0), std::max(pixels.bottom, y + 1.0)};
    }
  }
  // A differing pixel makes the right edge at least 1, so 0 means that none was found.
  if (pixels.right == 0) return {0, 0, 0, 0};
  return {pixels.left / image.width, pixels.top / image.height, pixels.right / image.width,
          pixels.bottom / image.height};
}

std::ostream& operator<<(std::ostream& out, const Region& region) {
  return out << "(" << region.left << ", " << region.top << ", " << region.right << ", "
             << region.bottom << ")";
}

testing::AssertionResult Near(Region actual, Region expected, double tolerance) {
  const double difference = std::max(
      {std::abs(actual.left - expected.left), std::abs(actual.top - expected.top),
       std::abs(actual.right - expected.right), std::abs(actual.bottom - expected.bottom)});
  if (difference <= tolerance) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << actual << " is not within " << tolerance << " of " << expected;
}

// Works on its own copy of the first image. Alpha is subtracted too, so equal images give zero in
// all four channels.
Image Difference(Image a, const Image& b) {
  for (size_t i = 0; i < a.bgra.size(); ++i) {
    a.bgra[i] = static_cast<uint8_t>(std::abs(a.bgra[i] - b.bgra.at(i)));
  }
  return a;
}

double MeanDifference(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height) throw std::invalid_argument("sizes differ");
  int64_t sum = 0;
  for (size_t i = 0; i < a.bgra.size(); ++i) {
    // Every fourth byte is alpha and is skipped. One channel that is off by 30 in a 10x10 image
    // gives 30 / 300 = 0.1.
    if (i % 4 != 3) sum += std::abs(a.bgra[i] - b.bgra[i]);
  }
  return static_cast<double>(sum) / (3.0 * a.width * a.height);
}

std::string SaveImage(const Image& image, const std::string& path) {
  const TempDir folder;
  const std::string raw = WriteFile(
      folder / "image.raw", {reinterpret_cast<const char*>(image.bgra.data()), image.bgra.size()});
  // Raw pixels have no header, so ffmpeg must be told their format and size. It picks the output
  // format from the extension of the path.
  RunCommand("ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt bgra -s " +
             std::to_string(image.width) + "x" + std::to_string(image.height) + " -i " +
             Quote(raw) + " -q:v 2 " + Quote(path));
  return path;
}

std::string ImageFixture(const Image& image, const std::string& extension) {
  // The width tells apart images with equal bytes, such as 2x8 and 4x4; the height follows from
  // the number of bytes.
  const std::string recipe =
      std::to_string(image.width) + std::string(image.bgra.begin(), image.bgra.end());
  return Fixture(recipe, extension, [&](const std::string& path) { SaveImage(image, path); });
}

namespace {

using namespace std::string_literals;

// Keeps the lowest `bytes` bytes of the value, the highest of them first.
std::string BigEndian(uint32_t value, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(value >> (8 * i) & 0xFF);
  return out;
}

std::string LittleEndian(uint32_t value, int bytes) {
  std::string out = BigEndian(value, bytes);
  std::reverse(out.begin(), out.end());
  return out;
}

// A directory entry for the orientation: its tag, the type SHORT, a count of 1 and the value.
std::string OrientationEntry(int orientation, bool is_little) {
  const auto order = is_little ? LittleEndian : BigEndian;
  // An entry has 12 bytes with a value field of four. A SHORT fills the first two, and zeros fill
  // the rest.
  return order(0x0112, 2) + order(3, 2) + order(1, 4) + order(orientation, 2) + "\0\0"s;
}

// An EXIF structure that holds only the orientation.
std::string ExifWith(int orientation) {
  // Odd orientations are written in little-endian order and even ones in big-endian, so going
  // through all eight covers both.
  const bool is_little = orientation % 2 == 1;
  const auto order = is_little ? LittleEndian : BigEndian;
  // The 8 is the offset of the directory, right behind this header. The closing 0 says that no
  // other directory follows. The whole takes 8 + 2 + 12 + 4 = 26 bytes.
  return (is_little ? "II"s : "MM"s) + order(42, 2) + order(8, 4) + order(1, 2) +
         OrientationEntry(orientation, is_little) + order(0, 4);
}

// The CRC-32 of PNG, bit by bit from the lowest. 0 - (crc & 1) is all ones or zero, so the
// polynomial is applied only when the bit shifted out is 1.
uint32_t PngCrc(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (const unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

// Only the extended format, whose header announces it, may hold an EXIF chunk. ffmpeg writes a
// still picture in the simple format, a lossless one as a single VP8L chunk.
std::string WebpWithExif(const std::string& file, const std::string& exif) {
  constexpr char kHasExif = 0x08;
  constexpr size_t kChunksAt = 12;
  std::string chunks = file.substr(kChunksAt);
  if (chunks.starts_with("VP8X")) {
    // Byte 8 follows the chunk's tag and size and holds the flags; the others stay as they were.
    chunks[8] = static_cast<char>(chunks[8] | kHasExif);
  } else if (chunks.starts_with("VP8L")) {
    uint32_t bits = 0;
    // Behind the signature byte, 14 bits hold the width less one and the next 14 the height less
    // one, lowest byte first: 192x108 is stored as 191 and 107.
    for (int i = 3; i >= 0; --i) bits = bits << 8 | static_cast<uint8_t>(chunks[9 + i]);
    const uint32_t width_less_one = bits & 0x3FFF;
    const uint32_t height_less_one = bits >> 14 & 0x3FFF;
    chunks = "VP8X"s + LittleEndian(10, 4) + kHasExif + "\0\0\0"s +
             LittleEndian(width_less_one, 3) + LittleEndian(height_less_one, 3) + chunks;
  } else {
    throw std::runtime_error("a WebP file of an unexpected shape");
  }
  // Chunks are padded to an even length, but the size field does not count the padding.
  chunks += "EXIF"s + LittleEndian(exif.size(), 4) + exif + (exif.size() % 2 == 1 ? "\0"s : ""s);
  // The RIFF size counts "WEBP" and the chunks, not the eight bytes before them.
  return "RIFF"s + LittleEndian(chunks.size() + 4, 4) + "WEBP" + chunks;
}

std::string WithOrientation(std::string file, int orientation, const std::string& extension) {
  if (extension == ".jpg") {
    const std::string payload = "Exif\0\0"s + ExifWith(orientation);
    // The segment goes right behind the two-byte start marker. Its length counts its own two
    // bytes: 6 + 26 of payload give 34.
    return file.insert(2, "\xFF\xE1"s + BigEndian(payload.size() + 2, 2) + payload);
  }
  if (extension == ".png") {
    // The signature takes 8 bytes and the IHDR chunk 25, so the new chunk comes before the image
    // data.
    constexpr size_t kAfterHeader = 33;
    const std::string chunk = "eXIf"s + ExifWith(orientation);
    // The length leaves out the four bytes of the type, while the checksum covers type and data.
    return file.insert(kAfterHeader,
                       BigEndian(chunk.size() - 4, 4) + chunk + BigEndian(PngCrc(chunk), 4));
  }
  if (extension == ".webp") return WebpWithExif(file, ExifWith(orientation));
  // ffmpeg writes a TIFF in the "II" order with its directory last. A new directory with the
  // orientation among the old entries, in the order of their tags, takes the old one's place.
  const auto read = [&](size_t at, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
      value = value << 8 | static_cast<unsigned char>(file[at + i]);
    return value;
  };
  const size_t directory = read(4, 4);
  const size_t count = read(directory, 2);
  std::string entries;
  bool placed = false;
  for (size_t i = 0; i < count; ++i) {
    const std::string entry = file.substr(directory + 2 + i * 12, 12);
    // Entries must ascend by tag, so the new one goes before the first higher tag, or last if
    // there is none.
    if (!placed && read(directory + 2 + i * 12, 2) > 0x0112) {
      entries += OrientationEntry(orientation, true);
      placed = true;
    }
    entries += entry;
  }
  if (!placed) entries += OrientationEntry(orientation, true);
  // A directory must begin at an even offset.
  if (file.size() % 2 == 1) file += '\0';
  const size_t moved = file.size();
  // Appending leaves the earlier bytes in place, so offsets in the copied entries stay valid. Only
  // the header's pointer changes.
  file += LittleEndian(count + 1, 2) + entries + LittleEndian(0, 4);
  return file.replace(4, 4, LittleEndian(moved, 4));
}

// What undoes each orientation, by ffmpeg's filters.
const char* StoringFilter(int orientation) {
  // Orientation 6 is shown by a clockwise quarter turn, so it is stored with transpose=2, a
  // counter-clockwise one. A value outside 1 to 8 makes at() throw.
  constexpr std::array<const char*, 8> kStoring = {"null",        "hflip",       "hflip,vflip",
                                                   "vflip",       "transpose=0", "transpose=2",
                                                   "transpose=3", "transpose=1"};
  return kStoring.at(orientation - 1);
}

std::string WithOrientationFixture(const std::string& stored, int orientation,
                                   const std::string& extension) {
  return Fixture(std::to_string(orientation) + stored, extension, [&](const std::string& path) {
    WriteFile(path, WithOrientation(ReadFile(stored), orientation, extension));
  });
}

}  // namespace

std::string OrientedPicture(const Image& image, int orientation, const std::string& extension) {
  // Lossless WebP gives WebpWithExif a chunk that it can take apart.
  const char* const options = extension == ".jpg"    ? " -q:v 2"
                              : extension == ".webp" ? " -c:v libwebp -lossless 1"
                                                     : " -pix_fmt rgb24";
  const std::string stored = FfmpegFixture(extension, "-i " + Quote(ImageFixture(image)) + " -vf " +
                                                          StoringFilter(orientation) + options);
  return WithOrientationFixture(stored, orientation, extension);
}

std::string OrientedAnimation(const Image& image, int orientation) {
  // The second frame differs in its middle, so that the encoder keeps two frames.
  const std::string stored = FfmpegFixture(
      ".webp", "-framerate 10 -loop 1 -t 0.2 -i " + Quote(ImageFixture(image)) + " -vf " +
                   Quote(std::string(StoringFilter(orientation)) +
                         ",drawbox=x=iw/2-2:y=ih/2-2:w=4:h=4:color=white:t=fill:enable=eq(n\\,1)") +
                   " -c:v libwebp_anim -lossless 1 -loop 0");
  return WithOrientationFixture(stored, orientation, ".webp");
}

}  // namespace tavrel::test
