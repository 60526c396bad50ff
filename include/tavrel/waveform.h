/*
 * Points for drawing a file's sound, without a project.
 *
 * Both calls divide the time from `start` to `end` into `count` equal intervals, each of which must
 * be longer than a millisecond, and give one point for each. More than two channels are mixed down
 * to two. The interval in which the file ends gives a point for the part that it fills; points
 * after it are left as they are. A file that has no sound that can be read fails with
 * TAVREL_ERROR_MEDIA_LIBRARY.
 */
#ifndef TAVREL_WAVEFORM_H
#define TAVREL_WAVEFORM_H

#include <tavrel/types.h>

/**
 * Writes four values a point: the highest and the lowest 16-bit sample of the left channel, then
 * those of the right, which are 0 for mono. A highest is never below 0, nor a lowest above.
 */
TAVREL_API int qvVECreateAudioWavePoint(const char* path, int64_t start, int64_t end, int count,
                                        int32_t* points);

/** Writes the left channel's highest sample as a whole number from 0 to 128, on a linear scale. */
TAVREL_API int qvVECreateAudioDBPoint(const char* path, int64_t start, int64_t end, int count,
                                      float* points);

#endif
