/*
 * Captions: pictures, which the host renders, stretched over a place in the frame.
 *
 * A caption is a clip in a caption scene, and shows for as long as that scene does. The calls that
 * time, hide or delete a caption therefore act on its whole scene. The clip calls work on it too.
 */
#ifndef TAVREL_CAPTION_H
#define TAVREL_CAPTION_H

#include <tavrel/clip.h>

/**
 * A caption that is not on the timeline yet. A right and bottom of 0 stand for 1. The project frees
 * it even if it is never added.
 */
TAVREL_API TavrelClip* qvVECreateCaption(TavrelProject* project, const char* path, int64_t start,
                                         int64_t end, float left, float top, float right,
                                         float bottom);

/**
 * Adds the caption to a group caption, or for a NULL `scene` to a scene of its own time range:
 * one that qvVECreateScene takes. qvVESetCaptionTimeLine may then give it an end of 0.
 */
TAVREL_API int qvVEAddCaption(TavrelProject* project, TavrelScene* scene, TavrelClip* caption);

/** An `end` of 0 becomes the end of the timeline as it is at the next build. */
TAVREL_API int qvVESetCaptionTimeLine(TavrelProject* project, TavrelClip* caption, int64_t start,
                                      int64_t end);
TAVREL_API int qvVESetCaptionShowRect(TavrelProject* project, TavrelClip* caption, float left,
                                      float top, float right, float bottom);
TAVREL_API int qvVESetCaptionFadeTime(TavrelProject* project, TavrelClip* caption, int64_t fade_in,
                                      int64_t fade_out);

/** A TavrelEntryAnimation, which takes one second unless its time is set. */
TAVREL_API int qvVESetCaptionAnimation(TavrelProject* project, TavrelClip* caption, int animation);
TAVREL_API int qvVESetCaptionAnimationTime(TavrelProject* project, TavrelClip* caption,
                                           int64_t time);

/** A `status` of 1 shows the caption; any other hides it. */
TAVREL_API int qvVESetCaptionStatus(TavrelProject* project, TavrelClip* caption, int status);

/** A larger rendering of the caption for qvVESetPreviewFullScreen; NULL for none. */
TAVREL_API int qvVESetCaptionBigSizePath(TavrelProject* project, TavrelClip* caption,
                                         const char* path);

TAVREL_API int qvVEDeleteCaption(TavrelProject* project, TavrelClip* caption);

/** Deletes every caption and group caption. */
TAVREL_API int qvVEClearCaptions(TavrelProject* project);

/** Changes nothing. Returns 1 when `flag` is not 0, and fails otherwise. */
TAVREL_API int qvSetCaptionShowTopMost(int flag, void* unused);

/* Group captions: several captions that share a time, over a video with a mask. */

/** As qvVECreateScene. `project` is not used. */
TAVREL_API TavrelScene* qvVECreateGroupCaption(TavrelProject* project, int64_t start, int64_t end);
TAVREL_API int qvVEAddGroupCaption(TavrelProject* project, TavrelScene* scene);

/**
 * One video that holds the picture in one half and, as brightness, its mask in the other: left and
 * right when `side_by_side` is above 0, else top and bottom. It plays once.
 */
TAVREL_API int qvVESetGroupCaptionMaskVideo1(TavrelProject* project, TavrelScene* scene,
                                             const char* path, int side_by_side);

/** The picture and its mask as two videos. */
TAVREL_API int qvVESetGroupCaptionMaskVideo2(TavrelProject* project, TavrelScene* scene,
                                             const char* picture_path, const char* mask_path);

/** Where the video shows; by default the whole frame. */
TAVREL_API int qvVESetGroupCaptionMaskVideoShowRect(TavrelProject* project, TavrelScene* scene,
                                                    float left, float top, float right,
                                                    float bottom);

/** qvVESetCaptionTimeLine and qvVEDeleteCaption, given any caption of the group. */
TAVREL_API int qvVEUpdateGroupCaptionTimeline(TavrelProject* project, TavrelClip* caption,
                                              int64_t start, int64_t end);
TAVREL_API int qvVEDeleteGroupCaption(TavrelProject* project, TavrelClip* caption);

#endif
