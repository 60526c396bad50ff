#include "media/picture/bmp_rows.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <fstream>
#include <vector>

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include "media/picture/row_shrinker.h"
#include "platform/picture_codec.h"

namespace tavrel {
namespace {

constexpr int kBytesPerPixel = 4;
constexpr uint8_t kOpaque = 255;

constexpr size_t kInfoAt = 14;
constexpr uint32_t kCoreInfoBytes = 12;
constexpr uint32_t kInfoBytes = 40;
// The masks follow a header of 40 bytes and lie within every longer one, at the same place.
constexpr size_t kMasksAt = kInfoAt + kInfoBytes;
constexpr size_t kMostHeaderBytes = kMasksAt + 4 * sizeof(uint32_t);

enum Compression : uint32_t {
  kPlain = 0,
  kRunsOf8Bits = 1,
  kRunsOf4Bits = 2,
  kBitFields = 3,
  kAlphaBitFields = 6,
};

// One channel of a pixel of 16 or 32 bits, as its mask places it, widened to 8 bits by repeating
// its bits as a pixel of 5 bits would be shown. A mask with gaps counts them as bits of 0.
class Channel {
 public:
  explicit Channel(uint32_t mask = 0)
      : mask_(mask),
        shift_(mask == 0 ? 0 : std::countr_zero(mask)),
        bits_(static_cast<int>(std::bit_width(mask >> shift_))) {
    for (uint32_t value = 0; bits_ > 0 && bits_ < 8 && value < (1U << bits_); ++value) {
      uint32_t level = value << (8 - bits_);
      for (int filled = bits_; filled < 8; filled += bits_) level |= level >> bits_;
      levels_[value] = static_cast<uint8_t>(level);
    }
  }

  bool Present() const { return bits_ > 0; }

  uint8_t Of(uint32_t pixel) const {
    const uint32_t value = (pixel & mask_) >> shift_;
    if (bits_ >= 8) return static_cast<uint8_t>(value >> (bits_ - 8));
    return levels_[value];
  }

 private:
  uint32_t mask_;
  int shift_;
  int bits_;
  std::array<uint8_t, 128> levels_{};
};

struct BmpLayout {
  int width = 0;
  int height = 0;
  bool top_down = false;
  int bits = 0;
  uint32_t compression = kPlain;
  uint32_t pixels_at = 0;
  std::array<Channel, 4> channels;  ///< R, G, B, A of a pixel of 16 or 32 bits.
  std::vector<uint8_t> palette = std::vector<uint8_t>(size_t{kBytesPerPixel} << 8);  ///< B,G,R,-.

  size_t RowBytes() const { return static_cast<size_t>((int64_t{width} * bits + 31) / 32 * 4); }
  bool HasRuns() const { return compression == kRunsOf8Bits || compression == kRunsOf4Bits; }
};

bool IsReadHere(uint32_t compression, int bits) {
  switch (compression) {
    case kPlain:
      return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case kRunsOf8Bits:
      return bits == 8;
    case kRunsOf4Bits:
      return bits == 4;
    case kBitFields:
    case kAlphaBitFields:
      return bits == 16 || bits == 32;
    default:
      return false;
  }
}

// Nothing for a kind of BMP that is not read here; a layout of width 0 for a damaged one.
std::optional<BmpLayout> ReadLayout(std::ifstream& file) {
  std::array<uint8_t, kMostHeaderBytes> header{};
  file.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()));
  const auto got = static_cast<size_t>(file.gcount());
  file.clear();
  const uint8_t* at = header.data();
  if (got < kInfoAt + kCoreInfoBytes) return BmpLayout();
  BmpLayout layout;
  layout.pixels_at = AV_RL32(at + 10);
  const uint32_t info_bytes = AV_RL32(at + kInfoAt);
  size_t palette_entry = kBytesPerPixel;
  size_t colours = 0;
  int64_t stored_height = 0;
  if (info_bytes == kCoreInfoBytes) {
    layout.width = AV_RL16(at + 18);
    stored_height = AV_RL16(at + 20);
    layout.bits = AV_RL16(at + 24);
    palette_entry = 3;
  } else {
    // The longer header of OS/2 is read whole.
    if (info_bytes < kInfoBytes) return std::nullopt;
    if (got < kMasksAt) return BmpLayout();
    layout.width = static_cast<int32_t>(AV_RL32(at + 18));
    stored_height = static_cast<int32_t>(AV_RL32(at + 22));
    layout.bits = AV_RL16(at + 28);
    layout.compression = AV_RL32(at + 30);
    colours = AV_RL32(at + 46);
  }
  if (!IsReadHere(layout.compression, layout.bits)) return std::nullopt;
  layout.top_down = stored_height < 0;
  const int64_t height = std::abs(stored_height);
  if (layout.width <= 0 || height <= 0 || layout.width > kMaxPicturePixels / height) {
    return BmpLayout();
  }
  layout.height = static_cast<int>(height);

  const bool masked = layout.compression == kBitFields || layout.compression == kAlphaBitFields;
  if (masked) {
    if (got < kMasksAt + 3 * sizeof(uint32_t)) return BmpLayout();
    const bool has_alpha_mask = layout.compression == kAlphaBitFields || info_bytes >= 56;
    for (size_t channel = 0; channel < (has_alpha_mask ? 4 : 3); ++channel) {
      layout.channels[channel] = Channel(AV_RL32(at + kMasksAt + channel * sizeof(uint32_t)));
    }
  } else if (layout.bits == 16) {
    layout.channels = {Channel(0x7C00), Channel(0x03E0), Channel(0x001F), Channel()};
  } else if (layout.bits == 32) {
    layout.channels = {Channel(0xFF0000), Channel(0xFF00), Channel(0xFF), Channel(0xFF000000)};
  }

  if (layout.bits <= 8) {
    const size_t entries = std::min<size_t>(colours == 0 ? size_t{1} << layout.bits : colours, 256);
    std::vector<uint8_t> stored(entries * palette_entry);
    file.seekg(static_cast<std::streamoff>(kInfoAt + info_bytes));
    file.read(reinterpret_cast<char*>(stored.data()), static_cast<std::streamsize>(stored.size()));
    if (!file) return BmpLayout();
    for (size_t entry = 0; entry < entries; ++entry) {
      std::memcpy(&layout.palette[entry * kBytesPerPixel], &stored[entry * palette_entry], 3);
      layout.palette[entry * kBytesPerPixel + 3] = kOpaque;
    }
  }
  return layout;
}

// Reads a file forwards through a buffer of its own.
class ByteReader {
 public:
  explicit ByteReader(std::ifstream& file) : file_(file) {}

  /// The next byte, or -1 at the end of the file.
  int Next() {
    if (at_ == size_) {
      file_.read(reinterpret_cast<char*>(buffer_.data()),
                 static_cast<std::streamsize>(buffer_.size()));
      size_ = static_cast<size_t>(file_.gcount());
      at_ = 0;
      if (size_ == 0) return -1;
    }
    return buffer_[at_++];
  }

 private:
  std::ifstream& file_;
  std::array<uint8_t, 1 << 16> buffer_{};
  size_t at_ = 0;
  size_t size_ = 0;
};

// Hands the rows of the picture to the shrinker in the order that the file holds them.
class RowSink {
 public:
  RowSink(const BmpLayout& layout, int factor, AlphaOf alpha)
      : layout_(layout),
        shrinker_({layout.width, layout.height}, factor, alpha),
        row_(static_cast<size_t>(layout.width) * kBytesPerPixel) {}

  uint8_t* Row() { return row_.data(); }
  int Done() const { return done_; }
  bool IsFull() const { return done_ == layout_.height; }

  /// Takes the row that Row() holds as the next in the file.
  void Take() {
    shrinker_.Add(layout_.top_down ? done_ : layout_.height - 1 - done_, row_.data());
    ++done_;
  }

  FramePtr Finish() { return shrinker_.Finish(); }

 private:
  const BmpLayout& layout_;
  RowShrinker shrinker_;
  std::vector<uint8_t> row_;
  int done_ = 0;
};

void PutPaletteColour(const BmpLayout& layout, int index, uint8_t* pixel) {
  std::memcpy(pixel, &layout.palette[static_cast<size_t>(index) * kBytesPerPixel], kBytesPerPixel);
}

// Most writers leave the fourth byte of 32 bits 0; only one that is not means alpha. So it is for
// any mask of alpha.
bool AnyAlpha(std::ifstream& file, const BmpLayout& layout) {
  const Channel& alpha = layout.channels[3];
  if (layout.bits < 16 || !alpha.Present()) return false;
  std::vector<uint8_t> stored(layout.RowBytes());
  file.seekg(layout.pixels_at);
  const int bytes = layout.bits / 8;
  for (int y = 0; y < layout.height; ++y) {
    if (!file.read(reinterpret_cast<char*>(stored.data()),
                   static_cast<std::streamsize>(stored.size()))) {
      return false;
    }
    for (int x = 0; x < layout.width; ++x) {
      const uint8_t* at = &stored[static_cast<size_t>(x) * bytes];
      if (alpha.Of(bytes == 2 ? AV_RL16(at) : AV_RL32(at)) != 0) return true;
    }
  }
  return false;
}

FramePtr DecodePlain(std::ifstream& file, const BmpLayout& layout, int factor) {
  const bool has_alpha = AnyAlpha(file, layout);
  RowSink sink(layout, factor, has_alpha ? AlphaOf::Straight : AlphaOf::None);
  std::vector<uint8_t> stored(layout.RowBytes());
  file.clear();
  file.seekg(layout.pixels_at);
  const int bits = layout.bits;
  const auto& [red, green, blue, alpha] = layout.channels;
  while (!sink.IsFull()) {
    if (!file.read(reinterpret_cast<char*>(stored.data()),
                   static_cast<std::streamsize>(stored.size()))) {
      return nullptr;
    }
    uint8_t* pixel = sink.Row();
    for (int x = 0; x < layout.width; ++x, pixel += kBytesPerPixel) {
      const uint8_t* at = &stored[static_cast<size_t>(x) * bits / 8];
      if (bits == 24) {
        std::memcpy(pixel, at, 3);
        pixel[3] = kOpaque;
      } else if (bits >= 16) {
        const uint32_t value = bits == 16 ? AV_RL16(at) : AV_RL32(at);
        pixel[0] = blue.Of(value);
        pixel[1] = green.Of(value);
        pixel[2] = red.Of(value);
        pixel[3] = has_alpha ? alpha.Of(value) : kOpaque;
      } else {
        const int shift = 8 - bits * (x % (8 / bits) + 1);
        PutPaletteColour(layout, (*at >> shift) & ((1 << bits) - 1), pixel);
      }
    }
    sink.Take();
  }
  return sink.Finish();
}

// Runs of one index, runs of indices as they are, and moves over pixels that are left as index 0,
// as their decoders leave them. A picture whose data ends early is blank from there on.
FramePtr DecodeRuns(std::ifstream& file, const BmpLayout& layout, int factor) {
  RowSink sink(layout, factor, AlphaOf::None);
  file.seekg(layout.pixels_at);
  ByteReader bytes(file);
  const bool nibbles = layout.compression == kRunsOf4Bits;
  // What runs past the end of a row is dropped.
  int x = 0;
  const auto put = [&](int index) {
    if (x == layout.width) return;
    PutPaletteColour(layout, index, sink.Row() + static_cast<ptrdiff_t>(x) * kBytesPerPixel);
    ++x;
  };
  const auto blank_to = [&](int end) {
    while (x < end) put(0);
  };
  const auto next_row = [&] {
    blank_to(layout.width);
    sink.Take();
    x = 0;
  };
  while (!sink.IsFull()) {
    const int count = bytes.Next();
    const int code = bytes.Next();
    if (code < 0) break;
    if (count > 0) {
      for (int i = 0; i < count && x < layout.width; ++i) {
        put(nibbles ? (i % 2 == 0 ? code >> 4 : code & 0xF) : code);
      }
      continue;
    }
    constexpr int kEndOfLine = 0;
    constexpr int kEndOfPicture = 1;
    constexpr int kMove = 2;
    if (code == kEndOfLine) {
      next_row();
    } else if (code == kEndOfPicture) {
      break;
    } else if (code == kMove) {
      const int right = bytes.Next();
      const int down = bytes.Next();
      if (down < 0 || x + right >= layout.width || sink.Done() + down >= layout.height) {
        return nullptr;
      }
      const int to = x + right;
      for (int row = 0; row < down; ++row) next_row();
      blank_to(to);
    } else {
      // `code` indices as they are, in bytes padded to a whole number of 16-bit words.
      const int stored = nibbles ? (code + 1) / 2 : code;
      int value = 0;
      for (int i = 0; i < code; ++i) {
        if (!nibbles || i % 2 == 0) value = bytes.Next();
        if (value < 0) return nullptr;
        put(nibbles ? (i % 2 == 0 ? value >> 4 : value & 0xF) : value);
      }
      if (stored % 2 == 1) bytes.Next();
    }
  }
  while (!sink.IsFull()) next_row();
  return sink.Finish();
}

}  // namespace

bool IsBmpReadInRows(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::optional<BmpLayout> layout = ReadLayout(file);
  return layout && layout->width > 0;
}

std::optional<FramePtr> DecodeBmpRows(const std::string& path, int factor) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return FramePtr();
  const std::optional<BmpLayout> layout = ReadLayout(file);
  if (!layout) return std::nullopt;
  if (layout->width == 0) return FramePtr();
  file.clear();
  return layout->HasRuns() ? DecodeRuns(file, *layout, factor) : DecodePlain(file, *layout, factor);
}

}  // namespace tavrel
