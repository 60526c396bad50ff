/*
 * Turns text into one line, a marker and then hexadecimal digits, and back again. Encryption puts
 * a checksum before the text, scrambles both in one run and writes the digits; decryption undoes
 * this in reverse order and gives nothing as soon as a step fails. Both sides share Hash, for the
 * checksum and for the key's seed, so a change to it makes texts already stored unreadable.
 */
#include "platform/cipher.h"

#include <cstdint>
#include <random>

namespace tavrel {
namespace {

// The stored form is kMagic, then in hexadecimal the scrambled checksum and text.
constexpr std::string_view kMagic = "QVC2";
constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr size_t kChecksumBytes = 4;

// 32-bit FNV-1a.
uint32_t Hash(std::string_view bytes) {
  uint32_t hash = 2166136261U;
  // Without the cast, a byte above 127 would be negative where char is signed, and would flip the
  // upper bits too.
  for (const char byte : bytes) hash = (hash ^ static_cast<uint8_t>(byte)) * 16777619U;
  return hash;
}

std::string Checksum(std::string_view bytes) {
  const uint32_t hash = Hash(bytes);
  std::string checksum;
  for (size_t i = 0; i < kChecksumBytes; ++i) checksum += static_cast<char>(hash >> (8 * i));
  return checksum;
}

// Its own inverse.
std::string Scramble(std::string_view key, std::string bytes) {
  std::mt19937 stream(Hash(key));
  // Each byte uses up one output of the generator, of which the low eight bits count.
  for (char& byte : bytes) byte = static_cast<char>(byte ^ static_cast<char>(stream()));
  return bytes;
}

std::string ToHex(std::string_view bytes) {
  std::string hex;
  for (const char byte : bytes) {
    hex += kHexDigits[static_cast<uint8_t>(byte) / 16];
    hex += kHexDigits[static_cast<uint8_t>(byte) % 16];
  }
  return hex;
}

std::optional<std::string> FromHex(std::string_view hex) {
  if (hex.size() % 2 != 0 || hex.find_first_not_of(kHexDigits) != std::string_view::npos) {
    return std::nullopt;
  }
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    bytes += static_cast<char>(kHexDigits.find(hex[i]) * 16 + kHexDigits.find(hex[i + 1]));
  }
  return bytes;
}

}  // namespace

std::string QvCipherEncrypt2(std::string_view key, std::string_view plain) {
  return std::string(kMagic) + ToHex(Scramble(key, Checksum(plain).append(plain)));
}

std::optional<std::string> QvCipherDecrypt2(std::string_view key, std::string_view stored) {
  if (!stored.starts_with(kMagic)) return std::nullopt;
  stored.remove_prefix(kMagic.size());
  // Line breaks at the end are dropped. If nothing else is left, npos + 1 is 0 and the size check
  // below refuses the empty result.
  const auto scrambled = FromHex(stored.substr(0, stored.find_last_not_of("\r\n") + 1));
  if (!scrambled || scrambled->size() < kChecksumBytes) return std::nullopt;

  const std::string bytes = Scramble(key, *scrambled);
  std::string plain = bytes.substr(kChecksumBytes);
  if (!bytes.starts_with(Checksum(plain))) return std::nullopt;
  return plain;
}

}  // namespace tavrel
