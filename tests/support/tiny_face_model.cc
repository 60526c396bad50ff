/*
 * Writes a TinyModel as the bytes of a model file: sections of numbers in the host's byte order,
 * with 8 filler bytes between them, then the bit codes and the leaves they encode.
 */
#include "support/tiny_face_model.h"

namespace tavrel::test {
namespace {

// Copies memory as it lies, so `Number` must have no padding; Split has none.
template <typename Number>
std::string Bytes(const std::vector<Number>& numbers) {
  return {reinterpret_cast<const char*>(numbers.data()), numbers.size() * sizeof(Number)};
}

// "101" as the byte 0xA0.
std::string Packed(const std::string& bits) {
  std::string bytes((bits.size() + 7) / 8, '\0');
  for (size_t i = 0; i < bits.size(); ++i) {
    if (bits[i] == '1') bytes[i / 8] = static_cast<char>(bytes[i / 8] | 0x80 >> i % 8);
  }
  return bytes;
}

}  // namespace

std::string TinyModel::File() const {
  const std::string ignored(8, '\xEE');
  std::string file =
      ignored + ignored + Bytes<uint64_t>({cascades, trees, depth, features, landmarks}) + ignored +
      "four" + ignored + Bytes(shape) + ignored + Bytes(anchors) + ignored + Bytes(deltas) +
      ignored + Bytes(splits) + ignored + Bytes<float>({scale}) + Bytes<uint64_t>({codes.size()});
  for (const auto& [value, bits] : codes) {
    // A code is its value, its length in bits and its bits: "01" gives 2 and 0x40.
    file += Bytes<int32_t>({value}) + static_cast<char>(bits.size()) + Packed(bits);
  }
  // The length counts packed bytes: 26 bits give 4.
  return file + ignored + Bytes<uint64_t>({Packed(leaves).size()}) + Packed(leaves);
}

}  // namespace tavrel::test
