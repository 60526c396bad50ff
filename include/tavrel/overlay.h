/*
 * Overlays, stickers and whole-picture filters. Each is a scene, which its call adds to the project
 * and which the scene calls then move, hide or delete.
 *
 * An overlay or sticker that moves repeats. An ".mp4" one is screened over the picture below, so
 * that its black is transparent; any other is drawn with its own alpha.
 */
#ifndef TAVREL_OVERLAY_H
#define TAVREL_OVERLAY_H

#include <tavrel/types.h>

/** Fills the frame with the file, cropped to the frame's shape. Its sound is not played. */
TAVREL_API TavrelScene* qvVEAddOverlay(TavrelProject* project, const char* path, int64_t start,
                                       int64_t end);

/** Stretches the file over a rectangle, with its sound. A right or bottom of 0 or less is 1. */
TAVREL_API TavrelScene* qvVEAddSticker(TavrelProject* project, const char* path, int64_t start,
                                       int64_t end, float left, float top, float right,
                                       float bottom);
TAVREL_API TavrelScene* qvVEAddStickerScene(TavrelProject* project, const char* path, int64_t start,
                                            int64_t end, float left, float top, float right,
                                            float bottom);

/** Moves the sticker to a rectangle that is read as qvVEAddSticker reads it. */
TAVREL_API int qvVEUpdateStickerShowRect(TavrelScene* sticker, float left, float top, float right,
                                         float bottom);

/** Delete all overlays, or all stickers. While a preview plays they fail with TAVREL_ERROR_BUSY. */
TAVREL_API int qvVEClearOverlay(TavrelProject* project);
TAVREL_API int qvVEClearSticker(TavrelProject* project);

/*
 * The three filters apply to all that lies below them. For a NULL project they return a scene that
 * is in none.
 */

/**
 * The filter that "data/filter/setting.ini" lists under `id`, from 12 to 255 (see docs/filters.md).
 * An id that is not listed leaves the picture as it is.
 */
TAVREL_API TavrelScene* qvVESetFilter(TavrelProject* project, int id, int64_t start, int64_t end);

/** A fragment shader, or a ".json" definition. */
TAVREL_API TavrelScene* qvVEAddFilter(TavrelProject* project, const char* path, int64_t start,
                                      int64_t end);

/** Breaks a rectangle of the frame up into blocks. Its right lies beyond its left, its bottom below
 * its top. */
TAVREL_API TavrelScene* qvVEAddMosaic(TavrelProject* project, float left, float top, float right,
                                      float bottom, int64_t start, int64_t end);

/* These two do nothing and return 1. */
TAVREL_API int qvVClearFilters(TavrelProject* project);
TAVREL_API int qvVEUpdateMosaicRect(TavrelProject* project, TavrelScene* mosaic, float left,
                                    float top, float right, float bottom);

#endif
