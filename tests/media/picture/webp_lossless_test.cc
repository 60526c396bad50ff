/*
 * Holds the lossless WebP decoder to libwebp's behaviour, pixel for pixel. ffmpeg draws a PNG for
 * each case, cwebp encodes it, the container is stripped, and the bare bitstream goes through both
 * decoders. The first test uses intact streams; the second damages them and also demands that both
 * decoders agree on what to refuse. The cases vary size, palette, alpha and encoder effort so that
 * different features of the format are met.
 */
#include "media/picture/webp_lossless.h"

#include <gtest/gtest.h>
#include <webp/decode.h>

#include <optional>
#include <random>
#include <string>

#include "platform/webp_animation.h"
#include "support/files.h"

namespace tavrel::test {
namespace {

// The span borrows the string's bytes, so the string has to outlive it.
std::span<const uint8_t> BytesOf(const std::string& bytes) {
  return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

// libwebp's picture of a bitstream, which it takes bare too: B,G,R,A, or nothing.
std::optional<std::string> LibwebpPixels(const std::string& bitstream) {
  int width = 0;
  int height = 0;
  const auto bytes = BytesOf(bitstream);
  uint8_t* pixels = WebPDecodeBGRA(bytes.data(), bytes.size(), &width, &height);
  if (!pixels) return std::nullopt;
  std::string copy(reinterpret_cast<const char*>(pixels), size_t(width) * height * 4);
  // The buffer was allocated by libwebp and has to go back through its own function, after the
  // copy above is made.
  WebPFree(pixels);
  return copy;
}

std::optional<std::string> OurPixels(const std::string& bitstream) {
  // The size comes first because the row callback gets a bare pointer and needs the width to know
  // how many bytes to take.
  const auto size = LosslessWebpSize(BytesOf(bitstream));
  if (!size) return std::nullopt;
  std::string pixels;
  const bool decoded = DecodeLosslessWebpRows(BytesOf(bitstream), [&](const uint8_t* row) {
    pixels.append(reinterpret_cast<const char*>(row), size_t(size->width) * 4);
  });
  if (!decoded) return std::nullopt;
  // Catches a decoder that reports success after delivering too few or too many rows.
  EXPECT_EQ(pixels.size(), size_t(size->width) * size->height * 4);
  return pixels;
}

// The first pixel at which two pictures of B,G,R,A differ, for a message that says where.
std::string FirstDifference(const std::string& ours, const std::string& theirs) {
  for (size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i) {
    // Four bytes make a pixel, so a difference at byte 9 is reported as pixel 2, counted row by
    // row from the top left.
    if (ours[i] != theirs[i]) return "pixel " + std::to_string(i / 4);
  }
  return ours.size() == theirs.size() ? "none" : "sizes";
}

struct Case {
  const char* name;
  std::string picture;  ///< What ffmpeg makes the PNG from.
  std::string options;  ///< cwebp's.
};

// The lavfi sources run on without end, so the frame limit is what makes ffmpeg stop after one
// picture.
std::string Source(const std::string& lavfi, const std::string& filters = "") {
  return "-f lavfi -i \"" + lavfi + "\"" + (filters.empty() ? "" : " -vf \"" + filters + "\"") +
         " -frames:v 1";
}

// A colour level per channel of `levels`, for pictures of few colours.
std::string Posterised(int levels) {
  // Values are cut down to a multiple of the step: with 4 levels the step is 64 and 200 becomes
  // 192.
  const std::string step = std::to_string(256 / levels);
  const std::string level = "'trunc(val/" + step + ")*" + step + "'";
  return "format=rgb24,lutrgb=r=" + level + ":g=" + level + ":b=" + level;
}

// Alpha climbs by 3 per column and 1 per row and wraps at 256, so wide pictures contain fully
// transparent pixels, such as X = 85, Y = 1. Their hidden colours survive encoding only with
// -exact, which is why some cases ask for it.
const std::string kAlpha = "format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='mod(X*3+Y,256)'";
// Noise repeated below itself, 1100 x 950 pixels apart: the reference reaches 1,045,000 pixels
// back, near the most the format allows, and the picture is larger than the ring that holds them.
const std::string kRepeatedNoise =
    "-f lavfi -i \"mandelbrot=s=1100x950,split=3[a][b][c];[a][b][c]vstack=3\"";

std::vector<Case> Cases() {
  const std::string chart = "testsrc2=s=320x240";
  // Pictures of few colours may be stored with several pixels packed into one, up to eight for two
  // colours. A width of 203 is 25 * 8 + 3, so the last group of a row is only partly filled. The
  // tiny pictures do the same for rows and columns shorter than any group.
  return {
      {"chart, fastest", Source(chart), "-z 0"},
      {"chart, level 3", Source(chart), "-z 3"},
      {"chart, level 6", Source(chart), "-z 6"},
      {"chart, most effort", Source(chart), "-z 9"},
      {"fractal of odd size", Source("mandelbrot=s=257x191"), "-z 9"},
      {"noise", Source("color=s=97x61", "noise=alls=100:allf=u"), "-z 6"},
      {"alpha", Source("testsrc2=s=199x101", kAlpha), "-z 6"},
      {"alpha, exact", Source("testsrc2=s=199x101", kAlpha), "-z 6 -exact"},
      {"alpha, exact, most effort", Source("testsrc2=s=131x67", kAlpha), "-z 9 -exact"},
      {"two colours", Source("testsrc2=s=203x45", "format=gray,lutyuv=y='if(lt(val,128),0,255)'"),
       "-z 9"},
      {"four colours", Source("testsrc2=s=203x45", Posterised(2) + ",lutrgb=b=0"), "-z 6"},
      {"eight colours", Source("testsrc2=s=203x45", Posterised(2)), "-z 6"},
      {"27 colours", Source("testsrc2=s=203x45", Posterised(3)), "-z 6"},
      {"many colours", Source("testsrc2=s=203x45", Posterised(6)), "-z 9"},
      {"44 colours", Source("mandelbrot=s=203x99", Posterised(4)), "-z 9"},
      {"near lossless", Source(chart), "-near_lossless 40"},
      {"one pixel", Source("color=c=0x336699:s=2x2", "format=rgba,crop=1:1"), "-z 6"},
      {"one column", Source("testsrc2=s=64x64", "format=rgba,crop=1:37:5:3"), "-z 9"},
      {"one row", Source("testsrc2=s=64x64", "format=rgba,crop=37:1:3:5"), "-z 9"},
      {"three by five", Source("testsrc2=s=64x64", kAlpha + ",crop=3:5:7:9"), "-z 9 -exact"},
      {"references far back", kRepeatedNoise + " -frames:v 1", "-q 100 -m 4"},
  };
}

std::string LosslessWebp(const Case& test) {
  const std::string png = FfmpegFixture(".png", test.picture);
  // Options and PNG path together tell the cases apart: the chart is encoded from one PNG with
  // several options, and other cases share their options.
  return Fixture("lossless " + test.options + " " + png, ".webp", [&](const std::string& path) {
    RunCommand("cwebp -quiet -lossless " + test.options + " " + Quote(png) + " -o " + Quote(path));
  });
}

std::string BitstreamOf(const std::string& webp) {
  const auto bitstream = apiWebpLosslessBitstream(webp);
  // A function that returns a value can't use a fatal assertion, so a failure is recorded here and
  // an empty bitstream is returned.
  EXPECT_TRUE(bitstream) << webp;
  return bitstream ? bitstream->bytes : "";
}

TEST(WebpLossless, GivesLibwebpsPixels) {
  for (const Case& test : Cases()) {
    SCOPED_TRACE(test.name);
    const std::string bitstream = BitstreamOf(LosslessWebp(test));
    const auto theirs = LibwebpPixels(bitstream);
    ASSERT_TRUE(theirs);
    const auto ours = OurPixels(bitstream);
    ASSERT_TRUE(ours);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both pixel buffers, which
    // EXPECT_EQ would do.
    EXPECT_TRUE(*ours == *theirs) << "first difference at " << FirstDifference(*ours, *theirs);
  }
}

// Damage in every part of the stream: what libwebp refuses is refused, and what it decodes is
// decoded to the same pixels. The size in the header is kept, so that each picture stays small.
TEST(WebpLossless, ReadsDamageAsLibwebpDoes) {
  // One signature byte and four bytes with the size, the alpha flag and the version. Every
  // position drawn below lies after them, so even a shortened stream keeps its header.
  constexpr size_t kHeaderBytes = 5;
  constexpr int kDamagesEach = 150;
  // A fixed seed lets a reported damage number be reproduced by running the same build again.
  std::mt19937_64 random(19);
  int refused = 0;
  int decoded = 0;
  for (const Case& test : Cases()) {
    // That picture has 1100 x 2850 pixels, over 12 MB decoded, too much to decode 300 times.
    if (std::string(test.name) == "references far back") continue;
    SCOPED_TRACE(test.name);
    const std::string intact = BitstreamOf(LosslessWebp(test));
    for (int damage = 0; damage < kDamagesEach; ++damage) {
      std::string bytes = intact;
      // The position depends on the current length, which must exceed the header's, or the
      // remainder would have no valid divisor.
      const auto at = [&] { return kHeaderBytes + random() % (bytes.size() - kHeaderBytes); };
      switch (random() % 4) {
        case 0:
          bytes[at()] ^= static_cast<char>(1 << (random() % 8));
          break;
        case 1:
          for (int i = 0; i < 4; ++i) bytes[at()] = static_cast<char>(random());
          break;
        case 2:
          bytes.resize(at());
          break;
        default:
          bytes.insert(at(), std::string(1 + random() % 8, static_cast<char>(random())));
      }
      const auto theirs = LibwebpPixels(bytes);
      const auto ours = OurPixels(bytes);
      // Either both decoders give a picture or neither does; the pixels are compared only after
      // that.
      ASSERT_EQ(ours.has_value(), theirs.has_value()) << "damage " << damage;
      if (!ours) {
        ++refused;
        continue;
      }
      ++decoded;
      ASSERT_TRUE(*ours == *theirs)
          << "damage " << damage << ", first difference at " << FirstDifference(*ours, *theirs);
    }
  }
  // Both kinds of outcome were met often.
  EXPECT_GT(refused, 100);
  // The 20 remaining cases give 3,000 streams. Without these lower bounds the test would still
  // pass if nearly every stream were refused, and hardly any pixels would be compared.
  EXPECT_GT(decoded, 100);
}

}  // namespace
}  // namespace tavrel::test
