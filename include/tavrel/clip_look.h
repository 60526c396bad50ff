/* How a clip looks: colour, beauty, keying, masks, and regions of its picture. */
#ifndef TAVREL_CLIP_LOOK_H
#define TAVREL_CLIP_LOOK_H

#include <tavrel/types.h>

/* Colour. 0 leaves the picture as it is; so does a value outside the range of the first three. */
TAVREL_API int qvVESetMediaBright(TavrelClip* clip, int brightness);     /* -255 to 255 */
TAVREL_API int qvVESetMediaContrast(TavrelClip* clip, int contrast);     /* -100 to 100 */
TAVREL_API int qvVESetMediaSaturation(TavrelClip* clip, int saturation); /* -100 to 100 */
TAVREL_API int qvVESetMediaVignette(TavrelClip* clip, int vignette);     /* 0 to 100 */
TAVREL_API int qvVESetMediaSharp(TavrelClip* clip, int sharpness);       /* 0 to 100 */
TAVREL_API int qvVESetMediaWhiteBalance(TavrelClip* clip, int warmth);   /* -100 to 100 */

/**
 * Maps the colours through a 512 x 512 look-up picture of 8 x 8 tiles: red runs across a tile,
 * green down it, and blue from tile to tile. A NULL or empty path removes it.
 */
TAVREL_API int qvVESetMediaLookupFilter(TavrelClip* clip, const char* path);

/* Skin: smoother, brighter, rosier. From 0 to 100. */
TAVREL_API int qvVESetMediaBeautyBlurIntensity(TavrelClip* clip, int intensity);
TAVREL_API int qvVESetMediaBeautyBrightIntensity(TavrelClip* clip, int intensity);
TAVREL_API int qvVESetMediaBeautyToneIntensity(TavrelClip* clip, int intensity);

/* The first face in the picture, from 0 to 100. These need qvVECheckOpenGLEnv to have been called.
 */
TAVREL_API int qvVESetMediaThinFaceIntensity(TavrelClip* clip, int intensity);
TAVREL_API int qvVESetMediaBigEyeIntensity(TavrelClip* clip, int intensity);

typedef enum TavrelBlendMode {
  TAVREL_BLEND_NORMAL = 0,
  TAVREL_BLEND_DARKEN = 1,
  TAVREL_BLEND_MULTIPLY = 2,
  TAVREL_BLEND_COLOR_BURN = 3,
  TAVREL_BLEND_LIGHTEN = 4,
  TAVREL_BLEND_SCREEN = 5,
  TAVREL_BLEND_COLOR_DODGE = 6,
  TAVREL_BLEND_OVERLAY = 7,
  TAVREL_BLEND_SOFT_LIGHT = 8,
  TAVREL_BLEND_HARD_LIGHT = 9,
  TAVREL_BLEND_DIFFERENCE = 10
} TavrelBlendMode;

/** How the clip mixes with what lies below it: a TavrelBlendMode. Any other value is normal. */
TAVREL_API int qvVESetMediaBlendMode(TavrelClip* clip, int mode);

/**
 * While `enable` is not 0, makes a colour transparent. The last three run from 0 to 100. A colour
 * whose distance from the key is below `tolerance` vanishes, and one beyond twice `falloff` stays,
 * where grey lies about 100 from a full colour. `edge` softens the rim of what stays.
 */
TAVREL_API int qvVESetMediaChromaKey(TavrelClip* clip, int enable, int red, int green, int blue,
                                     int tolerance, int falloff, int edge);

/**
 * Shows the clip only where a picture, or a repeating video, is bright. A NULL or empty path
 * removes the mask. A clip with a mask video lies above its scene's other clips, and takes no part
 * in entry animations, transitions or its scene's repeats.
 */
TAVREL_API int qvVESetMediaMaskImg(TavrelClip* clip, const char* path);
TAVREL_API int qvVESetMediaMaskVideo(TavrelClip* clip, const char* path);

/**
 * Runs a ".json" shader animation (see docs/filters.md) for `length`: from `offset` after the
 * clip's start, where a length of 0 lasts to its end; or, when `at_end` is not 0, up to the clip's
 * end. The path has at most TAVREL_MAX_SHORT_PATH bytes and ends in ".json"; a NULL or empty one
 * removes the animation.
 */
TAVREL_API int qvVESetMediaAnimation(TavrelClip* clip, const char* path, int at_end, int64_t offset,
                                     int64_t length);

/**
 * Draws into a copy of the clip's picture before each frame, on a render thread. The picture is as
 * it is stored, and is turned clockwise by `angle` afterwards. It must not call the library.
 */
typedef void (*TavrelDrawCallback)(int64_t time, int width, int height, int angle, uint8_t* pixels,
                                   void* user);

/**
 * NULL removes the callback. A frame that is already on its way may still call the old one, so keep
 * `user` valid until the preview has been stopped.
 */
TAVREL_API int qvVESetMediaUserDraw(TavrelClip* clip, TavrelDrawCallback callback, void* user);

/*
 * Regions. Their rectangles are fractions of the clip as it is shown, with the right beyond the
 * left and the bottom below the top; any other is refused.
 */

/** Breaks a rectangle up into blocks. */
TAVREL_API TavrelRegion* qvVEMediaAddMosaic(TavrelClip* clip, float left, float top, float right,
                                            float bottom);
TAVREL_API int qvVEMediaUpdateMosaic(TavrelClip* clip, TavrelRegion* mosaic, float left, float top,
                                     float right, float bottom);
TAVREL_API int qvVEMediaDeleteMosaic(TavrelClip* clip, TavrelRegion* mosaic);
TAVREL_API int qvVEMediaClearMosaic(TavrelClip* clip);

/** Paints a rectangle over from its border, to remove a logo. */
TAVREL_API TavrelRegion* qvVEMediaAddDeLogo(TavrelClip* clip, float left, float top, float right,
                                            float bottom);
TAVREL_API int qvVEMediaUpdateDeLogo(TavrelClip* clip, TavrelRegion* logo, float left, float top,
                                     float right, float bottom);
TAVREL_API int qvVEMediaDeleteDeLogo(TavrelClip* clip, TavrelRegion* logo);
TAVREL_API int qvVEMediaClearDeLogo(TavrelClip* clip);

/**
 * Zooms into a rectangle for the first half of `duration` and out again for the second. `start`
 * counts from the scene's start. A duration of 0 is two seconds.
 */
TAVREL_API TavrelZoom* qvVEMediaAddZoom(TavrelClip* clip, int64_t start, int64_t duration,
                                        float left, float top, float right, float bottom);
TAVREL_API int qvVEMediaUpdateZoom(TavrelClip* clip, TavrelZoom* zoom, float left, float top,
                                   float right, float bottom, int64_t start, int64_t duration);
TAVREL_API int qvVEMediaDeleteZoom(TavrelClip* clip, TavrelZoom* zoom);
TAVREL_API int qvVEMediaClearZoom(TavrelClip* clip);

/* These four do nothing and return 1. */
TAVREL_API int qvVESetMediaBCS(TavrelClip* clip, int value1, int value2, int value3, int value4,
                               int value5, int value6, int value7, int value8);
TAVREL_API int qvVESetMediaGrayPng(TavrelClip* clip, const char* path);
TAVREL_API int qvVESetMediaGrayValue(TavrelClip* clip, int value1, int value2);
TAVREL_API int qvVERemoveMeidaFilter(TavrelProject* project, TavrelClip* clip, int filter);

/** Does nothing and fails with TAVREL_ERROR_BAD_ARGUMENT. */
TAVREL_API int qvVESetMediaFilter(TavrelProject* project, TavrelClip* clip, int filter);

#endif
