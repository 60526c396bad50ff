#include "api/model/media_info_cache.h"

#include <mutex>
#include <unordered_map>

#include "media/picture/picture_io.h"
#include "platform/clock.h"
#include "platform/path.h"
#include "platform/text.h"

namespace tavrel {
namespace {

struct MediaInfoCacheEntry {
  std::string path;
  std::optional<FileStamp> stamp;  ///< None for a URL.
  MediaInfo info;
};

struct Cache {
  std::mutex mutex;
  std::unordered_multimap<std::string, MediaInfoCacheEntry> entries;  ///< By lower-case path.
};

// Never destroyed: threads may still use it while the host exits.
Cache& TheCache() {
  static auto* const cache = new Cache;
  return *cache;
}

// A path that names no file stands for the entry's own, in another letter case or deleted.
bool Describes(const MediaInfoCacheEntry& entry, std::optional<FileStamp> stamp) {
  if (!stamp) stamp = StampOf(entry.path);
  return !stamp || stamp == entry.stamp;
}

std::optional<MediaInfo> qvVEMediaInfoCacheSearch(const std::string& path,
                                                  const std::optional<FileStamp>& stamp) {
  Cache& cache = TheCache();
  const std::lock_guard lock(cache.mutex);
  std::optional<MediaInfo> found;
  for (auto [at, end] = cache.entries.equal_range(ToLower(path)); at != end; ++at) {
    const MediaInfoCacheEntry& entry = at->second;
    if ((!found || entry.path == path) && Describes(entry, stamp)) found = entry.info;
  }
  return found;
}

void qvVEMediaInfoCachePush(const MediaInfoCacheEntry& entry) {
  const std::string key = ToLower(entry.path);
  Cache& cache = TheCache();
  const std::lock_guard lock(cache.mutex);
  for (auto [at, end] = cache.entries.equal_range(key); at != end; ++at) {
    if (at->second.path == entry.path) {
      at->second = entry;
      return;
    }
  }
  cache.entries.emplace(key, entry);
}

std::optional<MediaInfo> ProbePicture(const std::string& path) {
  const auto size = GDIPlusReadImageAttr(path);
  if (!size) return std::nullopt;
  return MediaInfo{.duration_us = kPictureDurationUs,
                   .video = {.width = size->width, .height = size->height}};
}

// The first bytes only say which reader to try first.
std::optional<MediaInfo> Probe(const std::string& path) {
  if (path.find('.') == std::string::npos) return std::nullopt;
  const bool is_picture = IsStillPictureFile(path);
  if (auto info = is_picture ? ProbePicture(path) : GetMediaInfoEx(path)) return info;
  return is_picture ? GetMediaInfoEx(path) : ProbePicture(path);
}

}  // namespace

std::optional<MediaInfo> GetMediaInfoLite(const std::string& path) {
  // Taken before the probe, so that a file that is being written meanwhile is probed again.
  const auto stamp = StampOf(path);
  if (auto known = qvVEMediaInfoCacheSearch(path, stamp)) return known;
  auto info = Probe(path);
  if (info) qvVEMediaInfoCachePush({path, stamp, *info});
  return info;
}

}  // namespace tavrel
