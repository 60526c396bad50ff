/*
 * Walks the segments of a JPEG or the chunks of a PNG to learn size, orientation, completeness or
 * animation, and decodes no pixels. Both walks hop from one length field to the next and hand EXIF
 * data to the TIFF reader, which takes its byte order from the first letter. Lengths and offsets
 * are held against the bytes at hand before they are followed. Damaged or cut-off input ends a
 * walk early, and what was found until then is returned, with defaults for the rest.
 */
#include "platform/picture_metadata.h"

#include <cstdint>

namespace tavrel {
namespace {

using namespace std::string_view_literals;

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;
constexpr size_t kTiffHeaderBytes = 8;
constexpr size_t kTiffEntryBytes = 12;

constexpr uint8_t kMarkerPrefix = 0xFF;
constexpr uint8_t kStuffedZero = 0x00;
constexpr uint8_t kTemporary = 0x01;
constexpr uint8_t kFirstRestart = 0xD0;
constexpr uint8_t kLastRestart = 0xD7;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kExifSegment = 0xE1;
constexpr uint8_t kFirstFrameHeader = 0xC0;
constexpr uint8_t kLastFrameHeader = 0xCF;
constexpr uint8_t kHuffmanTables = 0xC4;
constexpr uint8_t kExtension = 0xC8;
constexpr uint8_t kArithmeticConditioning = 0xCC;
constexpr uint8_t kLosslessFrameHeader = 0xF7;
constexpr size_t kFrameHeaderBytes = 5;
constexpr size_t kJpegStartBytes = 2;
constexpr std::string_view kExifPrefix = "Exif\0\0"sv;

constexpr size_t kPngSignatureBytes = 8;
constexpr size_t kPngChunkHeadBytes = 8;
constexpr size_t kPngChunkCrcBytes = 4;

// The cast matters where char is signed: 0xFF would widen to 0xFFFFFFFF and spoil the values put
// together below.
uint8_t Byte(std::string_view bytes, size_t at) { return static_cast<uint8_t>(bytes[at]); }

// `count` is 4 at most, or the first bytes would be shifted out. The bytes 01 12 give 0x01 << 8 |
// 0x12 = 0x0112.
uint32_t BigEndian(std::string_view bytes, size_t at, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | Byte(bytes, at + i);
  return value;
}

uint32_t LittleEndian(std::string_view bytes, size_t at, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | Byte(bytes, at + i);
  return value;
}

// Markers that stand alone, without a length.
bool IsBareMarker(uint8_t marker) {
  return marker == kTemporary || (marker >= kFirstRestart && marker <= kLastRestart);
}

// Three markers inside the range are no frame headers, and their payload must not be read as a
// size.
bool IsFrameHeader(uint8_t marker) {
  const bool is_dct = marker >= kFirstFrameHeader && marker <= kLastFrameHeader &&
                      marker != kHuffmanTables && marker != kExtension &&
                      marker != kArithmeticConditioning;
  return is_dct || marker == kLosslessFrameHeader;
}

// Where the next marker starts, at or after `at`. In coded data a marker's prefix is followed
// neither by a stuffed zero nor by a restart, and a run of prefixes is padding.
size_t FindMarker(std::string_view bytes, size_t at) {
  while ((at = bytes.find(static_cast<char>(kMarkerPrefix), at)) != std::string_view::npos &&
         at + 1 < bytes.size()) {
    const uint8_t next = Byte(bytes, at + 1);
    if (next != kMarkerPrefix && next != kStuffedZero && !IsBareMarker(next)) return at;
    // Padding moves on by one byte, since the second prefix may itself begin the marker: in FF FF
    // D9 the second FF is returned.
    at += next == kMarkerPrefix ? 1 : 2;
  }
  return std::string_view::npos;
}

}  // namespace

ExifOrientation ReadTiffOrientation(std::string_view tiff) {
  if (tiff.size() < kTiffHeaderBytes || !(tiff.starts_with("II") || tiff.starts_with("MM"))) {
    return ExifOrientation::TopLeft;
  }
  const bool is_little = tiff[0] == 'I';
  const auto read = [&](size_t at, int count) {
    return is_little ? LittleEndian(tiff, at, count) : BigEndian(tiff, at, count);
  };
  const size_t directory = read(4, 4);
  // The size is at least 8 here, so the subtraction cannot wrap. It leaves room for the two bytes
  // of the entry count.
  if (directory > tiff.size() - 2) return ExifOrientation::TopLeft;
  const size_t entries = read(directory, 2);
  for (size_t i = 0; i < entries; ++i) {
    const size_t entry = directory + 2 + i * kTiffEntryBytes;
    // The count comes from the file and may claim more entries than there are.
    if (entry + kTiffEntryBytes > tiff.size()) break;
    if (read(entry, 2) != kOrientationTag || read(entry + 2, 2) != kShortType) continue;
    // A short fills the first two of the four value bytes in either byte order. Big-endian 00 06
    // 00 00 is thus 6, RightTop.
    const uint32_t value = read(entry + 8, 2);
    const bool is_known = value >= static_cast<uint32_t>(ExifOrientation::TopLeft) &&
                          value <= static_cast<uint32_t>(ExifOrientation::LeftBottom);
    return is_known ? static_cast<ExifOrientation>(value) : ExifOrientation::TopLeft;
  }
  return ExifOrientation::TopLeft;
}

JpegLayout ReadJpegLayout(std::string_view bytes) {
  JpegLayout layout;
  bool has_exif = false;
  // A segment is skipped by its length, so that the end marker of a thumbnail inside one counts
  // for nothing.
  for (size_t at = FindMarker(bytes, kJpegStartBytes); at != std::string_view::npos;) {
    const uint8_t marker = Byte(bytes, at + 1);
    // Tested before a length is read, as this marker has none and may be the last two bytes of the
    // file.
    if (marker == kEndOfImage) {
      layout.is_whole = true;
      break;
    }
    if (at + 4 > bytes.size()) break;
    const size_t length = BigEndian(bytes, at + 2, 2);
    // The length counts its own two bytes, so a smaller one would make `length - 2` wrap. With a
    // marker at 2 and a length of 16, the payload is the 14 bytes from 6, and the search goes on
    // at 20.
    if (length < 2 || at + 2 + length > bytes.size()) break;
    const std::string_view payload = bytes.substr(at + 4, length - 2);
    if (IsFrameHeader(marker) && layout.width == 0 && payload.size() >= kFrameHeaderBytes) {
      layout.height = static_cast<int>(BigEndian(payload, 1, 2));
      layout.width = static_cast<int>(BigEndian(payload, 3, 2));
    }
    // Such a segment may hold other data, XMP for one, so the prefix decides. Only the first that
    // has it counts.
    if (marker == kExifSegment && !has_exif && payload.starts_with(kExifPrefix)) {
      layout.orientation = ReadTiffOrientation(payload.substr(kExifPrefix.size()));
      has_exif = true;
    }
    // After a scan's header this also searches through the coded data, which no length covers.
    at = FindMarker(bytes, at + 2 + length);
  }
  return layout;
}

PngLayout ReadPngLayout(std::string_view bytes) {
  PngLayout layout;
  // Both chunks come before the picture data.
  for (size_t at = kPngSignatureBytes; at + kPngChunkHeadBytes <= bytes.size();) {
    const size_t length = BigEndian(bytes, at, 4);
    const std::string_view type = bytes.substr(at + 4, 4);
    if (type == "IDAT" || length > bytes.size() - at - kPngChunkHeadBytes) break;
    const std::string_view data = bytes.substr(at + kPngChunkHeadBytes, length);
    if (type == "acTL" && data.size() >= 4) layout.is_animated = BigEndian(data, 0, 4) > 1;
    if (type == "eXIf") layout.orientation = ReadTiffOrientation(data);
    // The length covers the data alone: 13 bytes in a chunk at 8 put the next one at 8 + 8 + 13 +
    // 4 = 33.
    at += kPngChunkHeadBytes + length + kPngChunkCrcBytes;
  }
  return layout;
}

}  // namespace tavrel
