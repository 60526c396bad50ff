/* Joins clips into one file without encoding them again. It needs no project. These calls have
 * failure codes of their own, which TAVREL_ERROR_KIND does not apply to. */
#ifndef TAVREL_JOIN_H
#define TAVREL_JOIN_H

#include <tavrel/types.h>

typedef enum TavrelJoinError {
  TAVREL_JOIN_BAD_HANDLE = -78,
  TAVREL_JOIN_BAD_CLIP = -79, /* Its path is empty or too long, or a time is out of range. */
  TAVREL_JOIN_UNKNOWN_CONTAINER = -252, /* The output's extension names none. */
  TAVREL_JOIN_NOT_ONE_FILE = -263,      /* It names a series of pictures or a playlist. */
  TAVREL_JOIN_OUTPUT_NOT_OPENED = -273,
  TAVREL_JOIN_HEADER_NOT_WRITTEN = -279, /* Mostly: the container does not take these codecs. */
  TAVREL_JOIN_NO_CLIP = -420,
  TAVREL_JOIN_CLIP_NOT_OPENED = -433,
  TAVREL_JOIN_CLIP_WITHOUT_STREAMS = -439,
  TAVREL_JOIN_NO_LENGTH = -488, /* The clips' ranges hold nothing. */
  TAVREL_JOIN_BAD_OUTPUT_PATH = -525,
  TAVREL_JOIN_OUT_OF_MEMORY = -541,
  TAVREL_JOIN_CLIP_LOST = -543,    /* A clip could no longer be read when its turn came. */
  TAVREL_JOIN_CLIP_CHANGED = -545, /* By then it held other streams. */
  TAVREL_JOIN_CLIPS_DIFFER = -600, /* See MediaJoinStart. */
  TAVREL_JOIN_OUTPUT_IS_INPUT = -601,
  TAVREL_JOIN_WRITE_FAILED = -602
} TavrelJoinError;

/** A handle for one join. */
TAVREL_API TavrelJoin* MediaJoinCreate(void);

/**
 * Appends the range `start` to `end` of a file, whose path has at most TAVREL_MAX_SHORT_PATH bytes.
 * An end of 0, or one beyond the file, is where the shorter of its picture and its sound ends.
 *
 * As nothing is encoded, the range widens to what its frames need: back to the key frame at or
 * before `start`, and on by the few frames that those before `end` are predicted from. Its sound
 * keeps within half a packet of its picture.
 */
TAVREL_API int MediaJoinAddMediaClip(TavrelJoin* join, const char* path, int64_t start,
                                     int64_t end);

/**
 * Writes the clips to `output_path` (at most TAVREL_MAX_SHORT_PATH bytes), in the container that
 * its extension names, and returns when that is done or stopped; both give 1 and a file that plays.
 * A failure leaves what was at the path; one of the last write or of the rename that puts the file
 * in place, as when the folder has gone, is TAVREL_JOIN_WRITE_FAILED.
 *
 * The file has video if every clip has, and sound if every clip has; it is turned as the first clip
 * is. Clips that have neither in common, or that differ in codec, picture size, sample rate or
 * channel count, are refused with TAVREL_JOIN_CLIPS_DIFFER before anything is written. So are
 * clips whose pictures differ in bit depth or chroma format (8-bit with 10-bit, 4:2:0 with 4:2:2 or
 * 4:4:4), which one stream cannot change midway, whatever profile each names; profiles that differ
 * only in their coding tools, such as Main and High H.264, are joined. So are clips whose sound
 * needs different decoder settings: AAC of another profile, Vorbis or WMA of another quality,
 * lossless sound of another depth or block length, and AAC from a transport stream with AAC from
 * MP4 or Matroska.
 */
TAVREL_API int MediaJoinStart(TavrelJoin* join, const char* output_path);

/**
 * Ends the join soon after: the frames that are shown among those already copied, and the sound
 * that goes with them, still come. One that has not begun ends after its first frame.
 */
TAVREL_API int MediaJoinStop(TavrelJoin* join);

/** 0 to 100, by the video written. It stays 0 for a join of sound alone. */
TAVREL_API int MediaJoinGetProgress(TavrelJoin* join);

/** Stops the join and frees the handle. */
TAVREL_API int MediaJoinClose(TavrelJoin* join);

#endif
