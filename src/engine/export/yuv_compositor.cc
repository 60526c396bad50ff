/*
 * Composes a frame in NV12 on the CPU when its layers are simple enough: the bottom YUV picture is
 * copied, and the other layers are laid over it in order. Compose checks every layer before it
 * draws; if one does not fit, it returns kOk with a null picture, and the caller has to draw the
 * frame another way. B,G,R,A layers are turned into YUV planes with alpha, which stay in prepared_
 * from one frame to the next. Nothing locks that state, so one compositor serves one thread at a
 * time.
 */
#include "engine/export/yuv_compositor.h"

#include <libyuv/convert_from.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale_argb.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <ranges>

#include "engine/frame/plain_frame.h"
#include "media/picture/pixel_ops.h"
#include "platform/error.h"

namespace tavrel {
namespace {

// Far below what a renderer could show: a fraction of the frame times its width lands this close to
// the pixel that it names.
constexpr float kPixelSlack = 1e-3F;

bool IsRgb(KernelPixFmt fmt) {
  return fmt == KernelPixFmt::Bgra || fmt == KernelPixFmt::BgraPicture;
}

uint8_t* LumaAt(Picture& picture, int x, int y) {
  return picture.pixels.get() + static_cast<ptrdiff_t>(y) * picture.pitch + x;
}
// Of an NV12 picture, at even x and y.
uint8_t* ChromaAt(Picture& picture, int x, int y) {
  // Chroma has half the rows, but each pair of U and V bytes spans two pixels, so x stays as it
  // is: pixel (6, 4) is at byte 6 of row 2. An odd x would land on a V byte.
  return picture.Chroma() + static_cast<ptrdiff_t>(y / 2) * picture.pitch + x;
}

std::optional<int> WholePixel(float value) {
  const float pixel = std::round(value);
  // With this slack 639.9995 counts as 640, while 639.99 is refused. Rounding comes first because
  // the cast alone would cut 639.9995 down to 639.
  if (std::abs(value - pixel) > kPixelSlack) return std::nullopt;
  return static_cast<int>(pixel);
}

// The rectangle as whole pixels inside `bounds`, with even edges where `even`.
std::optional<PixelArea> AreaOf(const Rect& rect, Size bounds, bool even) {
  const auto left = WholePixel(rect.left);
  const auto top = WholePixel(rect.top);
  const auto right = WholePixel(rect.right);
  const auto bottom = WholePixel(rect.bottom);
  if (!left || !top || !right || !bottom) return std::nullopt;
  if (*left < 0 || *top < 0 || *right > bounds.width || *bottom > bounds.height ||
      *right <= *left || *bottom <= *top) {
    return std::nullopt;
  }
  // The lowest bit of the combined edges is set as soon as one of them is odd: 0, 2, 641, 360 is
  // refused.
  if (even && ((*left | *top | *right | *bottom) & 1) != 0) return std::nullopt;
  return PixelArea{*left, *top, {*right - *left, *bottom - *top}};
}

struct Placement {
  PixelArea crop;   ///< Of the layer's picture.
  PixelArea place;  ///< In the frame.
};

// Where an untouched layer goes. Only a picture shown at its own size or smaller: the renderer then
// averages each pixel's footprint, as a box filter does.
std::optional<Placement> PlacementOf(const FrameLayer& layer, Size frame) {
  // Only a layer that holds a picture can be placed.
  if (!layer.picture) return std::nullopt;
  const Picture& picture = *layer.picture;
  if (!IsPlacedAsItIs(layer) || !(IsRgb(picture.fmt) || picture.fmt == KernelPixFmt::Nv12)) {
    return std::nullopt;
  }
  Rect clip = layer.clip;
  // A right or bottom edge of 0 stands for the picture's own edge, so a clip of all zeros takes
  // the whole picture.
  if (clip.right == 0) clip.right = static_cast<float>(picture.size.width);
  if (clip.bottom == 0) clip.bottom = static_cast<float>(picture.size.height);
  // A crop of NV12 needs even edges because four pixels share a chroma sample; a B,G,R,A crop may
  // start anywhere. The place is even for both, as the frame itself is NV12.
  const auto crop = AreaOf(clip, picture.size, picture.fmt == KernelPixFmt::Nv12);
  const auto place = AreaOf(layer.show, frame, true);
  if (!crop || !place || place->size.width > crop->size.width ||
      place->size.height > crop->size.height) {
    return std::nullopt;
  }
  return Placement{*crop, *place};
}

// Both pictures must have the same size, for only the frame's is read. Whatever is not NV12 is
// read as I420.
void CopyBottom(const Picture& bottom, Picture& frame) {
  const Size size = frame.size;
  if (bottom.fmt == KernelPixFmt::Nv12) {
    libyuv::NV12Copy(bottom.pixels.get(), bottom.pitch, bottom.Chroma(), bottom.pitch,
                     frame.pixels.get(), frame.pitch, frame.Chroma(), frame.pitch, size.width,
                     size.height);
    return;
  }
  const int chroma_pitch = bottom.pitch / 2;
  const uint8_t* u = bottom.Chroma();
  // The V plane follows the U plane, whose rows are rounded up: 540 of them for a height of 1080.
  const uint8_t* v = u + static_cast<ptrdiff_t>(chroma_pitch) * ((size.height + 1) / 2);
  libyuv::I420ToNV12(bottom.pixels.get(), bottom.pitch, u, chroma_pitch, v, chroma_pitch,
                     frame.pixels.get(), frame.pitch, frame.Chroma(), frame.pitch, size.width,
                     size.height);
}

// The weights of red and blue in luma.
struct LumaWeights {
  double red;
  double blue;
};

LumaWeights LumaWeightsOf(YuvMatrix matrix) {
  const ChromaWeights chroma = WeightsOf(matrix);
  // The chroma weights are twice what the luma weight leaves of 1, so a red_v of 1.402 gives 0.299
  // for red.
  return {1 - chroma.red_v / 2, 1 - chroma.blue_u / 2};
}

uint8_t ToByte(double value) {
  return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// Limited-range luma and chroma of premultiplied B,G,R,A pixels, in the layout of Prepared. Each
// chroma sample is the alpha-weighted mean of its four pixels, and its alpha their mean, so that
// blending the sample gives the mean of blending the four.
void ToYuva(ConstPixelView pixels, YuvMatrix matrix, uint8_t* planes) {
  const auto [width, height] = pixels.size;
  // Width and height must be even. The planes follow each other without padding: for 4x2 pixels
  // luma takes bytes 0 to 7, alpha 8 to 15, U and V pairs 16 to 19, and their alpha 20 to 23.
  const size_t area = static_cast<size_t>(width) * height;
  uint8_t* const luma = planes;
  uint8_t* const alpha = luma + area;
  uint8_t* const chroma = alpha + area;
  uint8_t* const chroma_alpha = chroma + area / 2;
  const auto [red_weight, blue_weight] = LumaWeightsOf(matrix);
  const double green_weight = 1 - red_weight - blue_weight;
  constexpr double kLumaScale = 219.0 / 255;
  constexpr double kChromaScale = 224.0 / 255;

  for (int y = 0; y < height; y += 2) {
    for (int x = 0; x < width; x += 2) {
      double sum_alpha = 0;
      double sum_u = 0;  // Premultiplied, from -127.5 * alpha to 127.5 * alpha.
      double sum_v = 0;
      for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
        const uint8_t* pixel = pixels.Row(y + dy) + static_cast<ptrdiff_t>(x + dx) * kBytesPerPixel;
        const double blue = pixel[0];
        const double green = pixel[1];
        const double red = pixel[2];
        const double opacity = pixel[kAlphaByte] / 255.0;
        const double premultiplied_luma =
            red_weight * red + green_weight * green + blue_weight * blue;
        const size_t at = static_cast<size_t>(y + dy) * width + x + dx;
        // Blending multiplies by alpha again, so it is divided out here: white at alpha 128 is
        // stored as 128, and 128 / (128 / 255) gives 255 and a luma of 235. A clear pixel has
        // nothing to divide by and gets black, which its zero alpha hides.
        luma[at] = opacity > 0 ? ToByte(16 + kLumaScale * premultiplied_luma / opacity) : 16;
        alpha[at] = pixel[kAlphaByte];
        sum_alpha += opacity;
        sum_u += (blue - premultiplied_luma) / (2 * (1 - blue_weight));
        sum_v += (red - premultiplied_luma) / (2 * (1 - red_weight));
      }
      const size_t at = static_cast<size_t>(y / 2) * width + x;
      const double mean_alpha = sum_alpha / 4;
      // Dividing by the summed alpha keeps clear pixels from diluting the colour. One opaque blue
      // pixel among three clear ones has a sum_u of 127.5 and a sum_alpha of 1, which gives a U of
      // 240 with an alpha of 64.
      chroma[at] = sum_alpha > 0 ? ToByte(128 + kChromaScale * sum_u / sum_alpha) : 128;
      chroma[at + 1] = sum_alpha > 0 ? ToByte(128 + kChromaScale * sum_v / sum_alpha) : 128;
      // The alpha is stored twice because Blend treats U and V as separate bytes, each with its
      // own alpha.
      chroma_alpha[at] = chroma_alpha[at + 1] = ToByte(mean_alpha * 255);
    }
  }
}

void Blend(const uint8_t* planes, const Placement& placement, Picture& frame) {
  const auto& place = placement.place;
  const auto [width, height] = place.size;
  const size_t area = static_cast<size_t>(width) * height;
  uint8_t* const luma = LumaAt(frame, place.x, place.y);
  uint8_t* const chroma = ChromaAt(frame, place.x, place.y);
  // The frame is both the lower source and the target, so each layer blends over those already
  // laid.
  libyuv::BlendPlane(planes, width, luma, frame.pitch, planes + area, width, luma, frame.pitch,
                     width, height);
  libyuv::BlendPlane(planes + 2 * area, width, chroma, frame.pitch, planes + 2 * area + area / 2,
                     width, chroma, frame.pitch, width, height / 2);
}

}  // namespace

// Finds the layer's planes by resource, clip and size, or makes them. A resourceId of 0 never
// matches, so such a layer is converted anew for each frame. Null makes Compose fail the frame.
const YuvCompositor::Prepared* YuvCompositor::Prepare(const FrameLayer& layer,
                                                      const PixelArea& crop, Size size) {
  const auto kept = std::ranges::find_if(prepared_, [&](const Prepared& prepared) {
    return layer.resourceId != 0 && prepared.key == layer.resourceId &&
           prepared.clip == layer.clip && prepared.size == size;
  });
  if (kept != prepared_.end()) {
    kept->used = true;
    return &*kept;
  }

  const Picture& picture = *layer.picture;
  // These two pictures are declared out here because pixels may point into either until ToYuva has
  // read it.
  Picture premultiplied;
  ConstPixelView pixels = PartOf(picture.View(), crop);
  // Premultiplying comes before scaling, so that the colour of clear pixels does not bleed into
  // the edges when they are averaged. It works on a copy, as the layer's picture is const.
  if (!picture.premultiplied) {
    premultiplied = CopyPicture(pixels);
    if (!premultiplied || PremultiplyRGB32(premultiplied.View()) <= 0) return nullptr;
    pixels = premultiplied.View();
  }
  Picture scaled;
  if (pixels.size != size) {
    scaled = AllocPicture(KernelPixFmt::BgraPicture, size);
    if (!scaled) return nullptr;
    libyuv::ARGBScale(pixels.data, pixels.stride, pixels.size.width, pixels.size.height,
                      scaled.pixels.get(), scaled.pitch, size.width, size.height,
                      libyuv::kFilterBox);
    pixels = scaled.View();
  }

  // The entry is added only after the steps that can return null, so a failure there leaves no
  // entry without planes.
  Prepared& prepared = prepared_.emplace_back();
  prepared = {.key = layer.resourceId, .clip = layer.clip, .size = size, .used = true};
  prepared.planes.resize(3 * static_cast<size_t>(size.width) * size.height);
  ToYuva(pixels, matrix_, prepared.planes.data());
  return &prepared;
}

int YuvCompositor::Compose(const FrameList& frame, PictureRef& composed) {
  composed = nullptr;
  // The bottom layer and at least one above it are needed; front() relies on this too.
  if (frame.layers.size() < 2 || frame.size != size_) return kOk;
  const FrameLayer& bottom = frame.layers.front();
  // A B,G,R,A picture at the bottom would have to be read through for its alpha on every frame.
  if (IsRgb(bottom.fmt) || !IsPlainLayer(bottom, size_) || bottom.picture->matrix != matrix_) {
    return kOk;
  }
  std::vector<Placement> placements;
  for (const FrameLayer& layer : frame.layers | std::views::drop(1)) {
    const std::optional<Placement> placement = PlacementOf(layer, size_);
    // A layer that cannot be placed turns the whole frame down, before a picture is taken from the
    // pool.
    if (!placement) return kOk;
    if (!IsRgb(layer.fmt) && layer.picture->matrix != matrix_) return kOk;
    placements.push_back(*placement);
  }

  const std::shared_ptr<Picture> picture = frames_.Take(KernelPixFmt::Nv12, size_);
  if (!picture) return Fail(ErrorKind::OutOfMemory);
  picture->matrix = matrix_;
  CopyBottom(*bottom.picture, *picture);
  // The marks are cleared only once the frame is accepted, so a frame that was turned down in
  // between does not cost the kept planes.
  for (Prepared& prepared : prepared_) prepared.used = false;
  for (size_t index = 0; index < placements.size(); ++index) {
    // The placements begin with the second layer, hence the offset of one.
    const FrameLayer& layer = frame.layers[index + 1];
    if (!IsRgb(layer.fmt)) {
      ShrinkNV12(*layer.picture, placements[index].crop, *picture, placements[index].place);
      continue;
    }
    const Prepared* prepared = Prepare(layer, placements[index].crop, placements[index].place.size);
    if (!prepared) return Fail(ErrorKind::OutOfMemory);
    Blend(prepared->planes.data(), placements[index], *picture);
  }
  // A picture is kept for as long as each frame shows it.
  std::erase_if(prepared_, [](const Prepared& prepared) { return !prepared.used; });
  // Set last, so that a failure halfway leaves the caller with null and not with a half-composed
  // picture.
  composed = picture;
  return kOk;
}

}  // namespace tavrel
