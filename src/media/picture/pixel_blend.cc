// The pixel operations that lay one picture over another.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "media/picture/pixel_ops.h"
#include "platform/error.h"
#include "platform/log.h"

namespace tavrel {
namespace {

// In target pixels: a place that is no longer than this on either axis draws nothing.
constexpr float kSmallestPlace = 0.1F;

// Beyond this enlargement a source pixel that is only partly in view is not worth its memory.
constexpr int kMaxSurplusPixels = 256;

// Subtracting the offset from the size, once the offset is known not to be negative, avoids the
// overflow that adding offset and length could cause. An empty area counts as outside.
bool LiesInside(PixelArea area, Size size) {
  return !IsEmpty(area.size) && area.x >= 0 && area.y >= 0 &&
         area.size.width <= size.width - area.x && area.size.height <= size.height - area.y;
}

// Calls `blend_row(to, from, pixels)` for each row of the crop that falls on the target.
template <typename BlendRow>
int BlendRows(PixelView target, int64_t x, int64_t y, ConstPixelView source, PixelArea crop,
              BlendRow blend_row) {
  // An empty picture, or a crop that reaches outside the source, draws nothing and still counts as
  // success.
  if (IsEmpty(target) || IsEmpty(source) || !LiesInside(crop, source.size)) return kOk;
  const ConstPixelView from = PartOf(source, crop);
  // The position is 64 bits wide, so adding the crop's size cannot overflow. With x = -3, a crop
  // 10 wide and a target 5 wide, left is 0 and right is 5, and each row reads 5 pixels from column
  // 3 of the crop.
  const int64_t left = std::max<int64_t>(x, 0);
  const int64_t right = std::min<int64_t>(x + crop.size.width, target.size.width);
  const int64_t bottom = std::min<int64_t>(y + crop.size.height, target.size.height);
  for (int64_t row = std::max<int64_t>(y, 0); row < bottom && left < right; ++row) {
    blend_row(target.Row(static_cast<int>(row)) + left * kBytesPerPixel,
              from.Row(static_cast<int>(row - y)) + (left - x) * kBytesPerPixel,
              static_cast<int>(right - left));
  }
  return kOk;
}

// The weight of a source pixel, by its alpha.
using Weights = std::array<int, kOpaque + 1>;

// A table of 256 entries spares the row loops the floating-point work. Transparency below 0 counts
// as 0 and above 100 as 100. At 50, alpha 128 weighs 64; without use_alpha every entry is 127,
// since fractions are dropped.
Weights WeightsOf(const BlendOptions& blend) {
  const double percent = blend.transparency > 0 ? 100 - std::min(blend.transparency, 100.0) : 100;
  Weights weights{};
  for (int alpha = 0; alpha <= kOpaque; ++alpha) {
    weights[alpha] = static_cast<int>(percent * (blend.use_alpha ? alpha : kOpaque) / 100);
  }
  return weights;
}

// `mix(to, from, weight)` gives a colour byte of a pixel that shows in part.
template <typename Mix>
auto WeighedRow(const Weights& weights, Mix mix) {
  // The table is held by reference, so it must outlive the returned function; AlphaBlendRGB32
  // keeps it as a local until BlendRows is done.
  return [&weights, mix](uint8_t* to, const uint8_t* from, int pixels) {
    for (; pixels > 0; --pixels, to += kBytesPerPixel, from += kBytesPerPixel) {
      const int weight = weights[from[kAlphaByte]];
      // A full weight copies the colours instead of mixing them: the shift by 8 in `towards` would
      // turn 255 over 0 into 254. Only the bytes before alpha are copied, which keeps the target's
      // alpha.
      if (weight == kOpaque) {
        std::memcpy(to, from, kAlphaByte);
      } else if (weight > 0) {
        for (int i = 0; i < kAlphaByte; ++i) {
          to[i] = static_cast<uint8_t>(mix(to[i], from[i], weight));
        }
      }
    }
  };
}

// Takes alpha along with the colours, and memmove allows the two rows to overlap.
void CopyRow(uint8_t* to, const uint8_t* from, int pixels) {
  std::memmove(to, from, static_cast<size_t>(pixels) * kBytesPerPixel);
}

void ScreenRow(uint8_t* to, const uint8_t* from, int pixels) {
  for (; pixels > 0; --pixels, to += kBytesPerPixel, from += kBytesPerPixel) {
    for (int i = 0; i < kAlphaByte; ++i) {
      // The inverted colours are multiplied and the product inverted again, so the result is never
      // darker than either: 100 over 100 gives 41000 / 255 = 160. A black source leaves the target
      // as it was, and a white one makes it white.
      to[i] = static_cast<uint8_t>((255 * 255 - (255 - to[i]) * (255 - from[i])) / 255);
    }
  }
}

struct Extent {
  double from = 0;
  double to = 0;
};

// One axis of a scaled overlay, cut down to what lands on the target.
struct ScaledAxis {
  int source_start = 0;  ///< The source pixels that show.
  int source_length = 0;
  int scaled_length = 0;  ///< What they are scaled to.
  int skipped = 0;        ///< The scaled pixels before the first that is drawn.
  int target_start = 0;
  int target_length = 0;
};

// Works out one axis on its own: first the whole target pixels to draw, then the source pixels
// that cover them, then the size to scale those to. Gives nothing when no target pixel would be
// drawn.
std::optional<ScaledAxis> ScaleAxis(Extent place, int target_length, Extent crop,
                                    int source_length) {
  const double scale = (place.to - place.from) / (crop.to - crop.from);
  // Written as a negated test so that NaN fails it too. An empty crop, whose division gives
  // infinity or NaN, and a reversed one, whose scale is negative, are both turned away here.
  if (!(place.to - place.from > kSmallestPlace && scale > 0 && std::isfinite(scale))) return {};
  const auto to_target = [&](double at) { return place.from + (at - crop.from) * scale; };
  const auto to_source = [&](double at) { return crop.from + (at - place.from) / scale; };

  // The part of the place that the crop fills from beyond the source's edge is left undrawn, hence
  // the limits at source pixel 0 here and at source_length below.
  const double start = std::round(std::max({place.from, to_target(0), 0.0}));
  const double end =
      std::round(std::min({place.to, to_target(source_length), 1.0 * target_length}));
  if (end <= start) return {};

  // At its own size the source is moved by whole pixels, and so stays sharp.
  const double slack = scale == 1 ? 0.5 : 0.001;
  // The small slack absorbs rounding errors, so that 2.9999999 starts at pixel 3 and not 2; a
  // slack of 0.5 makes the floor round to nearest. The upper limit leaves at least one source
  // pixel to show.
  const double first = std::clamp(std::floor(std::max(to_source(start), crop.from) + slack), 0.0,
                                  source_length - 1.0);
  const double last = std::clamp(
      scale == 1 ? first + end - start : std::ceil(std::min(to_source(end), crop.to) - slack),
      first + 1, 1.0 * source_length);

  // Source pixels cut by the edge of the drawn range are scaled whole and their surplus is
  // skipped, which keeps the picture in position. A 10-pixel source placed from -15 to 85 on a
  // target 50 wide shows pixels 1 to 6: they scale to 60, of which 5 before and 5 after are not
  // drawn.
  double before = std::max(std::round(start - to_target(first)), 0.0);
  double after = std::max(std::round(to_target(last) - end), 0.0);
  // Without the surplus, the chosen source pixels are fitted to the drawn range alone, which
  // bounds the scaled picture at the cost of a slight shift.
  if (scale == 1 || before + after > kMaxSurplusPixels) before = after = 0;
  return ScaledAxis{.source_start = static_cast<int>(first),
                    .source_length = static_cast<int>(last - first),
                    .scaled_length = static_cast<int>(before + end - start + after),
                    .skipped = static_cast<int>(before),
                    .target_start = static_cast<int>(start),
                    .target_length = static_cast<int>(end - start)};
}

// Scales only the part of the crop that shows, and hands it to `blend(x, y, pixels, area)`.
template <typename Blend>
int StretchAndBlend(PixelView target, const Rect& place, ConstPixelView source, const Rect& crop,
                    Blend blend) {
  if (IsEmpty(target) || IsEmpty(source)) return kOk;
  const auto x = ScaleAxis({place.left, place.right}, target.size.width, {crop.left, crop.right},
                           source.size.width);
  const auto y = ScaleAxis({place.top, place.bottom}, target.size.height, {crop.top, crop.bottom},
                           source.size.height);
  if (!x || !y) return kOk;

  const ConstPixelView shown =
      PartOf(source, {x->source_start, y->source_start, {x->source_length, y->source_length}});
  const Size scaled_size{x->scaled_length, y->scaled_length};
  const PixelArea drawn{x->skipped, y->skipped, {x->target_length, y->target_length}};
  // Nothing needs scaling, so the source's own pixels are blended without allocating a picture.
  if (scaled_size == shown.size) return blend(x->target_start, y->target_start, shown, drawn);

  Picture scaled = AllocPicture(KernelPixFmt::Bgra, scaled_size);
  // A failed allocation gives 0, and only a positive result of the scaling below goes on to the
  // blend.
  if (!scaled) return 0;
  if (const int result = StretchRGB32(shown, scaled.View()); result <= 0) return result;
  return blend(x->target_start, y->target_start, scaled.View(), drawn);
}

void LogPlacement(const char* side, Size size, const Rect& rect) {
  LogDebug("StretchAndOverlayRGB32Ex %s w:%d h:%d cx:%.1f cy:%.1f w_overlay:%.1f h_overlay:%.1f \n",
           side, size.width, size.height, rect.left, rect.top, rect.Width(), rect.Height());
}

}  // namespace

int OverlayRGB32(PixelView target, int x, int y, ConstPixelView source, BlendOptions blend) {
  return AlphaBlendRGB32(target, x, y, source, {.size = source.size}, blend);
}

int AlphaBlendRGB32(PixelView target, int x, int y, ConstPixelView source, PixelArea crop,
                    BlendOptions blend) {
  // With nothing to weigh, whole pixels are copied, and the target takes the source's alpha as
  // well.
  if (!blend.use_alpha && blend.transparency <= 0) {
    return BlendRows(target, x, y, source, crop, CopyRow);
  }
  const Weights weights = WeightsOf(blend);
  if (blend.use_alpha && blend.premultiplied) {
    // The colours already contain their alpha, so they are scaled by the overall opacity alone,
    // while the target gives way by `weight`, which holds both. At full opacity, 100 with alpha
    // 128 over 200 gives (25500 + 25400 + 127) / 255 = 200. The cap catches colours that exceed
    // their alpha.
    const auto over = [opacity = weights[kOpaque]](int to, int from, int weight) {
      return std::min((from * opacity + to * (kOpaque - weight) + kOpaque / 2) / kOpaque, 255);
    };
    return BlendRows(target, x, y, source, crop, WeighedRow(weights, over));
  }
  const auto towards = [](int to, int from, int weight) {
    // The shift divides by 256 and rounds down, for negative differences too: at weight 128, both
    // 255 over 0 and 0 over 255 give 127.
    return to + ((weight * (from - to)) >> 8);
  };
  return BlendRows(target, x, y, source, crop, WeighedRow(weights, towards));
}

// The source's alpha plays no part in this blend.
int ScreenBlendRGB32(PixelView target, int x, int y, ConstPixelView source, PixelArea crop) {
  return BlendRows(target, x, y, source, crop, ScreenRow);
}

int StretchAndOverlayRGB32Ex(PixelView target, const Rect& place, ConstPixelView source,
                             const Rect& crop, BlendOptions blend) {
  LogPlacement("dest", target.size, place);
  LogPlacement("src ", source.size, crop);
  return StretchAndBlend(target, place, source, crop,
                         [&](int x, int y, ConstPixelView pixels, PixelArea area) {
                           return AlphaBlendRGB32(target, x, y, pixels, area, blend);
                         });
}

int StretchAndOverlayRGB32Ex2(PixelView target, const Rect& place, ConstPixelView source,
                              const Rect& crop) {
  return StretchAndBlend(target, place, source, crop,
                         [&](int x, int y, ConstPixelView pixels, PixelArea area) {
                           return ScreenBlendRGB32(target, x, y, pixels, area);
                         });
}

}  // namespace tavrel
