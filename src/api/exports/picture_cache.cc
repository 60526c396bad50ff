/*
 * Lets a host store pictures in a cache by path, look them up and clear them all. A pushed picture
 * is copied, so the cache does not depend on the host's buffer. Failures come back as 0 or null,
 * without an error code.
 */
#include "tavrel/picture_cache.h"

#include "api/exports/boundary.h"
#include "media/picture/image_cache.h"

using namespace tavrel;

namespace {

// The byte count must be known before it is compared, so the size test comes last. A buffer larger
// than needed is accepted.
bool IsWhole(const ImageCacheEntry& entry) {
  const auto needed = PictureBytes(KernelPixFmt::BgraPicture, {entry.width, entry.height});
  return IsPath(entry.path, TAVREL_MAX_SHORT_PATH) && entry.pixels && needed &&
         entry.size >= static_cast<int32_t>(*needed);
}

}  // namespace

int qvVEImageCachePush(const ImageCacheEntry* entry) {
  const int result = CatchFailures([&] {
    if (!entry || !IsWhole(*entry)) return 0;
    auto copy =
        std::make_shared<Picture>(CopyPicture({entry->pixels, {entry->width, entry->height}}));
    return ImageCachePush(entry->path, {{entry->src_width, entry->src_height}, copy}) ? kOk : 0;
  });
  // Folds error codes from CatchFailures into 0, so the host sees just two answers.
  return result == kOk ? kOk : 0;
}

ImageCacheEntry* qvVEImageCacheSearch(const char* path) {
  return CatchToNull(
      [&] { return IsPath(path, TAVREL_MAX_SHORT_PATH) ? ImageCacheSearchEntry(path) : nullptr; });
}

void qvVEImageCacheClear(void) {
  CatchFailures([] {
    ImageCacheClear();
    return kOk;
  });
}
