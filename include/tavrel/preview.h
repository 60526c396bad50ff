/*
 * Preview in a window of the host, with sound.
 *
 * Give the project a window, call qvVEPreviewInit once for it, then qvVEPreview. The library draws
 * over a display connection of its own, so the window must have reached the X server (XSync). The
 * picture follows the size of the window, letterboxed. On a machine without sound the preview is
 * silent. When the window is destroyed, or a file cannot be read, the preview ends without the
 * finish callback, and qvVEGetLastErrorCode says why.
 */
#ifndef TAVREL_PREVIEW_H
#define TAVREL_PREVIEW_H

#include <tavrel/types.h>

/**
 * `window` is an X11 window id. The project's frame size becomes the largest of its display ratio
 * that fits the window. A different window ends a live preview, and needs qvVEPreviewInit again.
 */
TAVREL_API int qvVESetPreviewWindowsHwnd(TavrelProject* project, uintptr_t window);

/**
 * Runs on a thread of the library, once, after a preview has played to its end, unless the host has
 * stopped it, started it again or begun an export by then. It may make any call, on this project
 * too, except to destroy the project. It must not wait for a thread that is destroying the project,
 * because that waits for the callback.
 */
typedef void (*TavrelFinishCallback)(void* user);

/** NULL removes the callback. Like qvVEPreviewStop, it waits for a call that is under way. */
TAVREL_API int qvVESetPreviewPlayFinishCallback(TavrelProject* project,
                                                TavrelFinishCallback callback, void* user);

/** Opens the sound device and starts drawing into the window. */
TAVREL_API int qvVEPreviewInit(TavrelProject* project);

/**
 * Plays from the start, or from the target of a seek made since the last preview ended; a playing
 * preview just goes on, and a paused one starts again. Without a window it plays only sound, and
 * needs an audio track.
 */
TAVREL_API int qvVEPreview(TavrelProject* project);

TAVREL_API int qvVEPreviewPause(TavrelProject* project);

/** Goes on after a pause. When the preview has ended, it is qvVEPreview. */
TAVREL_API int qvVEPreviewConintue(TavrelProject* project);

/**
 * Returns when nothing is drawn or played any more. The finish callback is not called. One that is
 * already under way is given two seconds to return, and a preview that it has started stops too.
 */
TAVREL_API int qvVEPreviewStop(TavrelProject* project);

/**
 * Jumps to `time`, kept within the timeline. A playing preview plays on from there; a paused one
 * shows that frame, and so does one that has ended or not begun, which is then paused there. Every
 * seek is exact to the frame, whatever `precise` says.
 */
TAVREL_API int qvVEPreviewSeek(TavrelProject* project, int64_t time);
TAVREL_API int qvVEPreviewSeek2(TavrelProject* project, int64_t time, int precise);

/** Draws the paused frame again, as after an Expose event. */
TAVREL_API int qvVEPreviewRefresh(TavrelProject* project);

/** While `full_screen` is above 0, captions show their qvVESetCaptionBigSizePath picture. */
TAVREL_API int qvVESetPreviewFullScreen(TavrelProject* project, int full_screen);

/** The preview's volume, from 0 to 1. Exports are not affected. */
TAVREL_API int qvVESetVolume(TavrelProject* project, double volume);

/** The length of the timeline, and the position of the preview. Any thread may ask at any time. */
TAVREL_API int64_t qvVEGetTotalPlaybackTime(TavrelProject* project);
TAVREL_API int64_t qvVEGetCurrentPlaybackTime(TavrelProject* project);

/**
 * Where the picture lies in the window: its left, top, right and bottom edge in pixels of the
 * window, divided by the project's frame width or height.
 */
TAVREL_API int qvVEGetValidShowRect(TavrelProject* project, float rect[4]);

#endif
