/*
 * Answers questions about paths and the files behind them. The status checks rest on StatusOf,
 * which follows links, so they judge a link's target and not the link. The text helpers cut and
 * join at separators without touching the disk; FileBeside builds on them and then has LiesWithin
 * resolve the result. Nothing is kept between calls, so an answer holds for the moment of asking.
 */
#include "platform/path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/owner.h"
#include "platform/text.h"

namespace tavrel {
std::optional<struct stat> StatusOf(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return std::nullopt;
  return status;
}

std::string ExtensionOf(std::string_view path) {
  // Searching for both characters keeps a dot in a folder's name from counting: "a.b/c" stops at
  // the slash and gives nothing, while "a/b.PNG" gives ".png".
  const size_t at = path.find_last_of("./");
  if (at == std::string_view::npos || path[at] != '.') return {};
  return ToLower(path.substr(at));
}

bool HasExtension(std::string_view path, std::initializer_list<std::string_view> extensions) {
  return std::ranges::find(extensions, ExtensionOf(path)) != extensions.end();
}

std::string FolderOf(std::string_view path) {
  const size_t at = path.rfind('/');
  if (at == std::string_view::npos) return ".";
  // At least one character is kept, so the folder of "/a" is "/" and not an empty string.
  return std::string(path.substr(0, std::max<size_t>(at, 1)));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  // A name of separators alone makes the search give npos, which min caps at the name's size.
  name.remove_prefix(std::min(name.find_first_not_of("/\\"), name.size()));
  std::string path(folder);
  if (!path.ends_with('/')) path += '/';
  return path + StrReplaceAll(name, "\\", "/");
}

bool IsFileReadable(const std::string& path) {
  const auto status = StatusOf(path);
  return status && !S_ISDIR(status->st_mode) && access(path.c_str(), R_OK) == 0;
}

bool IsRegularFile(const std::string& path) {
  const auto status = StatusOf(path);
  return status && S_ISREG(status->st_mode);
}

bool IsPipe(const std::string& path) {
  const auto status = StatusOf(path);
  return status && S_ISFIFO(status->st_mode);
}

bool LiesWithin(const std::string& path, const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path inner = fs::weakly_canonical(fs::absolute(path, error), error);
  if (error) return false;
  const fs::path outer = fs::weakly_canonical(fs::absolute(folder, error), error);
  if (error) return false;
  // Whole names are compared, not characters, so "/a/bc" does not lie within "/a/b". The folder
  // lies within itself.
  const auto within = std::mismatch(inner.begin(), inner.end(), outer.begin(), outer.end()).second;
  // A trailing separator of the folder leaves one empty name.
  return within == outer.end() || (std::next(within) == outer.end() && within->empty());
}

std::string FileBeside(std::string_view path, std::string_view name) {
  const std::string folder = FolderOf(path);
  std::string beside = JoinPath(folder, name);
  return LiesWithin(beside, folder) ? beside : std::string();
}

bool IsSameFile(const std::string& a, const std::string& b) {
  const auto first = StatusOf(a);
  const auto second = StatusOf(b);
  // Inode numbers are unique only within one device.
  return first && second && first->st_dev == second->st_dev && first->st_ino == second->st_ino;
}

bool PathsMatch(const std::string& a, const std::string& b) {
  if (a == b) return true;
  if (!EqualsIgnoringCase(a, b)) return false;
  // When either spelling names no file, the text alone decides; on a case-sensitive volume "A" and
  // "a" may be two files.
  return !StatusOf(a) || !StatusOf(b) || IsSameFile(a, b);
}

std::optional<std::string> ReadWholeFile(const std::string& path, size_t max_bytes) {
  const auto status = StatusOf(path);
  // A file that shrinks after this check gives nothing; one that grows gives only the size seen
  // here.
  if (!status || static_cast<size_t>(status->st_size) > max_bytes) return std::nullopt;
  return ReadFileStart(path, status->st_size);
}

std::optional<std::string> ReadFileStart(const std::string& path, size_t count) {
  // Comes before the open, as fopen on a pipe would wait for a writer.
  if (!IsRegularFile(path)) return std::nullopt;
  const Owner<std::FILE, std::fclose> file(std::fopen(path.c_str(), "rbe"));
  if (!file) return std::nullopt;
  std::string bytes(count, '\0');
  if (std::fread(bytes.data(), 1, count, file.get()) != count) return std::nullopt;
  return bytes;
}

std::optional<FileStamp> StampOf(const std::string& path) {
  const auto status = StatusOf(path);
  if (!status) return std::nullopt;
  // Unlike the time of modification, the time of change cannot be set back by a copying tool.
  return FileStamp{status->st_dev, status->st_ino, status->st_size, status->st_ctim.tv_sec,
                   status->st_ctim.tv_nsec};
}

}  // namespace tavrel
