/* Writes a range of a video backwards into a new file, its sound too. It needs no project. */
#ifndef TAVREL_REVERSE_H
#define TAVREL_REVERSE_H

#include <tavrel/types.h>

/** A job, which needs an input file and an output path before it is run. */
TAVREL_API TavrelReverse* qvVEMediaReverseCreate(void);

TAVREL_API int qvVEMediaReverseSetInputFile(TavrelReverse* job, const char* path);

/**
 * The range to reverse. An end of 0, or one beyond the file, is the end of the file. The result is
 * the whole frames nearest to the range, counted from its start, and the sound that goes with them:
 * its last frame is that at the start, and its picture lasts as long as its sound.
 */
TAVREL_API int qvVEMediaReverseSetCutTime(TavrelReverse* job, int64_t start, int64_t end);

/**
 * How many MiB of decoded frames the job may hold; 0 or less for the default of 150 MB. The less of
 * a key-frame interval fits, the more often that interval is decoded.
 */
TAVREL_API int qvVEMediaReverseSetMaxCacheSize(TavrelReverse* job, int megabytes);

/** Rounded down to even numbers. 0 takes that side from the source, as it is displayed. */
TAVREL_API int qvVEMediaReverseSetOutputSize(TavrelReverse* job, int width, int height);

/** The extension chooses the container. It holds H.264 and AAC where it is meant for them. */
TAVREL_API int qvVEMediaReverseSetOutputPath(TavrelReverse* job, const char* path);

/** Limited to 8 to 30. Without this call the rate is the source's, 30 at most. */
TAVREL_API int qvVEMediaReverseSetFps(TavrelReverse* job, double fps);

/** 0 or less takes the source's bit rate, 500 kbit/s at least. */
TAVREL_API int qvVEMediaReverseSetVideoBitrate(TavrelReverse* job, int kbit_per_second);

/** The video encoder's threads: 1 by default, and 4 at most. */
TAVREL_API int qvVEMediaReverseSetEnocdeThreads(TavrelReverse* job, int count);

/**
 * Runs the job, and returns when it is done or stopped; both give 1 and a file that plays. The
 * frames are upright. Sound is 44.1 kHz stereo.
 *
 * Fails with TAVREL_ERROR_MEDIA_NOT_OPENED for an input that cannot be read; with
 * TAVREL_ERROR_BAD_ARGUMENT, before anything is written, for a missing path, an output that is the
 * input, or a range without video; and with the failure of the decoder or the encoder.
 */
TAVREL_API int qvVEMediaReverseEncode(TavrelReverse* job);

/** 0 to 100, and 100 only once the whole file is written. 0 for a bad handle. */
TAVREL_API double qvVEMediaReverseGetProgress(TavrelReverse* job);

/** Ends the run. A job that has been stopped stays so, even if it had not begun. */
TAVREL_API int qvVEMediaReverseStop(TavrelReverse* job);

TAVREL_API int qvVEMediaReverseClose(TavrelReverse* job);

#endif
