/* What an export writes. */
#ifndef TAVREL_OUTPUT_H
#define TAVREL_OUTPUT_H

#include <tavrel/types.h>

/**
 * The file, of at most TAVREL_MAX_SHORT_PATH bytes. Its extension chooses the container: ".gif" is
 * an animated GIF, and ".mp3", ".aac", ".m4a", ".m4r", ".wav", ".wma" and ".flac" are sound alone,
 * as long as the timeline. A project without any sound cannot be written to those.
 */
TAVREL_API int qvVESetOutPath(TavrelProject* project, const char* path);

/**
 * The frame's size, each side rounded up to even; it also sets the display ratio. Giving the
 * project a preview window replaces the size, so set it again before an export.
 */
TAVREL_API int qvVESetFrameSize(TavrelProject* project, int width, int height);

/**
 * Black borders, in pixels, that an export adds around the frame. Where the left and right, or the
 * top and bottom, add up to an odd number, the right or the bottom one grows by a pixel.
 */
TAVREL_API int qvVESetFrameAppendBlackSize(TavrelProject* project, int left, int top, int right,
                                           int bottom);

/**
 * From 1 to 60 frames a second, for preview too. A codec that states only some rates (MPEG-1,
 * MPEG-2) is written at the nearest of them, each picture repeated until the next one; a GIF shows
 * at most 50 frames a second, since players take a shorter delay for a tenth of a second.
 */
TAVREL_API int qvVESetFPS(TavrelProject* project, double fps);

/** In kbit/s, 768 by default. A value above 100,000 is taken as bit/s. */
TAVREL_API int qvVESetVideoBitrate(TavrelProject* project, int bit_rate);

/**
 * The name of an FFmpeg encoder, of at most 63 bytes; "libx264" by default. Also understood: any
 * name that holds "264", "hevc" or "photo - jpeg", and "wmv1x", "wmv2x", "xvid" and "divx".
 */
TAVREL_API int qvVESetVideoCodec(TavrelProject* project, const char* name);

/** Seconds between key frames; 1 by default. A video profile overrides it. */
TAVREL_API int qvVESetVideoKeyFrame(TavrelProject* project, double seconds);

/**
 * An H.264 profile such as "high", of at most 31 bytes. With one, libx264 runs at its own default
 * settings, which are slower and compress better than ours.
 */
TAVREL_API int qvVESetVideoProfile(TavrelProject* project, const char* profile);

/** There is no hardware encoder: from now on exports use the default video codec. */
TAVREL_API int qvVEEnableHWEncoder(TavrelProject* project, int unused);

/** From 1 to 644 kbit/s; 128 by default. */
TAVREL_API int qvVESetAudioBitrate(TavrelProject* project, int kbit_per_second);

/** From 8,000 to 48,000 Hz. */
TAVREL_API int qvVESetAudioSamples(TavrelProject* project, int sample_rate);

/** From 1 to 6. */
TAVREL_API int qvVESetAudioChannels(TavrelProject* project, int channels);

/**
 * The name of an FFmpeg encoder, of at most 51 bytes; AAC by default. Also understood: any name
 * that holds "aac", "mp3", "vorbis", "amr_nb" or "amr_wb", and "wma7x" and "wma8x".
 */
TAVREL_API int qvVESetAudioCodec(TavrelProject* project, const char* name);

#endif
