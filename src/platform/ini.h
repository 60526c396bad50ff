#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

struct IniEntry {
  std::string key;
  std::string value;
};

/// The entries of one section of a UTF-8 INI file, in file order; none when it cannot be read. The
/// section "" is what stands before the first heading. Names are compared without regard to case.
std::vector<IniEntry> ReadIniSection(const std::string& path, std::string_view section);

/// The value of the section's first entry with that key.
std::optional<std::string> ReadIniValue(const std::string& path, std::string_view section,
                                        std::string_view key);

}  // namespace tavrel
