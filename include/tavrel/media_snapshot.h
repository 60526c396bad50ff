/*
 * Still frames out of a video, an animation or a picture, without a project. The Media calls and
 * the qvVEMediaSnapshot calls share their handles.
 */
#ifndef TAVREL_MEDIA_SNAPSHOT_H
#define TAVREL_MEDIA_SNAPSHOT_H

#include <tavrel/types.h>

/**
 * `path` has a dot in it and at most TAVREL_MAX_SHORT_PATH bytes. A JPEG, PNG, BMP or TIFF picture,
 * known by its content whatever its name, is read into the picture cache, at no more than 1920
 * pixels a side, and stays there after the close. For a list that names what it may not read,
 * qvVEGetLastErrorCode then gives TAVREL_ERROR_BAD_ARGUMENT.
 */
TAVREL_API TavrelMedia* MediaOpen(const char* path);

/**
 * Either block may be NULL. For a picture both are all zero, and for a WebP file only the width and
 * height are set.
 */
TAVREL_API int MediaGetInfo(TavrelMedia* media, MediaAudioInfo* audio, MediaVideoInfo* video);

/** 0 for a picture, a WebP file or an unknown handle. */
TAVREL_API int64_t MediaGetDuration(TavrelMedia* media);

/**
 * Writes one frame, upright and stretched to `width` x `height`, into `pixels`. When `accurate` is
 * not 0, it is the frame that starts nearest to `time`, which counts from the file's start;
 * otherwise it is a key frame near that time, which is quicker. Times may come in any order.
 *
 * A time at or past the end of the video stands for 25 ms before it. When no frame is that late,
 * the last one is written; from then on, times after that frame fail with TAVREL_ERROR_END_OF_FILE.
 *
 * A video whose pixels have alpha comes premultiplied by it, whatever its codec and the order of
 * its channels. A file without video
 * fails with TAVREL_ERROR_BAD_ARGUMENT, and one that gives no frame with TAVREL_ERROR_DECODING.
 */
TAVREL_API int MediaSnapshot(TavrelMedia* media, int64_t time, int width, int height,
                             uint8_t* pixels, int accurate);

TAVREL_API int MediaClose(TavrelMedia* media);

/** The same as MediaOpen. */
TAVREL_API TavrelMedia* qvVEMediaSnapshotOpen(const char* path);

/** As MediaGetInfo, but an unknown handle leaves the blocks alone and also returns 1. */
TAVREL_API int qvVEMediaSnapshotGetInfo(TavrelMedia* media, VEAudioInfo* audio, VEVideoInfo* video);

/** The same as MediaGetDuration. */
TAVREL_API int64_t qvVEMediaSnapshotGetDuration(TavrelMedia* media);

/**
 * As MediaSnapshot, but from this call on, the handle fails with TAVREL_ERROR_END_OF_FILE where it
 * would have given the last frame for a later time. Returns 0 for a NULL handle.
 */
TAVREL_API int qvVEMediaSnapshotBGRA(TavrelMedia* media, int accurate, int64_t time, int width,
                                     int height, uint8_t* pixels);

/**
 * As MediaSnapshot, into a JPEG, PNG or BMP file as the extension of `picture_path` says. Fails
 * with TAVREL_ERROR_WRITE when the file was not written, and leaves what was at the path; with
 * TAVREL_ERROR_BAD_ARGUMENT when the path leads to the handle's own file.
 */
TAVREL_API int qvVEMediaSnapshot(TavrelMedia* media, int accurate, int64_t time, int width,
                                 int height, const char* picture_path);

/** As MediaClose, but returns 1 for an unknown handle too. */
TAVREL_API int qvVEMediaSnapshotClose(TavrelMedia* media);

#endif
