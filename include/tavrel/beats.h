/*
 * Finding the beats of music, without a project. In this order: create, set a file, analyse, count
 * the beats, fetch them, close. All of the work is done on the caller's thread.
 */
#ifndef TAVREL_BEATS_H
#define TAVREL_BEATS_H

#include <tavrel/types.h>

TAVREL_API TavrelBeats* apiCreateCaDence(void);

/**
 * Opens the sound of a file from `start` to `end`; an end of 0 is the file's. Fails with
 * TAVREL_ERROR_MEDIA_LIBRARY when the file has no sound that can be read.
 */
TAVREL_API int apiCaDenceSetFilePath(TavrelBeats* beats, const char* path, int64_t start,
                                     int64_t end);

/**
 * Analyses the first channel of that range, which needs at least 8,000 samples a second, and closes
 * the file. The sound is analysed at 44.1 kHz whatever its own rate, so that the same music gives
 * the same beats. A range that is set and analysed later counts as following the earlier ones.
 */
TAVREL_API int apiCaDenceAnlay(TavrelBeats* beats);

/**
 * With `times` NULL, picks the beats that are at least `ratio` (0 to 1) as strong as the strongest,
 * and gives their number in `count`, which may be NULL. A negative ratio, or less than a second of
 * sound, keeps the list that was picked before.
 *
 * With `times`, copies the list last picked into it and ignores `ratio` and `count`. The times are
 * seconds from the start of the range, in steps of 1024 samples at 44.1 kHz.
 */
TAVREL_API int apiCaDenceGetTime(TavrelBeats* beats, double ratio, int32_t* count, float* times);

/** Returns 1, for NULL too. */
TAVREL_API int apiCloseCaDence(TavrelBeats* beats);

#endif
