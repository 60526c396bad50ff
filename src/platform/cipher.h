#pragma once

#include <optional>
#include <string>
#include <string_view>

// Keeps shipped shader texts from casual reading. It is no protection against anybody who has the
// program, since the key travels with it.

namespace tavrel {

/// The stored form of `plain`: one line of ASCII.
std::string QvCipherEncrypt2(std::string_view key, std::string_view plain);

/// Nothing unless `stored` was made by QvCipherEncrypt2 with the same key.
std::optional<std::string> QvCipherDecrypt2(std::string_view key, std::string_view stored);

}  // namespace tavrel
