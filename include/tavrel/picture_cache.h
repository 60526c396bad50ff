/* The process-wide cache of decoded pictures. Projects and media snapshots take a picture from it
 * rather than from its file. It takes no more once it holds 500 MiB, and gives up its oldest
 * pictures when memory runs out. Any thread may make these calls at any time. */
#ifndef TAVREL_PICTURE_CACHE_H
#define TAVREL_PICTURE_CACHE_H

#include <tavrel/types.h>

/**
 * Caches a copy of the entry's width x height pixels under its path; `next` is ignored. Pushing a
 * path again does not replace its picture.
 *
 * Returns 1, or 0 when the cache is full, memory has run out, or the entry is unusable: its path is
 * empty or not terminated, or its `size` is less than its pixels need.
 */
TAVREL_API int qvVEImageCachePush(const ImageCacheEntry* entry);

/**
 * The oldest entry with that path, or NULL. Letter case is ignored unless it tells two existing
 * files apart. The entry belongs to the cache and is for reading only. It lasts until the cache is
 * cleared or thinned, which an export does after a failure and any call may do when memory runs
 * out.
 */
TAVREL_API ImageCacheEntry* qvVEImageCacheSearch(const char* path);

/** Empties the cache. A picture that the library is reading lives on until it is done with it. */
TAVREL_API void qvVEImageCacheClear(void);

#endif
