/* Handles, failure kinds and the records that hosts see. */
#ifndef TAVREL_TYPES_H
#define TAVREL_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
#define TAVREL_API extern "C" __attribute__((visibility("default")))
#else
#define TAVREL_API extern __attribute__((visibility("default")))
#endif

typedef struct TavrelProject TavrelProject;
typedef struct TavrelScene TavrelScene;
typedef struct TavrelClip TavrelClip;
typedef struct TavrelRegion TavrelRegion; /* A mosaic or logo-removal rectangle of a clip. */
typedef struct TavrelZoom TavrelZoom;
typedef struct TavrelAudioTrack TavrelAudioTrack;
typedef struct TavrelMedia TavrelMedia; /* A file opened for still frames. */
typedef struct TavrelJoin TavrelJoin;
typedef struct TavrelReverse TavrelReverse;
typedef struct TavrelBeats TavrelBeats;

typedef enum TavrelErrorKind {
  TAVREL_ERROR_GENERAL = 1, /* Also: aborted, or a thread did not start. */
  TAVREL_ERROR_PICTURE_NOT_LOADED = 2,
  TAVREL_ERROR_MEDIA_NOT_OPENED = 3,
  TAVREL_ERROR_MEDIA_LIBRARY = 4,
  TAVREL_ERROR_VIDEO_ENCODER = 5,
  TAVREL_ERROR_AUDIO_ENCODER = 6,
  TAVREL_ERROR_VIDEO_DECODER = 7,
  TAVREL_ERROR_AUDIO_DECODER = 8,
  TAVREL_ERROR_ENCODING = 9,
  TAVREL_ERROR_DECODING = 11,
  TAVREL_ERROR_WRITE = 13,
  TAVREL_ERROR_OUTPUT_SETUP = 14,
  TAVREL_ERROR_END_OF_FILE = 15,
  TAVREL_ERROR_OUT_OF_MEMORY = 16,
  TAVREL_ERROR_BAD_ARGUMENT = 17, /* Also: the wrong state, or an unknown handle. */
  TAVREL_ERROR_BUSY = 18,
  TAVREL_ERROR_UNSUPPORTED = 20,
  TAVREL_ERROR_PICTURE_CONVERSION = 21,
  TAVREL_ERROR_AUDIO_FILTER = 23,
  TAVREL_ERROR_SHADER = 25,
  TAVREL_ERROR_OPENGL = 27,
  TAVREL_ERROR_SAMPLE_CONVERSION = 28
} TavrelErrorKind;

/** The TavrelErrorKind of a negative result. */
#define TAVREL_ERROR_KIND(result) ((int)(-(result)) & 0xFFF)

/** The longest path in bytes, without its terminating zero. */
#define TAVREL_MAX_PATH 2047
/** The same for the calls that name this limit. */
#define TAVREL_MAX_SHORT_PATH 1023

/** A file's first audio stream. */
typedef struct MediaAudioInfo {
  char codec_name[128]; /* The decoder's short name; empty when there is none. */
  int32_t channels;
  int32_t sample_rate;
  int32_t bit_rate; /* Bits per second; 0 when unknown. */
} MediaAudioInfo;

/** A file's first video stream. Size and aspect are as displayed, that is, after the rotation. */
typedef struct MediaVideoInfo {
  char codec_name[128];
  int32_t width;
  int32_t height;
  int32_t bit_rate;
  uint8_t reserved1[4];
  double frame_rate;
  double display_aspect; /* 0 when the stream states no pixel shape. */
  uint8_t reserved2[8];
  int32_t rotate; /* Clockwise degrees: 0, 90, 180 or 270. */
  uint8_t reserved3[4];
} MediaVideoInfo;

/** MediaAudioInfo, as the qvVE calls hand it out. */
typedef struct VEAudioInfo {
  uint8_t reserved1[4];
  char codec_name[128];
  int32_t channels;
  int32_t sample_rate;
  int32_t bit_rate;
  uint8_t reserved2[384];
} VEAudioInfo;

#pragma pack(push, 4)
/** MediaVideoInfo, as the qvVE calls hand it out. */
typedef struct VEVideoInfo {
  uint8_t reserved1[4];
  char codec_name[128];
  int32_t width;
  int32_t height;
  int32_t bit_rate;
  double frame_rate;
  double display_aspect;
  int32_t rotate;
  uint8_t reserved2[384];
} VEVideoInfo;
#pragma pack(pop)

/** A decoded picture in the process-wide picture cache. */
typedef struct ImageCacheEntry {
  char path[TAVREL_MAX_SHORT_PATH + 1];
  int32_t src_width; /* The size of the picture in its file. */
  int32_t src_height;
  int32_t width; /* The size of the cached pixels. */
  int32_t height;
  uint8_t* pixels;
  int32_t size; /* Bytes at `pixels`. */
  uint8_t reserved[4];
  struct ImageCacheEntry* next; /* The next younger entry; NULL for the last. */
} ImageCacheEntry;

#endif
