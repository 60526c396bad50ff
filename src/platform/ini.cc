/*
 * Reads INI files afresh on each call, keeping nothing between calls. ReadIniSection takes the
 * text line by line and collects entries while the wanted section is open; ReadIniValue searches
 * that list. A file that cannot be read counts as empty.
 */
#include "platform/ini.h"

#include <algorithm>

#include "platform/path.h"
#include "platform/text.h"

namespace tavrel {
namespace {

constexpr size_t kMaxIniBytes = size_t{1} << 20;

std::string_view Trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r";
  // For blank text the search gives npos, which min cuts down to the size, so that all of it goes.
  text.remove_prefix(std::min(text.find_first_not_of(kBlanks), text.size()));
  return text.substr(0, text.find_last_not_of(kBlanks) + 1);
}

std::string_view TakeLine(std::string_view& text) {
  const std::string_view line = text.substr(0, text.find('\n'));
  // The last line may lack its line feed, so the extra 1 must not reach past the end.
  text.remove_prefix(std::min(line.size() + 1, text.size()));
  return Trim(line);
}

bool IsComment(std::string_view line) {
  return line.starts_with('#') || line.starts_with(';') || line.starts_with("//");
}

}  // namespace

std::vector<IniEntry> ReadIniSection(const std::string& path, std::string_view section) {
  const std::string file = ReadWholeFile(path, kMaxIniBytes).value_or("");
  std::string_view text = WithoutByteOrderMark(file);

  std::vector<IniEntry> entries;
  bool inside = section.empty();
  while (!text.empty()) {
    const std::string_view line = TakeLine(text);
    const size_t equals = line.find('=');
    if (line.starts_with('[')) {
      // A section that appears twice gives the entries of both parts.
      inside = EqualsIgnoringCase(line.substr(1, line.find(']') - 1), section);
    } else if (inside && equals != std::string_view::npos && !IsComment(line)) {
      // The first equals sign divides the line: "a = b=c" gives the key "a" and the value "b=c".
      entries.push_back(
          {std::string(Trim(line.substr(0, equals))), std::string(Trim(line.substr(equals + 1)))});
    }
  }
  return entries;
}

std::optional<std::string> ReadIniValue(const std::string& path, std::string_view section,
                                        std::string_view key) {
  for (IniEntry& entry : ReadIniSection(path, section)) {
    if (EqualsIgnoringCase(entry.key, key)) return std::move(entry.value);
  }
  return std::nullopt;
}

}  // namespace tavrel
