#include "media/encode/gif/lzw.h"

#include <array>

namespace tavrel {
namespace {

constexpr int kMinCodeSize = 8;
constexpr int kMaxCodeBits = 12;
constexpr int kClearCode = 1 << kMinCodeSize;
constexpr int kEndCode = kClearCode + 1;
constexpr int kFirstFreeCode = kEndCode + 1;
constexpr int kCodeLimit = 1 << kMaxCodeBits;
constexpr int kMaxSubBlock = 254;

// Packs codes, low bit first, into sub-blocks that each begin with their length.
class CodeWriter {
 public:
  explicit CodeWriter(std::vector<uint8_t>& out) : out_(out) { BeginSubBlock(); }

  /// `next_code` is the first code not yet in the table: a decoder widens its codes by it.
  void Put(int code, int next_code) {
    bits_ |= static_cast<uint32_t>(code) << bit_count_;
    for (bit_count_ += code_bits_; bit_count_ >= 8; bit_count_ -= 8) PutByte();
    if (code == kClearCode) {
      code_bits_ = kMinCodeSize + 1;
    } else if (next_code >= 1 << code_bits_ && code_bits_ < kMaxCodeBits) {
      ++code_bits_;
    }
  }

  void Finish() {
    if (bit_count_ > 0) PutByte();
    // An empty sub-block is the terminator.
    if (out_[length_at_] > 0) BeginSubBlock();
  }

 private:
  void BeginSubBlock() {
    length_at_ = out_.size();
    out_.push_back(0);
  }

  void PutByte() {
    out_.push_back(static_cast<uint8_t>(bits_));
    bits_ >>= 8;
    if (++out_[length_at_] == kMaxSubBlock) BeginSubBlock();
  }

  std::vector<uint8_t>& out_;
  size_t length_at_ = 0;
  uint32_t bits_ = 0;
  int bit_count_ = 0;
  int code_bits_ = kMinCodeSize + 1;
};

// The strings that have a code, each as the code of its prefix and its last pixel.
class StringTable {
 public:
  struct Slot {
    int key = kEmpty;
    int code = 0;
  };
  static constexpr int kEmpty = -1;

  static int KeyOf(int prefix, int pixel) { return (pixel << kMaxCodeBits) + prefix; }

  /// The string's slot, or the empty one that it is to take.
  Slot& Find(int prefix, int pixel) {
    const int key = KeyOf(prefix, pixel);
    int at = (pixel << (kMaxCodeBits - kMinCodeSize)) ^ prefix;
    const int step = at == 0 ? 1 : kSlots - at;
    while (slots_[at].key != key && slots_[at].key != kEmpty) {
      at -= step;
      if (at < 0) at += kSlots;
    }
    return slots_[at];
  }

  void Clear() { slots_.fill({}); }

 private:
  static constexpr int kSlots = 5003;  // A prime, so that any step reaches every slot.
  std::array<Slot, kSlots> slots_;
};

}  // namespace

void AppendLzwData(std::span<const uint8_t> indices, std::vector<uint8_t>& out) {
  out.push_back(kMinCodeSize);
  CodeWriter writer(out);
  StringTable table;
  int next_code = kFirstFreeCode;
  writer.Put(kClearCode, next_code);

  int prefix = indices.front();
  for (const int pixel : indices.subspan(1)) {
    StringTable::Slot& slot = table.Find(prefix, pixel);
    if (slot.key != StringTable::kEmpty) {
      prefix = slot.code;
      continue;
    }
    writer.Put(prefix, next_code);
    if (next_code < kCodeLimit) {
      slot = {StringTable::KeyOf(prefix, pixel), next_code++};
    } else {
      writer.Put(kClearCode, next_code);
      table.Clear();
      next_code = kFirstFreeCode;
    }
    prefix = pixel;
  }
  writer.Put(prefix, next_code);
  writer.Put(kEndCode, next_code);
  writer.Finish();
}

}  // namespace tavrel
