/* What a file holds, and a picture scaler. These calls need no project, and any thread may make
 * them at any time. */
#ifndef TAVREL_MEDIA_INFO_H
#define TAVREL_MEDIA_INFO_H

#include <tavrel/types.h>

/**
 * Probes a video, sound or picture file. Each output may be NULL. The fields of a stream that the
 * file lacks become zero (a sound file's cover picture is no stream); reserved bytes are not
 * written. A still picture has a duration below 50,000. A picture's size is as shown: turned and
 * flipped as a photo's EXIF orientation says (in a JPEG, PNG, TIFF or WebP file), with square
 * pixels. Where the header states no
 * length, only one guessed from the bit rate (a VBR MP3 without its Xing header), or a play
 * duration that the streams of an ASF outrun, the packets are read through to measure it.
 *
 * Returns 1, or 0 with nothing written when the path is unusable or the file is no media file. A
 * list that names what it may not read fails with TAVREL_ERROR_BAD_ARGUMENT.
 */
TAVREL_API int qvVEGetMediaInfo(const char* path, int64_t* duration, VEAudioInfo* audio,
                                VEVideoInfo* video);

/**
 * The same through the process-wide cache that projects use too. A file is probed again when it has
 * changed on disk, but not when it has been deleted. Letter case in the path is ignored unless it
 * tells two existing files apart. A JPEG, PNG, BMP or TIFF picture, known by its content whatever
 * its name, gets only its width and height, and a duration of 10,000; an animated PNG is described
 * as a video. The blocks are written whole, with their reserved bytes zero.
 *
 * Returns 1, or 0 with a duration of 0 and the blocks unchanged; a refused list fails as above.
 */
TAVREL_API int qvVEGetMediaInfoLite(const char* path, int64_t* duration, VEAudioInfo* audio,
                                    VEVideoInfo* video);

/**
 * Scales a picture into another that does not overlap it, or copies it when the sizes are equal. A
 * stride is the bytes from one row to the next: at least width x 4, which 0 stands for.
 */
TAVREL_API int qvVEStretchRGB32(int in_width, int in_height, const uint8_t* in_pixels,
                                int in_stride, int out_width, int out_height, uint8_t* out_pixels,
                                int out_stride);

#endif
