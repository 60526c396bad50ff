#include "media/lists.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <span>
#include <utility>

extern "C" {
#include <libavutil/avstring.h>
}

#include "platform/path.h"

namespace tavrel {
namespace {

constexpr std::string_view kFileProtocol = "file:";
constexpr size_t kMaxListBytes = 16 << 20;
constexpr int kDeepestList = 4;

constexpr std::string_view kPlaylistStart = "#EXTM3U";
constexpr std::string_view kConcatStart = "ffconcat version 1.0";
constexpr const char* kSpaces = " \t\r\n";

// Formats that name further files themselves.
constexpr std::array<std::string_view, 3> kListFormats = {"hls", "dash", "concat"};

// Their readers open files or sockets past any hook, and no host needs them.
constexpr std::array<std::string_view, 2> kRefusedFormats = {"vobsub", "sdp"};

bool IsNamed(const AVInputFormat& format, std::span<const std::string_view> names) {
  return std::ranges::count(names, std::string_view(format.name)) > 0;
}

std::vector<std::string_view> LinesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = std::min(text.find_first_of("\r\n"), text.size());
    lines.push_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

std::string_view Trimmed(std::string_view text) {
  const size_t start = text.find_first_not_of(kSpaces);
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(kSpaces) - start + 1);
}

// The segments, keys, maps and variant playlists, as the lines and the URI attributes name them.
std::vector<std::string> PlaylistNames(std::string_view text) {
  std::vector<std::string> names;
  for (std::string_view line : LinesOf(text)) {
    line = Trimmed(line);
    if (line.empty()) continue;
    if (!line.starts_with('#')) {
      names.emplace_back(line);
      continue;
    }
    constexpr std::string_view kUri = "URI=\"";
    if (const size_t at = line.find(kUri); at != std::string_view::npos) {
      const std::string_view rest = line.substr(at + kUri.size());
      names.emplace_back(rest.substr(0, rest.find('"')));
    }
  }
  return names;
}

// The members, read as FFmpeg's concat reader reads them: a keyword, then one token that may be
// quoted or escaped.
std::vector<std::string> ConcatNames(std::string_view text) {
  std::vector<std::string> names;
  for (const std::string_view line : LinesOf(text)) {
    const std::string copy(line);
    const char* cursor = copy.c_str() + std::min(copy.find_first_not_of(kSpaces), copy.size());
    const std::string_view keyword(cursor, std::strcspn(cursor, kSpaces));
    if (keyword != "file") continue;
    cursor += keyword.size();
    cursor += std::strspn(cursor, kSpaces);
    const Owner<char, av_free> token(av_get_token(&cursor, kSpaces));
    if (!token) throw std::bad_alloc();
    names.emplace_back(token.get());
  }
  return names;
}

std::vector<std::string> NamesIn(std::string_view text) {
  if (text.starts_with(kPlaylistStart)) return PlaylistNames(text);
  if (text.starts_with(kConcatStart)) return ConcatNames(text);
  return {};
}

// Where a local name of a list in `folder` leads, as FFmpeg joins it to the list's own URL.
std::optional<std::string> Resolved(std::string_view name, const std::string& folder) {
  auto path = LocalPathOf(name);
  if (!path || path->empty() || path->starts_with('/')) return path;
  return folder + "/" + *path;
}

bool MayBeMember(std::string_view name, const std::string& folder) {
  const auto path = Resolved(name, folder);
  if (!path || !LiesWithin(*path, folder)) return false;
  // FFmpeg's own readers of the members would open whatever these name, with no hook. And its
  // concat reader may crash on a seek after a member that it could not open.
  const AVInputFormat* format = ProbeFormat(std::string(kFileProtocol) + *path);
  return format && !NamesFiles(*format) && !IsNamed(*format, kRefusedFormats);
}

using Identity = std::pair<dev_t, ino_t>;

// Whether the file begins as a list does. A video is not read whole to find out that it names
// nothing.
bool StartsAsList(const std::string& path) {
  return std::ranges::any_of(std::array{kPlaylistStart, kConcatStart}, [&](std::string_view start) {
    return ReadFileStart(path, start.size()) == start;
  });
}

void AddNamedFiles(const std::string& list, int depth, std::set<Identity>& seen,
                   std::vector<std::string>& files) {
  const auto text = depth < kDeepestList && StartsAsList(list) ? ReadWholeFile(list, kMaxListBytes)
                                                               : std::nullopt;
  if (!text) return;
  const std::string folder = FolderOf(list);
  for (const std::string& name : NamesIn(*text)) {
    const auto path = Resolved(name, folder);
    if (!path) continue;
    const auto status = StatusOf(*path);
    if (!status || !seen.emplace(status->st_dev, status->st_ino).second) continue;
    files.push_back(*path);
    AddNamedFiles(*path, depth + 1, seen, files);
  }
}

}  // namespace

std::string_view InnerUrl(std::string_view url) {
  constexpr std::array<std::string_view, 4> kWrappers = {"crypto+", "crypto:", "cache:", "async:"};
  for (bool found = true; found;) {
    found = false;
    for (const std::string_view prefix : kWrappers) {
      if (url.starts_with(prefix)) {
        url.remove_prefix(prefix.size());
        found = true;
      }
    }
  }
  return url;
}

std::optional<std::string> LocalPathOf(std::string_view url) {
  const char* protocol = avio_find_protocol_name(std::string(url).c_str());
  if (!protocol || std::string_view(protocol) != "file") return std::nullopt;
  if (url.starts_with(kFileProtocol)) url.remove_prefix(kFileProtocol.size());
  return std::string(url);
}

bool IsServerUrl(std::string_view url) {
  const char* protocol = avio_find_protocol_name(std::string(url).c_str());
  return protocol &&
         (std::string_view(protocol) == "http" || std::string_view(protocol) == "https");
}

const AVInputFormat* ProbeFormat(const std::string& url) {
  AVIOContext* io = nullptr;
  if (avio_open2(&io, url.c_str(), AVIO_FLAG_READ, nullptr, nullptr) < 0) return nullptr;
  const AVInputFormat* format = nullptr;
  if (av_probe_input_buffer2(io, &format, url.c_str(), nullptr, 0, 0) < 0) format = nullptr;
  avio_closep(&io);
  return format;
}

bool NamesFiles(const AVInputFormat& format) { return IsNamed(format, kListFormats); }

bool MayOpenAsProbed(const AVInputFormat& format, const std::string& path) {
  if (IsNamed(format, kRefusedFormats)) return false;
  if (std::string_view(format.name) != "concat") return true;
  const auto text = ReadWholeFile(path, kMaxListBytes);
  const std::string folder = FolderOf(path);
  return text && std::ranges::all_of(ConcatNames(*text), [&](const std::string& name) {
           return MayBeMember(name, folder);
         });
}

std::vector<std::string> FilesReachedFrom(const std::string& path) {
  const std::string_view inner = InnerUrl(path);
  const auto local = IsServerUrl(inner) ? std::nullopt : LocalPathOf(inner);
  if (!local) return {};
  const auto status = StatusOf(*local);
  if (!status) return {};
  std::set<Identity> seen = {{status->st_dev, status->st_ino}};
  std::vector<std::string> files = {*local};
  AddNamedFiles(*local, 0, seen, files);
  return files;
}

void AddFilesReachedFrom(const std::string& path, InputFiles& files) {
  for (const std::string& file : FilesReachedFrom(path)) files.Add(file);
}

}  // namespace tavrel
