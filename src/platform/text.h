#pragma once

#include <string>
#include <string_view>

namespace tavrel {

/// Letter case is ASCII's here, whatever the locale.
std::string ToLower(std::string_view text);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

/// Replaces every occurrence of `search`. An empty `search` occurs nowhere.
std::string StrReplaceAll(std::string_view text, std::string_view search,
                          std::string_view replacement);

std::string_view WithoutByteOrderMark(std::string_view utf8);

/// As "%.*f" prints it in the C locale.
std::string FormatFixed(double value, int decimals);

}  // namespace tavrel
