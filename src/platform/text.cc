/*
 * Text helpers that work on bytes and ignore the locale, so the bytes of non-ASCII UTF-8 letters
 * pass through case mapping unchanged. WithoutByteOrderMark returns a view into its argument,
 * whose characters must outlive it.
 */
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace tavrel {
namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string ToLower(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), LowerAscii);
  return lower;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, {}, LowerAscii, LowerAscii);
}

std::string StrReplaceAll(std::string_view text, std::string_view search,
                          std::string_view replacement) {
  std::string result;
  // An empty search would match at 0 forever, as nothing would be cut off.
  if (search.empty()) return result.append(text);
  // The text is cut behind each match, so replacements are not searched again: "aa" to "b" turns
  // "aaa" into "ba".
  for (size_t at = text.find(search); at != std::string_view::npos; at = text.find(search)) {
    result.append(text.substr(0, at)).append(replacement);
    text.remove_prefix(at + search.size());
  }
  return result.append(text);
}

std::string_view WithoutByteOrderMark(std::string_view utf8) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  return utf8.substr(utf8.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0);
}

std::string FormatFixed(double value, int decimals) {
  std::array<char, 384> digits{};  // The largest double has 309 digits before the point.
  const auto end =
      std::to_chars(digits.begin(), digits.end(), value, std::chars_format::fixed, decimals);
  // Sign, 309 digits and point leave room for 73 decimals; a result that does not fit comes back
  // empty.
  return end.ec == std::errc() ? std::string(digits.begin(), end.ptr) : std::string();
}

}  // namespace tavrel
