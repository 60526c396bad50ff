#pragma once

#include <sys/stat.h>

#include <cstdint>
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

/// Whether the path leads to a file that is no folder, pipe or device.
bool IsRegularFile(const std::string& path);

/// No output may be a pipe: opening it waits for a reader, and losing the reader ends the process.
bool IsPipe(const std::string& path);

/// Whether `path` lies inside `folder`, once links, "." and ".." of both are resolved as far as
/// they exist. False when either cannot be resolved.
bool LiesWithin(const std::string& path, const std::string& folder);

/// The file `name` in the folder of `path`, unless a link or the name leads it out of that folder:
/// then empty.
std::string FileBeside(std::string_view path, std::string_view name);

/// Whether both paths lead to one existing file, through links or not.
bool IsSameFile(const std::string& a, const std::string& b);

/// Compares paths without regard to case, but never takes two different existing files for one.
bool PathsMatch(const std::string& a, const std::string& b);

/// A regular file's bytes; nothing when it cannot be read or is larger than `max_bytes`.
std::optional<std::string> ReadWholeFile(const std::string& path, size_t max_bytes);

/// The first `count` bytes of a regular file; nothing when it cannot be read or is shorter.
std::optional<std::string> ReadFileStart(const std::string& path, size_t count);

/// Tells one file from another, and a file from what it was before it was written again.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t changed_s = 0;
  int64_t changed_ns = 0;

  bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> StampOf(const std::string& path);

/// What stat says of the file that the path leads to; nothing when it names none.
std::optional<struct stat> StatusOf(const std::string& path);

}  // namespace tavrel
