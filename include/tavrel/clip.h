/* When and where a clip shows, and how it sounds. Its look is in clip_look.h. */
#ifndef TAVREL_CLIP_H
#define TAVREL_CLIP_H

#include <tavrel/sound_effects.h>
#include <tavrel/types.h>

/* Timing */

/**
 * When the clip shows, from the start of its scene. With an `end` of 0 a picture or a repeating
 * clip stays to the scene's end, and a video lasts as long as its cut, or longer when it is slowed.
 * A video that ends before its time is up holds its last picture.
 */
TAVREL_API int qvVESetMediaTimeLine(TavrelClip* clip, int64_t start, int64_t end);

/**
 * The part of the file that plays. An `end` of 0 stands for the file's end, and the clip then lasts
 * as long as its scene, however long that is made later, holding its last picture. A `start` at
 * the file's end shows the last picture throughout.
 */
TAVREL_API int qvVESetMediaCutTime(TavrelClip* clip, int64_t start, int64_t end);

/** From 0.1 to 100. The sound keeps its pitch. */
TAVREL_API int qvVESetMediaPlaySpeed(TavrelClip* clip, double speed);

/** When `repeat` is not 0, picture and sound start again at the end of the cut. */
TAVREL_API int qvVESetMediaRepeat(TavrelClip* clip, int repeat);

/* Placement. A clip is turned, then cropped, then flipped, then placed, then rotated. */

typedef enum TavrelDisplayMode {
  TAVREL_DISPLAY_FIT = 0, /* All of it, as large as its place allows. The default. */
  TAVREL_DISPLAY_FIT_OVER_BLUR =
      1,                   /* In a normal scene, over a blurred copy that fills the frame. */
  TAVREL_DISPLAY_FILL = 2, /* Cropped to the shape of its place. */
  TAVREL_DISPLAY_STRETCH = 3
} TavrelDisplayMode;

/**
 * `mode` is a TavrelDisplayMode; any other value fits. Every mode but TAVREL_DISPLAY_FIT removes
 * the background colour. A clip that qvVESetMediaRotateAngle has put on its side fills only a place
 * that qvVESetMediaShowRect has given it.
 */
TAVREL_API int qvVESetMediaDisplayMode(TavrelClip* clip, int mode);

/** The clip's place in the frame; by default all of it. A right and bottom of 0 stand for 1. */
TAVREL_API int qvVESetMediaShowRect(TavrelClip* clip, float left, float top, float right,
                                    float bottom);

/** Shows only the rectangle between two corners; all of the picture when it has no area. */
TAVREL_API int qvVESetMediaClip(TavrelClip* clip, float x0, float y0, float x1, float y1);

#define TAVREL_MAX_KEY_POINTS 1024

/**
 * Adds two key points of a moving crop, which holds this rectangle from `start` to `end` in the
 * file's own time. After the first pair, the first second of each is spent moving there from the
 * rectangle before.
 */
TAVREL_API int qvVESetMediaDynamicClip(TavrelClip* clip, int64_t start, int64_t end, float left,
                                       float top, float right, float bottom);

/** Turns the picture clockwise, on top of what its file asks for. Only right angles take effect. */
TAVREL_API int qvVESetMediaRotateAngle(TavrelClip* clip, int degrees);

enum { TAVREL_FLIP_HORIZONTAL = 1, TAVREL_FLIP_VERTICAL = 2 };

/** `flip` is 0, either flag, or both. */
TAVREL_API int qvVESetMediaFlip(TavrelClip* clip, int flip);

/** Rotates the placed clip clockwise about its centre, by any angle that is not negative. */
TAVREL_API int qvVESetMediaAnimationAngle(TavrelClip* clip, int degrees);

/** A colour for qvVESetMediaBkColor. */
#define TAVREL_COLOR(r, g, b) ((uint32_t)(r) << 24 | (uint32_t)(g) << 16 | (uint32_t)(b) << 8)

/** Fills the frame behind a fitted clip of a normal scene. A value below 256 is no colour. */
TAVREL_API int qvVESetMediaBkColor(TavrelClip* clip, uint32_t color);

/**
 * Puts the clip below the others of its scene. For a clip that is in no scene yet the call fails,
 * though the clip remembers it.
 */
TAVREL_API int qvSetMediaScenceBottomMost(void* unused, TavrelClip* clip);

/* Coming and going */

/** 1 is opaque and 0 invisible. */
TAVREL_API int qvVESetMediaTransparency(TavrelClip* clip, double opacity);

/** Fades the picture in from, and out to, whatever lies below it: its own background too. */
TAVREL_API int qvVESetMediaViewFadeTime(TavrelClip* clip, int64_t fade_in, int64_t fade_out);

typedef enum TavrelEntryAnimation {
  TAVREL_ENTRY_NONE = 0,
  TAVREL_ENTRY_SLIDE_FROM_RIGHT = 1,
  TAVREL_ENTRY_SLIDE_FROM_LEFT = 2,
  TAVREL_ENTRY_SLIDE_FROM_BOTTOM = 3,
  TAVREL_ENTRY_SLIDE_FROM_TOP = 4,
  TAVREL_ENTRY_WIPE_FROM_LEFT = 5,
  TAVREL_ENTRY_GROW = 6,
  TAVREL_ENTRY_SHRINK = 7,
  TAVREL_ENTRY_SPIN_CLOCKWISE = 8,
  TAVREL_ENTRY_SPIN_ANTICLOCKWISE = 9,
  TAVREL_ENTRY_WIPE_FROM_RIGHT = 10,
  TAVREL_ENTRY_WIPE_FROM_TOP = 11,
  TAVREL_ENTRY_WIPE_FROM_BOTTOM = 12,
  TAVREL_ENTRY_OPEN_SIDEWAYS = 13,
  TAVREL_ENTRY_OPEN_UP_AND_DOWN = 14,
  TAVREL_ENTRY_UNROLL_FROM_LEFT = 15,
  TAVREL_ENTRY_UNROLL_FROM_RIGHT = 16,
  TAVREL_ENTRY_UNROLL_FROM_TOP = 17,
  TAVREL_ENTRY_MIRROR = 18 /* Rises into its place while an upside-down copy slides out of it. */
} TavrelEntryAnimation;

/**
 * How the clip enters: a TavrelEntryAnimation, which takes one second unless its time is set. These
 * two return 1 for a NULL clip.
 */
TAVREL_API int qvVESetMediaCaptionAnimation(TavrelClip* clip, int animation);
TAVREL_API int qvVESetMediaCaptionAnimationTime(TavrelClip* clip, int64_t time);

/**
 * A `status` of 0 hides the clip's picture; any other shows it again. That holds whether or not
 * the clip has been built yet.
 */
TAVREL_API int qvVESetMediaStatus(TavrelClip* clip, int status);

/** Has a preview show this clip's first picture at once, when it is the first on the timeline. */
TAVREL_API int qvVESetMediaPrePreview(TavrelClip* clip);

/**
 * Stretches the picture that the clip last gave to a preview or a snapshot into `pixels`. Fails
 * when the clip holds none.
 */
TAVREL_API int qvVEGetMediaSnapshot(TavrelClip* clip, int width, int height, uint8_t* pixels);

/* The clip's own sound */

/** From 0 to 5; 1 leaves the sound as it is. */
TAVREL_API int qvVESetMediaFactor(TavrelClip* clip, float volume);

/** For good: there is no way back. A volume of 0 can be undone. */
TAVREL_API int qvVESetMediaMute(TavrelClip* clip);

TAVREL_API int qvVESetMediaFadeTime(TavrelClip* clip, int64_t fade_in, int64_t fade_out);

/** A TavrelVoice. */
TAVREL_API int qvVESetMediaAudioEffect(TavrelClip* clip, int voice);

/** A TavrelNoiseSuppression. */
TAVREL_API int qvVESetMediaAudioNsLevel(TavrelClip* clip, int level);

#endif
