#include "media/lists.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <span>
#include <unordered_map>
#include <utility>

extern "C" {
#include <libavutil/avstring.h>
}

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "platform/path.h"

namespace tavrel {
namespace {

constexpr std::string_view kFileProtocol = "file:";
constexpr size_t kMaxListBytes = 16 << 20;
constexpr int kDeepestList = 4;

constexpr std::string_view kPlaylistStart = "#EXTM3U";
constexpr std::string_view kConcatStart = "ffconcat version 1.0";
constexpr const char* kSpaces = " \t\r\n";

// The characters of a protocol's name, which ends at a colon.
constexpr const char* kProtocolCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.";

// The attributes that name a DASH segment, beside the text of a BaseURL.
constexpr std::array<const char*, 3> kDashNameAttributes = {"media", "initialization", "sourceURL"};
// The elements whose segment names each of the representations below them takes as its own.
constexpr std::array<const char*, 3> kDashLevels = {"AdaptationSet", "Period", "MPD"};

// A manifest whose templates and representations make more names than these, or more names of
// local files, is refused rather than judged name by name. It would read no local file anyway.
constexpr size_t kMostDashNames = 1 << 20;
constexpr size_t kMostLocalDashNames = 1 << 14;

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

// Where `name` leads from `base`, a URL or a path, as a URL is resolved against its base: a name
// with a protocol stands for itself, an absolute one keeps only base's server, and any other
// replaces what follows base's last separator.
std::string Joined(const std::string& base, std::string_view name) {
  const size_t protocol = name.find_first_not_of(kProtocolCharacters);
  if (protocol > 0 && protocol != std::string_view::npos && name[protocol] == ':') {
    return std::string(name);
  }
  if (name.starts_with('/')) {
    if (!IsServerUrl(base)) return std::string(name);
    const size_t host = base.find("://");
    return base.substr(0, base.find('/', host == std::string::npos ? 0 : host + 3)) +
           std::string(name);
  }
  const size_t separator = base.rfind('/');
  return (separator == std::string::npos ? "./" : base.substr(0, separator + 1)) +
         std::string(name);
}

const char* TextOf(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

void FreeXmlText(xmlChar* text) { xmlFree(text); }

using XmlDocument = Owner<xmlDoc, xmlFreeDoc>;
using XmlText = Owner<xmlChar, FreeXmlText>;

std::string Taken(XmlText text) { return text ? std::string(Trimmed(TextOf(text.get()))) : ""; }

bool IsElement(const xmlNode& node, const char* name) {
  return node.type == XML_ELEMENT_NODE && av_strcasecmp(TextOf(node.name), name) == 0;
}

bool IsElement(const xmlNode& node, std::span<const char* const> names) {
  return std::ranges::any_of(names, [&](const char* name) { return IsElement(node, name); });
}

std::string AttributeOf(const xmlNode& node, const char* name) {
  return Taken(XmlText(xmlGetProp(&node, reinterpret_cast<const xmlChar*>(name))));
}

// The names of a DASH manifest, each with the base that it is joined onto.
struct DashNames {
  struct Representation {
    const xmlNode* element = nullptr;
    std::string base;
    std::string id;
    std::string bandwidth;
  };
  struct Segment {
    const xmlNode* element = nullptr;
    std::string base;
    std::string name;
  };
  std::vector<std::string> bases;  ///< Each BaseURL, joined onto the base of the element above.
  std::vector<Representation> representations;
  std::vector<Segment> segments;
};

// An element's base is its first BaseURL joined onto its parent's, as the manifest's reader takes
// it; the others are judged all the same.
void ReadDashElement(const xmlNode& element, const std::string& parent_base, DashNames& names) {
  std::optional<std::string> base;
  for (const xmlNode* child = element.children; child; child = child->next) {
    if (!IsElement(*child, "BaseURL")) continue;
    names.bases.push_back(Joined(parent_base, Taken(XmlText(xmlNodeGetContent(child)))));
    if (!base) base = names.bases.back();
  }
  if (!base) base = parent_base;
  if (IsElement(element, "Representation")) {
    names.representations.push_back(
        {&element, *base, AttributeOf(element, "id"), AttributeOf(element, "bandwidth")});
  }
  for (const char* attribute : kDashNameAttributes) {
    if (xmlHasProp(&element, reinterpret_cast<const xmlChar*>(attribute))) {
      names.segments.push_back({&element, *base, AttributeOf(element, attribute)});
    }
  }
  for (const xmlNode* child = element.children; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE && !IsElement(*child, "BaseURL")) {
      ReadDashElement(*child, *base, names);
    }
  }
}

// As the manifest's reader fills in a representation's identifiers.
std::string ReplacedIgnoringCase(const std::string& text, const char* from, const std::string& to) {
  const Owner<char, av_free> replaced(av_strireplace(text.c_str(), from, to.c_str()));
  if (!replaced) throw std::bad_alloc();
  return replaced.get();
}

// A segment name as a representation's reader makes it from a template. Of a name that still holds
// a "$Number$" or "$Time$" after the representation's own identifiers, only the folder of the part
// before it is fixed, so that folder is what is judged.
std::string ExpandedName(std::string name, const DashNames::Representation* representation) {
  if (representation) {
    name = ReplacedIgnoringCase(name, "$RepresentationID$", representation->id);
    name = ReplacedIgnoringCase(name, "$Bandwidth$", representation->bandwidth);
  }
  const size_t variable = name.find('$');
  if (variable == std::string::npos) return name;
  const size_t separator = name.rfind('/', variable);
  return name.substr(0, separator == std::string::npos ? 0 : separator + 1);
}

bool IsDashLevel(const xmlNode& node) {
  return IsElement(node, "Representation") || IsElement(node, kDashLevels);
}

// The representations that take a segment's names, by the element that holds the names: the one
// that holds them, or every one below the level that holds them.
using DashTakers =
    std::unordered_map<const xmlNode*, std::vector<const DashNames::Representation*>>;

DashTakers TakersOf(const DashNames& names) {
  DashTakers takers;
  for (const DashNames::Representation& representation : names.representations) {
    for (const xmlNode* node = representation.element; node; node = node->parent) {
      if (IsDashLevel(*node)) takers[node].push_back(&representation);
    }
  }
  return takers;
}

const xmlNode* LevelOf(const xmlNode& element) {
  const xmlNode* level = &element;
  while (level && !IsDashLevel(*level)) level = level->parent;
  return level;
}

// Every name of the manifest, with its templates filled in, lies in the folder or on a server. A
// manifest that the parser cannot read, or whose root is no MPD, is left to FFmpeg's reader, which
// parses it with the same library and fails in the same way, before it opens any segment.
bool DashStaysWithin(const std::string& text, const std::string& path) {
  const XmlDocument document(
      xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  const xmlNode* root = document ? xmlDocGetRootElement(document.get()) : nullptr;
  if (!root || !IsElement(*root, "MPD")) return true;
  DashNames names;
  ReadDashElement(*root, path, names);
  const DashTakers takers = TakersOf(names);
  const std::string folder = FolderOf(path);
  // A name costs a look at the file system only the first time, and only when it is local.
  std::set<std::string> judged;
  size_t names_left = kMostDashNames;
  size_t local_names_left = kMostLocalDashNames;
  const auto stays = [&](const std::string& target) {
    if (names_left-- == 0) return false;
    if (judged.contains(target) || IsServerUrl(InnerUrl(target))) return true;
    judged.insert(target);
    return local_names_left-- > 0 && MayName(target, folder);
  };
  if (!std::ranges::all_of(names.bases, stays)) return false;
  return std::ranges::all_of(names.segments, [&](const DashNames::Segment& segment) {
    const xmlNode* level = LevelOf(*segment.element);
    const auto found = level ? takers.find(level) : takers.end();
    if (found == takers.end()) {
      return stays(Joined(segment.base, ExpandedName(segment.name, nullptr)));
    }
    return std::ranges::all_of(found->second, [&](const DashNames::Representation* taker) {
      return stays(Joined(taker->base, ExpandedName(segment.name, taker)));
    });
  });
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

bool MayName(std::string_view name, const std::string& folder) {
  name = InnerUrl(name);
  if (IsServerUrl(name)) return true;
  const auto path = LocalPathOf(name);
  return path && LiesWithin(*path, folder);
}

bool NamesFiles(const AVInputFormat& format) { return IsNamed(format, kListFormats); }

bool MayOpenAsProbed(const AVInputFormat& format, const std::string& path) {
  if (IsNamed(format, kRefusedFormats)) return false;
  const std::string_view name = format.name;
  if (name != "concat" && name != "dash") return true;
  const auto text = ReadWholeFile(path, kMaxListBytes);
  if (!text) return false;
  if (name == "dash") return DashStaysWithin(*text, path);
  const std::string folder = FolderOf(path);
  return std::ranges::all_of(
      ConcatNames(*text), [&](const std::string& member) { return MayBeMember(member, folder); });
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
