#pragma once

#include <optional>
#include <string>

#include "media/picture/picture.h"
#include "tavrel/types.h"

namespace tavrel {

// The process-wide cache of decoded pictures, oldest first. Any thread may use it.

struct CachedPicture {
  Size source_size;    ///< The size of the picture in its file.
  PictureRef picture;  ///< Stays valid for its holder when the cache drops it.
};

/// Keeps the picture under `path`. False when the cache is full or the path too long.
bool ImageCachePush(const std::string& path, const CachedPicture& cached);

/// The oldest entry of that path.
std::optional<CachedPicture> ImageCacheSearch(const std::string& path);

/// The same entry as hosts see it, valid until the cache drops it.
ImageCacheEntry* ImageCacheSearchEntry(const std::string& path);

size_t ImageCacheBytes();

/// Drops the oldest entries, at least one, until `bytes` are given up.
void ImageCacheEvict(size_t bytes);

void ImageCacheClear();

/// Gives up half of the cache for an allocation that has failed. False when it was empty.
bool RelieveMemoryPressure();

/// Calls `allocate` again, with less and less in the cache, until its result is not null or false.
template <typename Allocate>
auto AllocateOrEvict(Allocate allocate) {
  auto made = allocate();
  while (!made && RelieveMemoryPressure()) made = allocate();
  return made;
}

/// Zero-filled memory from AllocateOrEvict.
PixelBuffer ImageCacheMalloc(size_t bytes);

}  // namespace tavrel
