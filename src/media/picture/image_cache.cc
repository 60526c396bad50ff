/*
 * Keeps decoded pictures in one process-wide list behind a mutex, appending new ones at the back
 * and dropping old ones from the front. Each entry also carries a record for hosts, linked to the
 * next entry's record, so a host can walk the cache as a chain. When an allocation fails, the
 * cache is halved again and again until the allocation succeeds or nothing is left to drop.
 */
#include "media/picture/image_cache.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <list>
#include <mutex>
#include <thread>

#include "platform/ffmpeg.h"
#include "platform/path.h"

namespace tavrel {
namespace {

constexpr size_t kCacheLimitBytes = size_t{500} << 20;

struct Entry {
  std::string path;
  CachedPicture cached;
  ImageCacheEntry for_host{};
};

struct Cache {
  std::mutex mutex;  ///< No other lock is taken under it.
  // A list, because hosts hold pointers to its entries, which must not move when others are added
  // or dropped.
  std::list<Entry> entries;
  size_t bytes = 0;
};

// Never destroyed: threads may still use it while the host exits.
Cache& TheCache() {
  static auto* const cache = new Cache;
  return *cache;
}

ImageCacheEntry DescribeForHost(const std::string& path, const CachedPicture& cached) {
  const Picture& picture = *cached.picture;
  ImageCacheEntry entry{.src_width = cached.source_size.width,
                        .src_height = cached.source_size.height,
                        .width = picture.size.width,
                        .height = picture.size.height,
                        .pixels = picture.pixels.get(),
                        .size = static_cast<int32_t>(picture.byte_count)};
  // copy() writes no terminating zero; the initializer above has already zeroed the path.
  path.copy(entry.path, TAVREL_MAX_SHORT_PATH);
  return entry;
}

Entry* FindEntry(Cache& cache, const std::string& path) {
  // Searches from the front, so of several entries with one path the oldest is found.
  const auto found = std::ranges::find_if(
      cache.entries, [&](const Entry& entry) { return PathsMatch(entry.path, path); });
  return found == cache.entries.end() ? nullptr : &*found;
}

}  // namespace

bool ImageCachePush(const std::string& path, const CachedPicture& cached) {
  if (path.size() > TAVREL_MAX_SHORT_PATH || !cached.picture || !*cached.picture) return false;
  Cache& cache = TheCache();
  const std::lock_guard lock(cache.mutex);
  // Tested before the picture is added, so the total can pass the limit by up to one picture.
  if (cache.bytes >= kCacheLimitBytes) return false;

  Entry* const previous = cache.entries.empty() ? nullptr : &cache.entries.back();
  cache.entries.push_back({path, cached, DescribeForHost(path, cached)});
  // Entries leave only from the front, so no remaining record points to a dropped one.
  if (previous) previous->for_host.next = &cache.entries.back().for_host;
  cache.bytes += cached.picture->byte_count;
  return true;
}

std::optional<CachedPicture> ImageCacheSearch(const std::string& path) {
  Cache& cache = TheCache();
  const std::lock_guard lock(cache.mutex);
  const Entry* entry = FindEntry(cache, path);
  return entry ? std::optional(entry->cached) : std::nullopt;
}

ImageCacheEntry* ImageCacheSearchEntry(const std::string& path) {
  Cache& cache = TheCache();
  const std::lock_guard lock(cache.mutex);
  Entry* entry = FindEntry(cache, path);
  return entry ? &entry->for_host : nullptr;
}

size_t ImageCacheBytes() {
  Cache& cache = TheCache();
  const std::lock_guard lock(cache.mutex);
  return cache.bytes;
}

void ImageCacheEvict(size_t bytes) {
  std::list<Entry> dropped;  // Freed after the lock: a pooled picture takes its pool's.
  Cache& cache = TheCache();
  const std::lock_guard lock(cache.mutex);
  size_t given_up = 0;
  // Evicting 60 bytes from pictures of 30, 50 and 40 drops the first two and gives up 80; evicting
  // 0 still drops one.
  while (!cache.entries.empty() && (dropped.empty() || given_up < bytes)) {
    given_up += cache.entries.front().cached.picture->byte_count;
    // Splicing moves the node without allocating, which matters when memory has run out.
    dropped.splice(dropped.end(), cache.entries, cache.entries.begin());
  }
  cache.bytes -= given_up;
}

void ImageCacheClear() { ImageCacheEvict(std::numeric_limits<size_t>::max()); }

bool RelieveMemoryPressure() {
  const size_t cached = ImageCacheBytes();
  if (cached == 0) return false;
  ImageCacheEvict(cached / 2);
  // Those who are reading a dropped picture get a moment to let go of it.
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

// Refusing early keeps a hopeless request from emptying the whole cache through its retries.
PixelBuffer ImageCacheMalloc(size_t bytes) {
  // FFmpeg refuses this much however much is free.
  if (bytes > std::numeric_limits<int32_t>::max()) return nullptr;
  return PixelBuffer(static_cast<uint8_t*>(AllocateOrEvict([bytes] { return av_mallocz(bytes); })));
}

}  // namespace tavrel
