/* Exporting a project, and single pictures of its timeline. None of it needs a display. */
#ifndef TAVREL_EXPORT_H
#define TAVREL_EXPORT_H

#include <tavrel/types.h>

/**
 * Writes the output file and returns when it is at its path, whole. A live preview is stopped
 * first. A failed export is tried once more with the picture cache emptied, no video profile and
 * one thread for each codec; the project then keeps those settings. A bad argument and a file that
 * could not be set up or written (TAVREL_ERROR_OUTPUT_SETUP, TAVREL_ERROR_WRITE) are not tried
 * again. The last failure goes to the error callback and is returned, and leaves what was at the
 * path. Refused are an output that is a pipe or one of the project's inputs, a codec that the
 * container cannot hold, and HEVC narrower than 64 pixels.
 */
TAVREL_API int qvVEEditMedia(TavrelProject* project);

/**
 * From another thread: ends a running export early. The export puts what it has written at its
 * path, as a whole file that plays. Returns 1.
 */
TAVREL_API int qvVEEditStop(TavrelProject* project);

/** From another thread: the percentage of the export that is done. */
TAVREL_API int qvVEEditProgress(TavrelProject* project);
TAVREL_API double qvVEEditProgressEx(TavrelProject* project);

/**
 * The frame that an export would write for `time`, without borders, as B,G,R,A. It is cropped to
 * the shape of `width` x `height` and scaled to that size. A live preview goes on undisturbed. A
 * time beyond the timeline's end is a bad argument. A frame that needs drawing fails with
 * TAVREL_ERROR_OPENGL where there is no usable OpenGL, and any other failure to draw it with
 * TAVREL_ERROR_GENERAL, its cause being left for qvVEGetLastErrorCode.
 */
TAVREL_API int qvVEGetSnapShot(TavrelProject* project, int64_t time, int width, int height,
                               uint8_t* pixels);

/**
 * The same, written to a ".png", ".jpg", ".jpeg" or ".bmp" file. Fails with TAVREL_ERROR_WRITE
 * when the file was not written, and leaves what was at the path.
 */
TAVREL_API int qvVEGetSnapShot2(TavrelProject* project, int64_t time, int width, int height,
                                const char* path);

/**
 * A quick thumbnail, as R,G,B,A: only the lowest clip on screen at `time`, with its crop and
 * without its look. It needs no OpenGL.
 */
TAVREL_API int qvVEGetSnapShotLite(TavrelProject* project, int64_t time, int width, int height,
                                   uint8_t* pixels);

/** From another thread: makes a snapshot in progress fail. Always returns 1. */
TAVREL_API int qvVEStopSnapShot(TavrelProject* project);

#endif
