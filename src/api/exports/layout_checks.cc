// Hosts written in other languages rely on these offsets and sizes.

#include <cstddef>

#include "tavrel/types.h"

static_assert(sizeof(MediaAudioInfo) == 140);
static_assert(offsetof(MediaAudioInfo, channels) == 128);
static_assert(offsetof(MediaAudioInfo, sample_rate) == 132);
static_assert(offsetof(MediaAudioInfo, bit_rate) == 136);

static_assert(sizeof(MediaVideoInfo) == 176);
static_assert(offsetof(MediaVideoInfo, width) == 128);
static_assert(offsetof(MediaVideoInfo, height) == 132);
static_assert(offsetof(MediaVideoInfo, bit_rate) == 136);
// Sixteen bytes lie between display_aspect and rotate here, but eight in VEVideoInfo, so neither
// block can be copied over the other as raw memory.
static_assert(offsetof(MediaVideoInfo, frame_rate) == 144);
static_assert(offsetof(MediaVideoInfo, display_aspect) == 152);
static_assert(offsetof(MediaVideoInfo, rotate) == 168);

static_assert(sizeof(VEAudioInfo) == 528);
// The name starts at 4, and the audio fields after it sit 4 bytes later than in MediaAudioInfo:
// 128 becomes 132, 132 becomes 136 and 136 becomes 140.
static_assert(offsetof(VEAudioInfo, codec_name) == 4);
static_assert(offsetof(VEAudioInfo, channels) == 132);
static_assert(offsetof(VEAudioInfo, sample_rate) == 136);
static_assert(offsetof(VEAudioInfo, bit_rate) == 140);

static_assert(sizeof(VEVideoInfo) == 548);
static_assert(offsetof(VEVideoInfo, codec_name) == 4);
static_assert(offsetof(VEVideoInfo, width) == 132);
static_assert(offsetof(VEVideoInfo, height) == 136);
static_assert(offsetof(VEVideoInfo, bit_rate) == 140);
// The shift of 4 ends here: bit_rate is at 140 against 136, but frame_rate is at 144 in both
// blocks.
static_assert(offsetof(VEVideoInfo, frame_rate) == 144);
static_assert(offsetof(VEVideoInfo, display_aspect) == 152);
static_assert(offsetof(VEVideoInfo, rotate) == 160);

static_assert(sizeof(ImageCacheEntry) == 1064);
static_assert(offsetof(ImageCacheEntry, src_width) == 1024);
static_assert(offsetof(ImageCacheEntry, width) == 1032);
// The eight bytes up to size are the width of a pointer on a 64-bit platform.
static_assert(offsetof(ImageCacheEntry, pixels) == 1040);
static_assert(offsetof(ImageCacheEntry, size) == 1048);
static_assert(offsetof(ImageCacheEntry, next) == 1056);
