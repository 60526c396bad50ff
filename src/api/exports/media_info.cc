/*
 * Answers what a media file holds, and stretches 32-bit pictures between buffers that the host
 * owns. Both lookups check the path, fetch the file's facts and copy them into whichever outputs
 * are not null. They differ in what the host finds afterwards: only the Lite call writes a
 * duration on failure and clears the blocks before it fills them.
 */
#include "tavrel/media_info.h"

#include "api/exports/boundary.h"
#include "api/exports/info_blocks.h"
#include "api/model/media_info_cache.h"
#include "media/input.h"
#include "media/picture/pixel_ops.h"

using namespace tavrel;

namespace {

// Empty unless the host's numbers describe rows that do not overlap and fit in 31 bits.
template <typename Byte>
BasicPixelView<Byte> HostPixels(Size size, Byte* pixels, int stride) {
  if (!PictureBytes(KernelPixFmt::Bgra, size)) return {};
  const BasicPixelView<Byte> packed{pixels, size};
  // A stride of 0 stands for packed rows. At four bytes a pixel, a width of 100 gives 400, and a
  // given stride of 399 is refused below.
  if (stride == 0) return packed;
  // The product is taken in 64 bits because it can pass the range of an int: 100,000 by 30,000 is
  // 3,000,000,000.
  if (stride < packed.stride || int64_t{stride} * size.height > INT32_MAX) return {};
  return {pixels, size, stride};
}

// What names a file that it may not read fails; what is no media file is only "nothing".
int NothingOrRefusal(const RefusalWatch& refusals) {
  return refusals.Seen() ? Fail(ErrorKind::BadArgument) : 0;
}

}  // namespace

int qvVEGetMediaInfo(const char* path, int64_t* duration, VEAudioInfo* audio, VEVideoInfo* video) {
  return CatchFailures([&] {
    // Made before the lookup, since it is asked afterwards what the lookup met.
    const RefusalWatch refusals;
    const auto info = IsPath(path) ? GetMediaInfoEx(path) : std::nullopt;
    // Nothing has been written at this point, so a failed call leaves the host's values as they
    // were.
    if (!info) return NothingOrRefusal(refusals);
    if (duration) *duration = info->duration_us;
    FillInfoBlocks(*info, audio, video);
    return kOk;
  });
}

int qvVEGetMediaInfoLite(const char* path, int64_t* duration, VEAudioInfo* audio,
                         VEVideoInfo* video) {
  return CatchFailures([&] {
    const RefusalWatch refusals;
    const auto info = IsPath(path) ? GetMediaInfoLite(path) : std::nullopt;
    // Written before the failure return, so the host reads 0 when there is no information.
    if (duration) *duration = info ? info->duration_us : 0;
    if (!info) return NothingOrRefusal(refusals);
    // Has to come before the fill, which would otherwise be wiped. It also clears the reserved
    // bytes that FillInfoBlocks leaves alone.
    if (audio) *audio = {};
    if (video) *video = {};
    FillInfoBlocks(*info, audio, video);
    return kOk;
  });
}

int qvVEStretchRGB32(int in_width, int in_height, const uint8_t* in_pixels, int in_stride,
                     int out_width, int out_height, uint8_t* out_pixels, int out_stride) {
  return CatchFailures([&] {
    return StretchRGB32(HostPixels({in_width, in_height}, in_pixels, in_stride),
                        HostPixels({out_width, out_height}, out_pixels, out_stride));
  });
}
