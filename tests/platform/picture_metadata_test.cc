/*
 * Builds JPEG and TIFF bytes by hand and checks what is read from them: wholeness, size and
 * orientation. The JPEG cases join the same few pieces in different orders, so each one shows a
 * single way of being whole or cut.
 */
#include "platform/picture_metadata.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel::test {
namespace {

using namespace std::string_literals;

std::string Segment(char marker, const std::string& payload) {
  // The length counts its own two bytes but not the marker, high byte first: a payload of three
  // bytes gives 00 05.
  const size_t length = payload.size() + 2;
  return "\xFF"s + marker + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) +
         payload;
}

// 64 x 48, one component.
const std::string kFrame = "\x08\x00\x30\x00\x40\x01\x01\x11\x00"s;
const std::string kStart = "\xFF\xD8"s;
const std::string kEnd = "\xFF\xD9"s;
const std::string kTables = Segment('\xC4', "\x00\x01\x02"s);
// Coded data holds stuffed zeros and restarts, which end nothing.
const std::string kScan =
    Segment('\xDA', "\x01\x01\x00\x00\x3F\x00"s) + "\x12\xFF\x00\x34\xFF\xD0\x56"s;

TEST(PictureMetadata, AJpegIsWholeWhenItsEndFollowsItsSegments) {
  struct Case {
    const char* name;
    std::string bytes;
    bool is_whole;
  };
  // A complete small JPEG inside a segment. Its end marker must not pass for that of the picture
  // around it.
  const std::string thumbnail = Segment('\xE2', kStart + kScan + kEnd);
  const Case cases[] = {
      {"baseline", kStart + kTables + Segment('\xC0', kFrame) + kScan + kEnd, true},
      {"progressive", kStart + Segment('\xC2', kFrame) + kScan + kTables + kScan + kEnd, true},
      {"lossless", kStart + Segment('\xF7', kFrame) + kScan + kEnd, true},
      {"padded, with bytes after its end",
       kStart + Segment('\xC0', kFrame) + kScan + "\xFF\xFF" + kEnd + "trailer", true},
      {"cut in its data", kStart + thumbnail + Segment('\xC0', kFrame) + kScan, false},
      {"cut in a segment", kStart + Segment('\xC0', kFrame) + thumbnail.substr(0, 10), false},
      {"cut in a second scan", kStart + Segment('\xC2', kFrame) + kScan + kScan.substr(0, 5),
       false},
  };
  for (const auto& [name, bytes, is_whole] : cases) {
    SCOPED_TRACE(name);
    const JpegLayout layout = ReadJpegLayout(bytes);
    EXPECT_EQ(layout.is_whole, is_whole);
    // The cut cases are cut after the frame header, so the size is known for them as well.
    EXPECT_EQ(layout.width, 64);
    EXPECT_EQ(layout.height, 48);
    EXPECT_EQ(layout.orientation, ExifOrientation::TopLeft);
  }
}

TEST(PictureMetadata, AnOrientationIsTakenOnlyFromItsOwnTag) {
  // A big-endian TIFF with a single entry, tag 0x0112. The value is a 16-bit number in the first
  // half of its four-byte field.
  const auto tiff = [](const std::string& type, char value) {
    return "MM\x00\x2a\x00\x00\x00\x08\x00\x01\x01\x12"s + type + "\x00\x00\x00\x01\x00"s + value +
           "\x00\x00\x00\x00\x00\x00"s;
  };
  EXPECT_EQ(ReadTiffOrientation(tiff("\x00\x03"s, 6)), ExifOrientation::RightTop);
  EXPECT_EQ(ReadTiffOrientation(tiff("\x00\x03"s, 9)), ExifOrientation::TopLeft);
  EXPECT_EQ(ReadTiffOrientation(tiff("\x00\x04"s, 6)), ExifOrientation::TopLeft);
  // The entry runs from byte 10 up to byte 22. Twenty bytes include the value 6 but not the whole
  // entry, so it does not count.
  EXPECT_EQ(ReadTiffOrientation(tiff("\x00\x03"s, 6).substr(0, 20)), ExifOrientation::TopLeft);
  EXPECT_EQ(ReadTiffOrientation("MM\x00\x2a\xFF\xFF\xFF\xFF"s), ExifOrientation::TopLeft);
}

}  // namespace
}  // namespace tavrel::test
