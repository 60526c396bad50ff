#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel {

/// The file name from its last dot on, in lower case; empty without a dot.
std::string ExtensionOf(std::string_view path);

/// Whether the extension is one of `extensions`, which are given in lower case with their dot.
bool HasExtension(std::string_view path, std::initializer_list<std::string_view> extensions);

/// The path up to its last separator; "." when it has none.
std::string FolderOf(std::string_view path);

/// Joins with one separator. A backslash in `name` is a separator too, as data files write it.
std::string JoinPath(std::string_view folder, std::string_view name);

/// Whether the path names something other than a folder that this process may read.
bool IsFileReadable(const std::string& path);

/// Whether both paths lead to one existing file, through links or not.
bool IsSameFile(const std::string& a, const std::string& b);

/// Compares paths without regard to case, but never takes two different existing files for one.
bool PathsMatch(const std::string& a, const std::string& b);

/// A regular file's bytes; nothing when it cannot be read or is larger than `max_bytes`.
std::optional<std::string> ReadWholeFile(const std::string& path, size_t max_bytes);

}  // namespace tavrel
