// The pixel operations that turn and scale.

#include <libyuv/planar_functions.h>
#include <libyuv/rotate.h>
#include <libyuv/rotate_argb.h>
#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>

#include <algorithm>
#include <vector>

#include "media/picture/box_filter.h"
#include "media/picture/pixel_ops.h"
#include "platform/error.h"
#include "platform/log.h"

namespace tavrel {
namespace {

int Normalised(int angle) { return AddAngles(angle, 0); }

// Quarter turns either way pass, from -270 to 270; 0, 45, 360 and 450 do not, and the Rotate
// functions then return kOk without writing the target.
bool IsTurn(int angle) { return angle > -360 && angle < 360 && angle != 0 && angle % 90 == 0; }

// libyuv numbers its modes by their clockwise degrees.
libyuv::RotationMode ModeOf(int angle) {
  return static_cast<libyuv::RotationMode>(Normalised(angle));
}

// The same pixels seen from the last row upward: row 0 of the result is row height - 1 of `view`,
// and the negated stride steps back through memory. The view needs at least one row, which
// StretchRGB32AndRotate checks first.
PixelView UpsideDown(PixelView view) {
  return {view.Row(view.size.height - 1), view.size, -view.stride};
}

int TurnPixels(ConstPixelView source, PixelView target, int angle) {
  // An angle of 0 is allowed here, and makes this the plain copy that StretchRGB32 uses for equal
  // sizes. A quarter turn of 640 x 480 needs a 480 x 640 target.
  if (IsEmpty(source) || IsEmpty(target) || target.size != Turned(source.size, Normalised(angle))) {
    return Fail(ErrorKind::BadArgument);
  }
  const int result = libyuv::ARGBRotate(source.data, source.stride, target.data, target.stride,
                                        source.size.width, source.size.height, ModeOf(angle));
  return result == 0 ? kOk : Fail(ErrorKind::PictureConversion);
}

// libyuv's weights add up to 127/128, which would leave an opaque picture slightly see-through.
void RestoreOpacity(PixelView picture) {
  // With kOpaque at 255 the threshold is 255 * 127 / 128 = 253, so 253 and 254 become 255 whether
  // scaling lowered them or the source held them. Lower alphas stay as scaled.
  constexpr int kScaledOpaque = kOpaque * 127 / 128;
  for (int y = 0; y < picture.size.height; ++y) {
    uint8_t* pixel = picture.Row(y);
    for (int x = 0; x < picture.size.width; ++x, pixel += kBytesPerPixel) {
      if (pixel[kAlphaByte] >= kScaledOpaque) pixel[kAlphaByte] = kOpaque;
    }
  }
}

int Interpolate(ConstPixelView source, PixelView target) {
  const int result = libyuv::ARGBScale(source.data, source.stride, source.size.width,
                                       source.size.height, target.data, target.stride,
                                       target.size.width, target.size.height, libyuv::kFilterBox);
  if (result != 0) return Fail(ErrorKind::PictureConversion);
  RestoreOpacity(target);
  return kOk;
}

// For 32-bit pixels, libyuv's box filter looks at two by two of them only. Below half the size it
// would pass over the rest, so that fine detail aliases, and at some ratios it fails an assertion.
bool CanInterpolate(Size from, Size to) {
  // Both sides must pass: 1000 to 500 does, 1001 to 500 does not. The 64-bit factor keeps the
  // doubling from overflowing an int.
  return from.width <= int64_t{2} * to.width && from.height <= int64_t{2} * to.height;
}

// Taken when at least one side shrinks to less than half. The box mean is applied to the shrinking
// sides first, and growing is left to Interpolate: 1000 x 100 to 200 x 300 passes through 200 x
// 100, from where neither side shrinks any more.
int Reduce(ConstPixelView source, PixelView target) {
  const Size size{std::min(source.size.width, target.size.width),
                  std::min(source.size.height, target.size.height)};
  if (size == target.size) {
    BoxReduce(source, target);
    return kOk;
  }
  // The other side grows.
  Picture reduced = AllocPicture(KernelPixFmt::Bgra, size);
  if (!reduced) return Fail(ErrorKind::OutOfMemory);
  BoxReduce(source, reduced.View());
  return Interpolate(reduced.View(), target);
}

bool FitsTurned(const Picture& source, const Picture& target, int angle) {
  return source && target && target.size == Turned(source.size, Normalised(angle));
}

// Rounds up, so an odd last column or row keeps its chroma sample: 5 x 3 gives 3 x 2.
Size ChromaSize(const Picture& picture) {
  return {(picture.size.width + 1) / 2, (picture.size.height + 1) / 2};
}

// Distance from the first chroma plane to the second in a planar picture, whose chroma rows are
// half a pitch apart: pitch 640 and height 480 give 320 * 240 = 76800.
ptrdiff_t ChromaPlaneBytes(const Picture& picture) {
  return static_cast<ptrdiff_t>(picture.pitch / 2) * ChromaSize(picture).height;
}

uint8_t* LumaAt(Picture& picture, PixelArea area) {
  return picture.pixels.get() + static_cast<ptrdiff_t>(area.y) * picture.pitch + area.x;
}
const uint8_t* LumaAt(const Picture& picture, PixelArea area) {
  return picture.pixels.get() + static_cast<ptrdiff_t>(area.y) * picture.pitch + area.x;
}
// A chroma row serves two luma rows, so y is halved; x is not, as each pair of chroma bytes spans
// two luma columns. `area.x` has to be even to land on the first byte of a pair.
uint8_t* ChromaAt(Picture& picture, PixelArea area) {
  return picture.Chroma() + static_cast<ptrdiff_t>(area.y / 2) * picture.pitch + area.x;
}
const uint8_t* ChromaAt(const Picture& picture, PixelArea area) {
  return picture.Chroma() + static_cast<ptrdiff_t>(area.y / 2) * picture.pitch + area.x;
}

Size ChromaSize(Size size) { return {(size.width + 1) / 2, (size.height + 1) / 2}; }

// libyuv's box filter sums whole source pixels, one or two to a target pixel where it shrinks by
// less than half, which brings the finest detail out at full contrast. It is exact for whole ratios
// and close for large ones; the rest get the exact mean of each footprint.
bool BoxesAreWhole(Size from, Size to) {
  // 1920 to 960 divides evenly and 1000 to 300 shrinks more than twofold, so both pass; 1000 to
  // 600 does neither.
  const auto close = [](int large, int small) { return large % small == 0 || large >= 2 * small; };
  return close(from.width, to.width) && close(from.height, to.height);
}

}  // namespace

int RotateRGB32(ConstPixelView source, PixelView target, int angle) {
  return IsTurn(angle) ? TurnPixels(source, target, angle) : kOk;
}

int RotateYUV420P(const Picture& source, Picture& target, int angle) {
  if (!IsTurn(angle)) return kOk;
  if (!FitsTurned(source, target, angle)) return Fail(ErrorKind::BadArgument);
  const int result = libyuv::I420Rotate(
      source.pixels.get(), source.pitch, source.Chroma(), source.pitch / 2,
      source.Chroma() + ChromaPlaneBytes(source), source.pitch / 2, target.pixels.get(),
      target.pitch, target.Chroma(), target.pitch / 2, target.Chroma() + ChromaPlaneBytes(target),
      target.pitch / 2, source.size.width, source.size.height, ModeOf(angle));
  return result == 0 ? kOk : Fail(ErrorKind::PictureConversion);
}

int RotateNV12(const Picture& source, Picture& target, int angle) {
  if (!IsTurn(angle)) return kOk;
  if (!FitsTurned(source, target, angle)) return Fail(ErrorKind::BadArgument);

  // libyuv turns interleaved chroma only into separate planes.
  const Size chroma = ChromaSize(target);
  // The temporary planes hold chroma that is already turned, hence the target's size, with no
  // padding between rows. Luma goes straight into the target in the same call.
  const ptrdiff_t plane_bytes = static_cast<ptrdiff_t>(chroma.width) * chroma.height;
  const auto planes = std::make_unique_for_overwrite<uint8_t[]>(2 * plane_bytes);
  uint8_t* const u = planes.get();
  uint8_t* const v = u + plane_bytes;
  if (libyuv::NV12ToI420Rotate(source.pixels.get(), source.pitch, source.Chroma(), source.pitch,
                               target.pixels.get(), target.pitch, u, chroma.width, v, chroma.width,
                               source.size.width, source.size.height, ModeOf(angle)) != 0) {
    return Fail(ErrorKind::PictureConversion);
  }
  libyuv::MergeUVPlane(u, chroma.width, v, chroma.width, target.Chroma(), target.pitch,
                       chroma.width, chroma.height);
  return kOk;
}

int StretchRGB32(ConstPixelView source, PixelView target) {
  LogDebug("StretchRGB32 iInWidth:%d iInHeight:%d lpInBuffer:%p \r\n", source.size.width,
           source.size.height, static_cast<const void*>(source.data));
  LogDebug("StretchRGB32 iOutWidth:%d iOutHeight:%d lpOutBuffer:%p \r\n", target.size.width,
           target.size.height, static_cast<void*>(target.data));
  if (IsEmpty(source) || IsEmpty(target)) return Fail(ErrorKind::BadArgument);
  if (source.size == target.size) {
    LogDebug("StretchRGB32 same size\r\n");
    return TurnPixels(source, target, 0);
  }
  return CanInterpolate(source.size, target.size) ? Interpolate(source, target)
                                                  : Reduce(source, target);
}

int StretchRGB32AndRotate(ConstPixelView source, int angle, int flip, PixelView target) {
  if (IsEmpty(source) || IsEmpty(target)) return Fail(ErrorKind::BadArgument);

  // A mirror image is a half turn upside down, and writing the rows upward costs nothing.
  const bool mirrored = flip & kFlipHorizontal;
  // Flips apply after the turn, in the target's axes. A horizontal flip with angle 90 becomes a
  // turn of 270 written upside down; both flips together become just the added half turn, as the
  // next line then leaves the target upright. An angle that is no quarter turn counts as 0.
  const int turn = Normalised((IsTurn(angle) ? angle : 0) + (mirrored ? 180 : 0));
  if (mirrored != static_cast<bool>(flip & kFlipVertical)) target = UpsideDown(target);
  if (turn == 0) return StretchRGB32(source, target);

  // The size that the source must have so that turning it fills the target. Scaling comes first,
  // and is skipped along with its temporary picture when the source already has that size.
  const Size unturned = Turned(target.size, turn);
  if (unturned == source.size) return RotateRGB32(source, target, turn);
  Picture scaled = AllocPicture(KernelPixFmt::Bgra, unturned);
  if (!scaled) return Fail(ErrorKind::OutOfMemory);
  // The test relies on kOk being above zero; otherwise the scaled picture would never be turned.
  if (const int result = StretchRGB32(source, scaled.View()); result <= 0) return result;
  return RotateRGB32(scaled.View(), target, turn);
}

void ShrinkNV12(const Picture& source, const PixelArea& from, Picture& target,
                const PixelArea& to) {
  const Size large = ChromaSize(from.size);
  const Size small = ChromaSize(to.size);
  // Luma sizes alone decide, so that luma and chroma go through the same kind of filter.
  if (!BoxesAreWhole(from.size, to.size)) {
    BoxReducePlane({LumaAt(source, from), from.size, source.pitch},
                   {LumaAt(target, to), to.size, target.pitch}, 1);
    BoxReducePlane({ChromaAt(source, from), large, source.pitch},
                   {ChromaAt(target, to), small, target.pitch}, 2);
    return;
  }
  libyuv::ScalePlane(LumaAt(source, from), source.pitch, from.size.width, from.size.height,
                     LumaAt(target, to), target.pitch, to.size.width, to.size.height,
                     libyuv::kFilterBox);
  // Its NV12 scaler filters chroma bilinearly at best, so the two planes are parted for it.
  const auto large_bytes = static_cast<ptrdiff_t>(large.width) * large.height;
  const auto small_bytes = static_cast<ptrdiff_t>(small.width) * small.height;
  // One buffer holds four packed planes: large U, large V, small U, small V. From 1920 x 1080 to
  // 480 x 270 that is 2 * (960 * 540 + 240 * 135) = 1101600 bytes.
  std::vector<uint8_t> planes(2 * (large_bytes + small_bytes));
  uint8_t* const large_u = planes.data();
  uint8_t* const large_v = large_u + large_bytes;
  uint8_t* const small_u = large_v + large_bytes;
  uint8_t* const small_v = small_u + small_bytes;
  libyuv::SplitUVPlane(ChromaAt(source, from), source.pitch, large_u, large.width, large_v,
                       large.width, large.width, large.height);
  for (const auto& [plane, shrunk] : {std::pair{large_u, small_u}, std::pair{large_v, small_v}}) {
    libyuv::ScalePlane(plane, large.width, large.width, large.height, shrunk, small.width,
                       small.width, small.height, libyuv::kFilterBox);
  }
  libyuv::MergeUVPlane(small_u, small.width, small_v, small.width, ChromaAt(target, to),
                       target.pitch, small.width, small.height);
}

}  // namespace tavrel
