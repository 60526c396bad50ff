#include "media/picture/webp_lossless.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "media/picture/row_shrinker.h"

namespace tavrel {
namespace {

static_assert(std::endian::native == std::endian::little,
              "an A,R,G,B word is B,G,R,A in memory only on a little-endian machine");

// ---- Bits ----

// The bits of the stream, the lowest of each byte first. Past its end it reads zeros; a picture
// that needed them is damaged, which Ended says once they were read. Like libwebp's, it reads a
// stream shorter than 8 bytes as if zeros made it up to 8.
class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> bytes)
      : bytes_(bytes), limit_(std::max<uint64_t>(64, uint64_t{bytes.size()} * 8)) {}

  /// At most 24 bits.
  uint32_t Read(int count) {
    const uint32_t value = Peek() & ((uint32_t{1} << count) - 1);
    Skip(count);
    return value;
  }

  /// The next 24 bits at least.
  uint32_t Peek() {
    if (available_ < 32) Fill();
    return static_cast<uint32_t>(window_);
  }

  /// After a Peek.
  void Skip(int count) {
    window_ >>= count;
    available_ -= count;
    consumed_ += count;
  }

  bool Ended() const { return consumed_ > limit_; }

 private:
  void Fill() {
    if (next_ + sizeof(uint64_t) <= bytes_.size()) {
      // The bits above those counted are those of the bytes that follow, which are loaded again
      // to the same place.
      uint64_t word = 0;
      std::memcpy(&word, bytes_.data() + next_, sizeof word);
      window_ |= word << available_;
      const int loaded = (63 - available_) / 8;
      next_ += loaded;
      available_ += loaded * 8;
      return;
    }
    for (; available_ <= 56; available_ += 8, ++next_) {
      window_ |= uint64_t{next_ < bytes_.size() ? bytes_[next_] : uint8_t{0}} << available_;
    }
  }

  std::span<const uint8_t> bytes_;
  uint64_t limit_;
  uint64_t window_ = 0;  ///< The bits from `consumed_` on.
  int available_ = 0;
  size_t next_ = 0;
  uint64_t consumed_ = 0;
};

// ---- Prefix codes ----

constexpr int kLongestCode = 15;
constexpr int kMostTableBits = 10;

// A canonical prefix code, its first bit the highest of the code. Codes up to kMostTableBits long
// are looked up in one table; longer ones, which are rare by their nature, are counted out.
class PrefixCode {
 public:
  /// False unless `lengths` make a complete code or name a single symbol, which takes no bits.
  bool Build(std::span<const uint8_t> lengths) {
    std::array<int, kLongestCode + 1> count{};
    int longest = 0;
    int used = 0;
    int single = 0;
    for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
      if (lengths[symbol] == 0) continue;
      ++count[lengths[symbol]];
      longest = std::max<int>(longest, lengths[symbol]);
      ++used;
      single = static_cast<int>(symbol);
    }
    if (used == 0) return false;
    if (used == 1) {
      table_bits_ = 0;
      table_.assign(1, {static_cast<uint16_t>(single), 0});
      return true;
    }
    int open = 1;
    for (int length = 1; length <= kLongestCode; ++length) {
      open = open * 2 - count[length];
      if (open < 0) return false;
    }
    if (open != 0) return false;

    table_bits_ = std::min(longest, kMostTableBits);
    table_.assign(size_t{1} << table_bits_, {0, 0});
    std::array<int, kLongestCode + 2> next_code{};
    std::array<int, kLongestCode + 2> next_index{};
    for (int length = 1; length <= kLongestCode; ++length) {
      next_code[length + 1] = (next_code[length] + count[length]) * 2;
      next_index[length + 1] = next_index[length] + count[length];
      count_[length] = static_cast<uint16_t>(count[length]);
    }
    sorted_.assign(longest > kMostTableBits ? used : 0, 0);
    for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
      const int length = lengths[symbol];
      if (length == 0) continue;
      const int code = next_code[length]++;
      if (!sorted_.empty()) sorted_[next_index[length]++] = static_cast<uint16_t>(symbol);
      if (length > table_bits_) continue;
      const uint32_t reversed = Reversed(static_cast<uint32_t>(code), length);
      for (uint32_t at = reversed; at < table_.size(); at += uint32_t{1} << length) {
        table_[at] = {static_cast<uint16_t>(symbol), static_cast<uint8_t>(length)};
      }
    }
    return true;
  }

  int Read(BitReader& reader) const {
    if (table_bits_ == 0) return table_[0].symbol;
    const uint32_t bits = reader.Peek();
    const Entry entry = table_[bits & ((uint32_t{1} << table_bits_) - 1)];
    if (entry.length == 0) return ReadLong(reader, bits);
    reader.Skip(entry.length);
    return entry.symbol;
  }

 private:
  struct Entry {
    uint16_t symbol;
    uint8_t length;  ///< 0 where a longer code begins.
  };

  static uint32_t Reversed(uint32_t code, int length) {
    uint32_t reversed = 0;
    for (int bit = 0; bit < length; ++bit) reversed |= ((code >> bit) & 1) << (length - 1 - bit);
    return reversed;
  }

  // The codes of each length follow those of the length before, in the order of their symbols.
  int ReadLong(BitReader& reader, uint32_t bits) const {
    int code = 0;
    int first = 0;
    int index = 0;
    for (int length = 1; length <= kLongestCode; ++length) {
      code |= static_cast<int>((bits >> (length - 1)) & 1);
      if (code - first < count_[length]) {
        reader.Skip(length);
        return sorted_[index + code - first];
      }
      index += count_[length];
      first = (first + count_[length]) * 2;
      code *= 2;
    }
    return 0;  // Not reached: the code is complete.
  }

  int table_bits_ = 0;
  std::vector<Entry> table_;
  std::array<uint16_t, kLongestCode + 1> count_{};
  std::vector<uint16_t> sorted_;  ///< By length, then symbol; only where codes are long.
};

constexpr int kLiterals = 256;
constexpr int kLengthCodes = 24;
constexpr int kDistanceCodes = 40;
constexpr int kCodeLengthCodes = 19;
constexpr std::array<uint8_t, kCodeLengthCodes> kCodeLengthOrder = {
    17, 18, 0, 1, 2, 3, 4, 5, 16, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// The lengths of a code, themselves coded, with runs: 16 repeats the last length that was not 0
// (8 before any), 17 and 18 repeat 0.
bool ReadCodeLengths(BitReader& reader, std::span<const uint8_t> length_lengths,
                     std::span<uint8_t> lengths) {
  PrefixCode length_code;
  if (!length_code.Build(length_lengths)) return false;
  int left = static_cast<int>(lengths.size());
  if (reader.Read(1)) {
    const int bits = 2 + 2 * static_cast<int>(reader.Read(3));
    left = 2 + static_cast<int>(reader.Read(bits));
    if (left > static_cast<int>(lengths.size())) return false;
  }
  int previous = 8;
  for (size_t symbol = 0; symbol < lengths.size() && left-- > 0;) {
    const int length = length_code.Read(reader);
    if (length < 16) {
      lengths[symbol++] = static_cast<uint8_t>(length);
      if (length != 0) previous = length;
      continue;
    }
    constexpr std::array<int, 3> kRepeatBits = {2, 3, 7};
    constexpr std::array<int, 3> kLeastRepeat = {3, 3, 11};
    const int repeat =
        static_cast<int>(reader.Read(kRepeatBits[length - 16])) + kLeastRepeat[length - 16];
    if (symbol + repeat > lengths.size()) return false;
    std::fill_n(lengths.begin() + static_cast<ptrdiff_t>(symbol), repeat,
                static_cast<uint8_t>(length == 16 ? previous : 0));
    symbol += repeat;
  }
  return true;
}

bool ReadPrefixCode(BitReader& reader, int alphabet, PrefixCode& code) {
  // The largest alphabet, a green one with the largest colour cache.
  std::array<uint8_t, kLiterals + kLengthCodes + (1 << 11)> all_lengths{};
  const std::span<uint8_t> lengths(all_lengths.data(), static_cast<size_t>(alphabet));
  bool read = true;
  if (reader.Read(1)) {
    // One or two symbols, the first of one bit or of eight. One beyond the alphabet is no symbol.
    const int symbols = static_cast<int>(reader.Read(1)) + 1;
    const int first = static_cast<int>(reader.Read(reader.Read(1) == 0 ? 1 : 8));
    all_lengths[first] = 1;
    if (symbols == 2) all_lengths[reader.Read(8)] = 1;
  } else {
    std::array<uint8_t, kCodeLengthCodes> length_lengths{};
    const int given = static_cast<int>(reader.Read(4)) + 4;
    for (int i = 0; i < given; ++i) {
      length_lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(reader.Read(3));
    }
    read = ReadCodeLengths(reader, length_lengths, lengths);
  }
  return read && !reader.Ended() && code.Build(lengths);
}

// ---- Entropy-coded images ----

constexpr int kGreen = 0;
constexpr int kRed = 1;
constexpr int kBlue = 2;
constexpr int kAlpha = 3;
constexpr int kDistance = 4;

struct CodeGroup {
  std::array<PrefixCode, 5> codes;
};

constexpr int kLongestCacheBits = 11;
constexpr uint32_t kCacheHash = 0x1e35a7bd;

class ColourCache {
 public:
  explicit ColourCache(int bits) : shift_(32 - bits), colours_(bits > 0 ? size_t{1} << bits : 0) {}
  void Insert(uint32_t argb) {
    if (!colours_.empty()) colours_[(argb * kCacheHash) >> shift_] = argb;
  }
  uint32_t Get(int key) const { return colours_[static_cast<size_t>(key)]; }

 private:
  int shift_;
  std::vector<uint32_t> colours_;
};

int Subsampled(int side, int bits) { return (side + (1 << bits) - 1) >> bits; }

// A length or a distance: a prefix symbol and as many extra bits as it says.
int ReadExtent(BitReader& reader, int symbol) {
  if (symbol < 4) return symbol + 1;
  const int extra = (symbol - 2) >> 1;
  const int offset = (2 + (symbol & 1)) << extra;
  return offset + static_cast<int>(reader.Read(extra)) + 1;
}

// The first 120 distance codes name the nearest pixels before, as (columns left, rows up).
constexpr std::array<std::array<int8_t, 2>, 120> kNearPixels = {{
    {0, 1},  {1, 0},  {1, 1},  {-1, 1}, {0, 2},  {2, 0},  {1, 2},  {-1, 2}, {2, 1},  {-2, 1},
    {2, 2},  {-2, 2}, {0, 3},  {3, 0},  {1, 3},  {-1, 3}, {3, 1},  {-3, 1}, {2, 3},  {-2, 3},
    {3, 2},  {-3, 2}, {0, 4},  {4, 0},  {1, 4},  {-1, 4}, {4, 1},  {-4, 1}, {3, 3},  {-3, 3},
    {2, 4},  {-2, 4}, {4, 2},  {-4, 2}, {0, 5},  {3, 4},  {-3, 4}, {4, 3},  {-4, 3}, {5, 0},
    {1, 5},  {-1, 5}, {5, 1},  {-5, 1}, {2, 5},  {-2, 5}, {5, 2},  {-5, 2}, {4, 4},  {-4, 4},
    {3, 5},  {-3, 5}, {5, 3},  {-5, 3}, {0, 6},  {6, 0},  {1, 6},  {-1, 6}, {6, 1},  {-6, 1},
    {2, 6},  {-2, 6}, {6, 2},  {-6, 2}, {4, 5},  {-4, 5}, {5, 4},  {-5, 4}, {3, 6},  {-3, 6},
    {6, 3},  {-6, 3}, {0, 7},  {7, 0},  {1, 7},  {-1, 7}, {5, 5},  {-5, 5}, {7, 1},  {-7, 1},
    {4, 6},  {-4, 6}, {6, 4},  {-6, 4}, {2, 7},  {-2, 7}, {7, 2},  {-7, 2}, {3, 7},  {-3, 7},
    {7, 3},  {-7, 3}, {5, 6},  {-5, 6}, {6, 5},  {-6, 5}, {8, 0},  {4, 7},  {-4, 7}, {7, 4},
    {-7, 4}, {8, 1},  {8, 2},  {6, 6},  {-6, 6}, {8, 3},  {5, 7},  {-5, 7}, {7, 5},  {-7, 5},
    {8, 4},  {6, 7},  {-6, 7}, {7, 6},  {-7, 6}, {8, 5},  {7, 7},  {-7, 7}, {8, 6},  {8, 7},
}};

int64_t DistanceOf(int code, int width) {
  if (code > static_cast<int>(kNearPixels.size())) return code - int64_t{kNearPixels.size()};
  const auto [left, up] = kNearPixels[static_cast<size_t>(code - 1)];
  // A narrow picture may name a pixel at or after this one: it means the one before.
  return std::max<int64_t>(1, left + int64_t{up} * width);
}

// The farthest back that a reference reaches is 2^20 - 120 pixels; with the longest copy and the
// widest row that is not yet handed over, the ring needs less than 2^21.
constexpr int64_t kRingPixels = int64_t{1} << 21;

using Rows = std::function<void(const uint32_t* row)>;

// Which group of codes each block of the picture uses, by its index in `groups`.
struct CodeMap {
  int bits = 0;  ///< Blocks are 2^bits on each side; 0 for one group over all.
  int blocks_per_row = 1;
  std::vector<uint16_t> group_of_block{0};
  std::vector<CodeGroup> groups;

  const CodeGroup& At(int x, int y) const {
    if (bits == 0) return groups[0];
    const size_t block = static_cast<size_t>(y >> bits) * blocks_per_row + (x >> bits);
    return groups[group_of_block[block]];
  }
};

bool DecodeImage(BitReader& reader, Size size, bool whole_picture, const Rows& rows);

// The groups of codes, through a map of blocks for the whole picture. A group that no block uses
// is read and put aside.
bool ReadCodeMap(BitReader& reader, Size size, bool whole_picture, int cache_bits, CodeMap& map) {
  int group_count = 1;
  if (whole_picture && reader.Read(1)) {
    map.bits = static_cast<int>(reader.Read(3)) + 2;
    map.blocks_per_row = Subsampled(size.width, map.bits);
    map.group_of_block.clear();
    const Size blocks{map.blocks_per_row, Subsampled(size.height, map.bits)};
    const bool decoded = DecodeImage(reader, blocks, false, [&](const uint32_t* row) {
      for (int x = 0; x < blocks.width; ++x) {
        const int group = static_cast<int>((row[x] >> 8) & 0xffff);
        map.group_of_block.push_back(static_cast<uint16_t>(group));
        group_count = std::max(group_count, group + 1);
      }
    });
    if (!decoded) return false;
  }
  std::vector<int> used(static_cast<size_t>(group_count), -1);
  for (uint16_t& group : map.group_of_block) {
    if (used[group] < 0) {
      used[group] = static_cast<int>(map.groups.size());
      map.groups.emplace_back();
    }
    group = static_cast<uint16_t>(used[group]);
  }
  const int green = kLiterals + kLengthCodes + (cache_bits > 0 ? 1 << cache_bits : 0);
  const std::array<int, 5> alphabets = {green, kLiterals, kLiterals, kLiterals, kDistanceCodes};
  CodeGroup unused;
  for (const int index : used) {
    CodeGroup& group = index < 0 ? unused : map.groups[static_cast<size_t>(index)];
    for (size_t code = 0; code < alphabets.size(); ++code) {
      if (!ReadPrefixCode(reader, alphabets[code], group.codes[code])) return false;
    }
  }
  return true;
}

// The coded pixels of an image, handed over a row at a time; the whole picture's alone may have a
// map of code groups.
bool DecodeImage(BitReader& reader, Size size, bool whole_picture, const Rows& rows) {
  int cache_bits = 0;
  if (reader.Read(1)) {
    cache_bits = static_cast<int>(reader.Read(4));
    if (cache_bits < 1 || cache_bits > kLongestCacheBits) return false;
  }
  CodeMap map;
  if (!ReadCodeMap(reader, size, whole_picture, cache_bits, map)) return false;

  const int width = size.width;
  const int64_t total = int64_t{width} * size.height;
  const int64_t ring_size =
      static_cast<int64_t>(std::bit_ceil(static_cast<uint64_t>(std::min(total, kRingPixels))));
  const int64_t ring_mask = ring_size - 1;
  std::vector<uint32_t> ring(static_cast<size_t>(ring_size));
  std::vector<uint32_t> row(static_cast<size_t>(width));
  ColourCache cache(cache_bits);
  const int cache_start = kLiterals + kLengthCodes;
  int64_t at = 0;
  int64_t handed = 0;  ///< Where the first row not yet handed over begins.
  int x = 0;
  int y = 0;
  const auto hand_over_rows = [&] {
    for (; handed + width <= at; handed += width) {
      const int64_t start = handed & ring_mask;
      const int64_t first = std::min<int64_t>(width, ring_size - start);
      std::copy_n(ring.begin() + start, first, row.begin());
      std::copy_n(ring.begin(), width - first, row.begin() + first);
      rows(row.data());
    }
  };
  const auto put = [&](uint32_t argb) {
    ring[static_cast<size_t>(at++ & ring_mask)] = argb;
    cache.Insert(argb);
    if (++x == width) {
      x = 0;
      ++y;
      hand_over_rows();
    }
  };
  while (at < total) {
    if (reader.Ended()) return false;
    const CodeGroup& group = map.At(x, y);
    const int green = group.codes[kGreen].Read(reader);
    if (green < kLiterals) {
      const auto red = static_cast<uint32_t>(group.codes[kRed].Read(reader));
      const auto blue = static_cast<uint32_t>(group.codes[kBlue].Read(reader));
      const auto alpha = static_cast<uint32_t>(group.codes[kAlpha].Read(reader));
      put(alpha << 24 | red << 16 | static_cast<uint32_t>(green) << 8 | blue);
    } else if (green < cache_start) {
      const int length = ReadExtent(reader, green - kLiterals);
      const int distance_code = ReadExtent(reader, group.codes[kDistance].Read(reader));
      const int64_t distance = DistanceOf(distance_code, width);
      if (reader.Ended() || distance > at || length > total - at) return false;
      for (int i = 0; i < length; ++i, ++at) {
        const uint32_t argb = ring[static_cast<size_t>((at - distance) & ring_mask)];
        ring[static_cast<size_t>(at & ring_mask)] = argb;
        cache.Insert(argb);
      }
      x += length;
      y += x / width;
      x %= width;
      hand_over_rows();
    } else {
      put(cache.Get(green - cache_start));
    }
  }
  return !reader.Ended();
}

// ---- Transforms ----

enum class TransformType { Predictor, CrossColour, SubtractGreen, ColourIndexing };

uint32_t AddPixels(uint32_t a, uint32_t b) {
  const uint32_t alpha_green = (a & 0xff00ff00u) + (b & 0xff00ff00u);
  const uint32_t red_blue = (a & 0x00ff00ffu) + (b & 0x00ff00ffu);
  return (alpha_green & 0xff00ff00u) | (red_blue & 0x00ff00ffu);
}

uint32_t Average(uint32_t a, uint32_t b) { return (((a ^ b) & 0xfefefefeu) >> 1) + (a & b); }

int Channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xff); }

uint32_t Clamped(int value) { return static_cast<uint32_t>(std::clamp(value, 0, 255)); }

uint32_t Select(uint32_t top, uint32_t left, uint32_t top_left) {
  int towards_left = 0;  // How much nearer the gradient lies to the left pixel than to the top one.
  for (int shift = 0; shift < 32; shift += 8) {
    towards_left += std::abs(Channel(left, shift) - Channel(top_left, shift)) -
                    std::abs(Channel(top, shift) - Channel(top_left, shift));
  }
  return towards_left <= 0 ? top : left;
}

uint32_t AddSubtractFull(uint32_t a, uint32_t b, uint32_t c) {
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    result |= Clamped(Channel(a, shift) + Channel(b, shift) - Channel(c, shift)) << shift;
  }
  return result;
}

uint32_t AddSubtractHalf(uint32_t a, uint32_t b) {
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int from = Channel(a, shift);
    result |= Clamped(from + (from - Channel(b, shift)) / 2) << shift;
  }
  return result;
}

constexpr uint32_t kOpaqueBlack = 0xff000000u;

uint32_t Predicted(int mode, uint32_t left, uint32_t top, uint32_t top_right, uint32_t top_left) {
  switch (mode) {
    case 1:
      return left;
    case 2:
      return top;
    case 3:
      return top_right;
    case 4:
      return top_left;
    case 5:
      return Average(Average(left, top_right), top);
    case 6:
      return Average(left, top_left);
    case 7:
      return Average(left, top);
    case 8:
      return Average(top_left, top);
    case 9:
      return Average(top, top_right);
    case 10:
      return Average(Average(left, top_left), Average(top, top_right));
    case 11:
      return Select(top, left, top_left);
    case 12:
      return AddSubtractFull(left, top, top_left);
    case 13:
      return AddSubtractHalf(Average(left, top), top_left);
    default:
      return kOpaqueBlack;  // Mode 0, and the two that no writer uses.
  }
}

int ColourDelta(uint32_t multiplier, uint32_t colour) {
  return (static_cast<int8_t>(multiplier) * static_cast<int8_t>(colour)) >> 5;
}

// One transform, undone a row at a time, from the rows of its own input to rows of `width`.
struct Transform {
  TransformType type = TransformType::SubtractGreen;
  int width = 0;
  int bits = 0;  ///< Of the blocks of a predictor or cross-colour transform; of packed indices.
  int blocks_per_row = 0;
  std::vector<uint32_t> data;  ///< Per block, or the colours of the palette.
  std::vector<uint32_t> out;
  std::vector<uint32_t> above;  ///< A predictor's last row.
  int y = 0;

  const uint32_t* Undo(const uint32_t* in) {
    switch (type) {
      case TransformType::Predictor:
        UndoPredictor(in);
        break;
      case TransformType::CrossColour:
        UndoCrossColour(in);
        break;
      case TransformType::SubtractGreen:
        UndoSubtractGreen(in);
        break;
      case TransformType::ColourIndexing:
        UndoIndexing(in);
        break;
    }
    ++y;
    return out.data();
  }

  uint32_t Block(int x) const {
    return data[static_cast<size_t>(y >> bits) * blocks_per_row + (x >> bits)];
  }

  // The top row predicts from the left, the left column from above; the last pixel of a row takes
  // the first of its own row for the one above and to its right.
  void UndoPredictor(const uint32_t* in) {
    if (y == 0) {
      out[0] = AddPixels(in[0], kOpaqueBlack);
      for (int x = 1; x < width; ++x) out[x] = AddPixels(in[x], out[x - 1]);
    } else {
      out[0] = AddPixels(in[0], above[0]);
      for (int x = 1; x < width; ++x) {
        const int mode = static_cast<int>((Block(x) >> 8) & 0xf);
        const uint32_t top_right = x + 1 < width ? above[x + 1] : out[0];
        out[x] = AddPixels(in[x], Predicted(mode, out[x - 1], above[x], top_right, above[x - 1]));
      }
    }
    above = out;
  }

  void UndoCrossColour(const uint32_t* in) {
    for (int x = 0; x < width; ++x) {
      const uint32_t multipliers = Block(x);
      const uint32_t argb = in[x];
      const uint32_t green = argb >> 8;
      const uint32_t red = ((argb >> 16) + ColourDelta(multipliers, green)) & 0xff;
      const uint32_t blue =
          (argb + ColourDelta(multipliers >> 8, green) + ColourDelta(multipliers >> 16, red)) &
          0xff;
      out[x] = (argb & 0xff00ff00u) | red << 16 | blue;
    }
  }

  void UndoSubtractGreen(const uint32_t* in) {
    for (int x = 0; x < width; ++x) {
      const uint32_t green = (in[x] >> 8) & 0xff;
      out[x] =
          (in[x] & 0xff00ff00u) | (((in[x] & 0x00ff00ffu) + (green << 16 | green)) & 0x00ff00ffu);
    }
  }

  // Several small indices may share the green of one coded pixel, the first in its lowest bits.
  void UndoIndexing(const uint32_t* in) {
    const int per_pixel = 1 << bits;
    const int index_bits = 8 >> bits;
    const uint32_t mask = (uint32_t{1} << index_bits) - 1;
    for (int x = 0; x < width; ++x) {
      const uint32_t packed = (in[x >> bits] >> 8) & 0xff;
      out[x] = data[(packed >> ((x & (per_pixel - 1)) * index_bits)) & mask];
    }
  }
};

// The palette is coded as the difference of each colour from the one before, channel by channel;
// indices beyond it name transparent black.
void ExpandPalette(Transform& transform) {
  for (size_t i = 1; i < transform.data.size(); ++i) {
    transform.data[i] = AddPixels(transform.data[i], transform.data[i - 1]);
  }
  transform.data.resize(size_t{1} << (8 >> transform.bits), 0);
}

bool ReadTransform(BitReader& reader, int& coded_width, int height, Transform& transform) {
  transform.width = coded_width;
  transform.out.resize(static_cast<size_t>(coded_width));
  const auto keep = [&](const uint32_t* row, int count) {
    transform.data.insert(transform.data.end(), row, row + count);
  };
  switch (transform.type) {
    case TransformType::Predictor:
    case TransformType::CrossColour: {
      transform.bits = static_cast<int>(reader.Read(3)) + 2;
      transform.blocks_per_row = Subsampled(coded_width, transform.bits);
      const Size blocks{transform.blocks_per_row, Subsampled(height, transform.bits)};
      transform.data.reserve(static_cast<size_t>(blocks.width) * blocks.height);
      return DecodeImage(reader, blocks, false,
                         [&](const uint32_t* row) { keep(row, blocks.width); });
    }
    case TransformType::ColourIndexing: {
      const int colours = static_cast<int>(reader.Read(8)) + 1;
      transform.bits = colours > 16 ? 0 : colours > 4 ? 1 : colours > 2 ? 2 : 3;
      coded_width = Subsampled(coded_width, transform.bits);
      if (!DecodeImage(reader, {colours, 1}, false,
                       [&](const uint32_t* row) { keep(row, colours); })) {
        return false;
      }
      ExpandPalette(transform);
      return true;
    }
    case TransformType::SubtractGreen:
      return true;
  }
  return false;
}

constexpr uint8_t kSignature = 0x2f;

std::optional<Size> ReadHeader(BitReader& reader) {
  if (reader.Read(8) != kSignature) return std::nullopt;
  const int width = static_cast<int>(reader.Read(14)) + 1;
  const int height = static_cast<int>(reader.Read(14)) + 1;
  reader.Read(1);  // Whether alpha is used: a hint only; the pixels say.
  if (reader.Read(3) != 0 || reader.Ended()) return std::nullopt;
  return Size{width, height};
}

}  // namespace

std::optional<Size> LosslessWebpSize(std::span<const uint8_t> bitstream) {
  BitReader reader(bitstream);
  return ReadHeader(reader);
}

bool DecodeLosslessWebpRows(std::span<const uint8_t> bitstream,
                            const std::function<void(const uint8_t* row)>& row) {
  BitReader reader(bitstream);
  const std::optional<Size> size = ReadHeader(reader);
  if (!size) return false;
  // Each kind at most once; the last read is the first undone.
  std::vector<Transform> transforms;
  int coded_width = size->width;
  unsigned seen = 0;
  while (reader.Read(1)) {
    const auto type = static_cast<TransformType>(reader.Read(2));
    const unsigned bit = 1u << static_cast<unsigned>(type);
    if ((seen & bit) != 0) return false;
    seen |= bit;
    transforms.push_back({.type = type});
    if (!ReadTransform(reader, coded_width, size->height, transforms.back())) return false;
  }
  return DecodeImage(reader, {coded_width, size->height}, true, [&](const uint32_t* coded) {
    const uint32_t* pixels = coded;
    for (auto transform = transforms.rbegin(); transform != transforms.rend(); ++transform) {
      pixels = transform->Undo(pixels);
    }
    row(reinterpret_cast<const uint8_t*>(pixels));
  });
}

FramePtr DecodeLosslessWebpShrunk(std::span<const uint8_t> bitstream, int factor) {
  const std::optional<Size> size = LosslessWebpSize(bitstream);
  if (!size || factor < 1) return nullptr;
  try {
    RowShrinker shrinker(*size, factor, AlphaOf::Straight);
    if (!DecodeLosslessWebpRows(bitstream, [&](const uint8_t* row) { shrinker.Add(row); })) {
      return nullptr;
    }
    return shrinker.Finish();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace tavrel
