/*
 * Draws one picture layer onto the canvas. DrawPictureLayer turns away what cannot be seen or
 * drawn, then tries two short cuts: a plain fill for a one-pixel colour, and a shrunk copy for a
 * small untouched video. Other layers go through face reshaping, effect passes, zoom and
 * animation, each step handing its result on as a sprite, until Place sets it in the frame.
 * ShrinkAhead runs the same shrink test over a whole frame beforehand. Both read the painter's
 * frame and render sizes, which must be set first.
 */
#include "render/compose/picture_layer.h"

#include <cmath>
#include <optional>

#include "platform/clock.h"
#include "platform/log.h"
#include "render/compose/effects.h"
#include "render/compose/face_reshape.h"
#include "render/compose/sprite.h"

// Effects work on the layer by itself, upright and unrotated. Only their result is placed in the
// frame, so they turn and move with the layer.

namespace tavrel {
namespace {

constexpr int kLastBlendMode = 10;

// A layer that reaches far beyond the frame gets its effects at no more than this times the frame.
constexpr float kMaxOversize = 2;

bool IsDrawable(KernelPixFmt fmt) {
  return fmt == KernelPixFmt::Nv12 || fmt == KernelPixFmt::Bgra || fmt == KernelPixFmt::BgraPicture;
}

Point ExtentOf(const FrameLayer& layer) {
  // A show whose edges are swapped has a negative width or height, but its extent is still
  // positive.
  return {std::abs(layer.show.Width()), std::abs(layer.show.Height())};
}

bool IsVisible(const FrameLayer& layer) {
  const Point extent = ExtentOf(layer);
  // isnormal turns away zero, infinity and NaN alike, so later steps can divide by the extent and
  // round it.
  return std::isnormal(extent.x) && std::isnormal(extent.y) && OpacityOf(layer) > 0;
}

// The size of the canvas on which the layer gets its effects.
Size WorkSize(const Painter& painter, const FrameLayer& layer) {
  const Rect frame = WholeOf(painter.frame_size);
  const Rect render = WholeOf(painter.render_size);
  const Point extent = ExtentOf(layer);
  Point scale{render.Width() / frame.Width(), render.Height() / frame.Height()};
  if (FilterItemListFind(layer.filter, VFT_ID_MASK)) {
    // This replaces the render scale, so a blurred layer of 800x600 works at 133x100 in a preview
    // and in the export alike.
    scale = {1 / kBlurReduction, 1 / kBlurReduction};
  }
  const float limit = kMaxOversize * std::max(render.Width(), render.Height());
  const auto side = [&](float pixels) {
    return static_cast<int>(std::lround(std::clamp(pixels, 1.0F, limit)));
  };
  return {side(extent.x * scale.x), side(extent.y * scale.y)};
}

const TextureEntry& TexturesOf(Painter& painter, const FrameLayer& layer) {
  const UserDraw& host = layer.user_draw;
  if (host.callback && layer.picture->fmt != KernelPixFmt::Nv12) {
    // The host draws into a copy, because the layer's picture is shared and must keep its own
    // pixels.
    const auto copy = std::make_shared<Picture>(CopyPicture(layer.picture->View()));
    if (*copy) {
      // The copy is made from a view of the pixels, so the flag is carried over by hand.
      copy->premultiplied = layer.picture->premultiplied;
      host.callback(painter.frame_pts, copy->size.width, copy->size.height, layer.angle,
                    copy->pixels.get(), host.user);
      // No resource id is passed, since these pixels are no longer those that the id stands for.
      return painter.textures.GetTextureEntry(copy);
    }
    // Without a copy the layer is still drawn, but without the host's part.
    painter.Note(Fail(ErrorKind::OutOfMemory));
  }
  return painter.textures.GetTextureEntry(layer.picture, layer.resourceId);
}

// A video shown smaller than it was decoded, untouched but for its place and its opacity. It is
// drawn from a copy shrunk on the processor to the size it has on the canvas: a software renderer
// would otherwise upload it whole and average it in a costly pass, once for every inset.
std::optional<Shrinking> ShrinkingOf(const Painter& painter, const FrameLayer& layer) {
  if (!layer.picture || !*layer.picture || !IsVisible(layer)) return std::nullopt;
  const Picture& picture = *layer.picture;
  // The short cut leads straight to placement, so whatever needs a further step rules it out: a
  // turn, a filter, an overlay or a host callback.
  if (picture.fmt != KernelPixFmt::Nv12 || layer.angle != 0 || layer.rotation != 0 ||
      !layer.filter.empty() || !layer.points.empty() || layer.overlay || layer.user_draw.callback) {
    return std::nullopt;
  }
  Rect clip = layer.clip;
  // A right or bottom edge of 0 means the edge of the picture.
  if (clip.right == 0) clip.right = static_cast<float>(picture.size.width);
  if (clip.bottom == 0) clip.bottom = static_cast<float>(picture.size.height);
  const PixelArea part{static_cast<int>(clip.left),
                       static_cast<int>(clip.top),
                       {static_cast<int>(clip.Width()), static_cast<int>(clip.Height())}};
  // The part must be the clip exactly. A clip that starts at 10.5 is cut to 10, no longer matches,
  // and is refused. The part must also start on even pixels, because NV12 keeps one chroma sample
  // for each block of two by two, and it must lie within the picture.
  if (Rect{static_cast<float>(part.x), static_cast<float>(part.y),
           static_cast<float>(part.x + part.size.width),
           static_cast<float>(part.y + part.size.height)} != clip ||
      ((part.x | part.y) & 1) != 0 || part.x < 0 || part.y < 0 ||
      part.x + part.size.width > picture.size.width ||
      part.y + part.size.height > picture.size.height) {
    return std::nullopt;
  }
  const Point extent = ExtentOf(layer);
  // The layer's size in rendered pixels: an extent of 480x270 in a 1920x1080 frame rendered at
  // 960x540 gives 240x135.
  const Size size{
      static_cast<int>(std::lround(extent.x * static_cast<float>(painter.render_size.width) /
                                   static_cast<float>(painter.frame_size.width))),
      static_cast<int>(std::lround(extent.y * static_cast<float>(painter.render_size.height) /
                                   static_cast<float>(painter.frame_size.height)))};
  // At least one side must shrink and neither may grow. A part of 640x360 may go to 640x180, but
  // not to 700x100.
  const bool smaller = size.width < part.size.width || size.height < part.size.height;
  if (IsEmpty(size) || !smaller || size.width > part.size.width || size.height > part.size.height) {
    return std::nullopt;
  }
  return Shrinking{layer.picture, part, size};
}

Rect CropOf(const FrameLayer& layer) {
  const Rect whole = WholeOf(layer.picture->size);
  Rect clip = layer.clip;
  if (clip.right == 0) clip.right = whole.right;
  if (clip.bottom == 0) clip.bottom = whole.bottom;
  // The crop is in fractions of the picture, so it holds for a source of any size. A clip from 480
  // to 1440 in a width of 1920 becomes 0.25 to 0.75.
  return Scaled(clip, 1 / whole.Width(), 1 / whole.Height());
}

Sprite SpriteOf(const FrameLayer& layer, const Source& source) {
  Sprite sprite{source, CropOf(layer), layer.angle, layer.flip, AdjustmentsOf(layer.filter)};
  const auto& overlay = layer.overlay;
  // The overlay serves as a mask only if both marks say so; otherwise it is left out of the
  // sprite.
  if (overlay && overlay->picture && overlay->mark1 == FrameOverlay::kMaskMark &&
      overlay->mark2 == FrameOverlay::kMaskMark) {
    sprite.use_gray = GrayUse::Mask;
    sprite.overlay = &*overlay;
  }
  return sprite;
}

bool HasEffectPasses(const FilterItemList& filter) {
  return std::ranges::any_of(filter, [](const FilterItem& item) {
    // These must be the effects that ApplyEffectPasses handles. One missing here would be skipped
    // unless another effect asked for the canvas.
    return item.id == VFT_ID_MASK || item.id == VFT_ID_CHROMA_KEY || item.id == VFT_ID_BEAUTY ||
           item.id == VFT_ID_MOSAIC || item.id == VFT_ID_DELOGO;
  });
}

Rect RegionOf(const FilterItem& item) {
  const auto* region = std::get_if<Rect>(&item.data);
  // An item without a rectangle covers the whole picture.
  return region ? *region : kUnitRect;
}

// The order of the passes is fixed, whatever the order of the filter list. Blur, key and beauty
// are applied once each, but every mosaic and then every logo region gets its turn, and a later
// one works on what the earlier ones left.
void ApplyEffectPasses(Painter& painter, Canvas& picture, const FrameLayer& layer) {
  const FilterItemList& filter = layer.filter;
  const Point extent = ExtentOf(layer);
  if (FilterItemListFind(filter, VFT_ID_MASK)) ApplyBlur(painter, picture, extent);
  if (const auto* key = FindFilterData<ChromaKeyParam>(filter, VFT_ID_CHROMA_KEY)) {
    ApplyChromaKey(painter, picture, extent, *key);
  }
  if (const auto* beauty = FindFilterData<BeautyParam>(filter, VFT_ID_BEAUTY)) {
    ApplyBeauty(painter, picture, extent, *beauty);
  }
  for (const FilterItem& item : filter) {
    if (item.id == VFT_ID_MOSAIC) ApplyMosaic(painter, picture, extent, RegionOf(item));
  }
  for (const FilterItem& item : filter) {
    if (item.id == VFT_ID_DELOGO) ApplyDeLogo(painter, picture, RegionOf(item));
  }
}

// The first zoom whose window holds the time goes from the whole layer to its rectangle and back.
Rect ZoomAt(const FilterItemList& filter, int64_t pts) {
  for (const FilterItem& item : filter) {
    const auto* zoom = std::get_if<ZoomItem>(&item.data);
    // A duration of zero would divide by zero below.
    if (!zoom || zoom->duration <= 0) continue;
    const int64_t elapsed = pts - zoom->scene_start - zoom->start;
    if (elapsed < 0 || elapsed > zoom->duration) continue;

    const double share = static_cast<double>(elapsed) / static_cast<double>(zoom->duration);
    // The depth rises from 0 to 1 at half time and falls back. A quarter of the way in, the share
    // is 0.25 and the depth 0.5, so a target of {0.2, 0.2, 0.6, 0.6} gives {0.1, 0.1, 0.8, 0.8}.
    const auto depth = static_cast<float>(1 - std::abs(2 * share - 1));
    const Rect& to = zoom->rect;
    return {to.left * depth, to.top * depth, std::lerp(1.0F, to.right, depth),
            std::lerp(1.0F, to.bottom, depth)};
  }
  return kUnitRect;
}

// The sprite as the layer's animation shows it; nothing outside the animation's window.
std::optional<Canvas> Animate(Painter& painter, const FrameLayer& layer, const Sprite& sprite) {
  const FilterItem* item = FilterItemListFind(layer.filter, VFT_ID_ANIMATION);
  const auto* path = item ? std::get_if<std::string>(&item->data) : nullptr;
  if (!path) return std::nullopt;
  const double length = item->end - item->start;
  const double elapsed = static_cast<double>(painter.frame_pts) / kSecond - item->start;
  // The window is in rounded seconds, and must not miss the frame that it begins with.
  constexpr double kSlack = 1e-6;
  // The test is written as a negation so that a NaN in the window also ends here. A positive
  // length is needed for the division below.
  if (!(length > 0 && elapsed >= -kSlack && elapsed <= length + kSlack)) return std::nullopt;

  // The sprite is drawn flat first, so the animation works on the layer with its crop, turn and
  // zoom already done.
  Canvas picture = Flatten(painter, sprite, WorkSize(painter, layer));
  // The clock takes progress in percent and the length in seconds: half a second into a window of
  // two seconds is 25.
  ApplyHostShader(painter, picture, HostShaderKind::Animation, *path,
                  {elapsed * 100 / length, length});
  return picture;
}

bool CoversFrame(const Rect& show, Size frame_size) {
  const Rect frame = WholeOf(frame_size);
  return show.left <= frame.left && show.top <= frame.top && show.right >= frame.right &&
         show.bottom >= frame.bottom;
}

// A colour over all of the frame, which a scene's background or a wipe's black bars are: an opaque
// picture of one pixel, unturned and undimmed, whose every sample is that pixel. As B,G,R,A.
std::optional<std::array<uint8_t, 4>> SolidCover(const Painter& painter, const FrameLayer& layer) {
  // The caller must have checked that the layer has a picture with pixels.
  const Picture& picture = *layer.picture;
  const bool rgb = picture.fmt == KernelPixFmt::Bgra || picture.fmt == KernelPixFmt::BgraPicture;
  if (!rgb || picture.size != Size{1, 1} || layer.transparency != 0 || layer.rotation != 0 ||
      layer.overlay || !layer.filter.empty() || !layer.points.empty() || layer.user_draw.callback ||
      !CoversFrame(layer.show, painter.frame_size)) {
    return std::nullopt;
  }
  const uint8_t* pixel = picture.pixels.get();
  // A see-through pixel has to be blended with what is below, which a fill would wipe out.
  if (pixel[3] != UINT8_MAX) return std::nullopt;
  return std::array{pixel[0], pixel[1], pixel[2], pixel[3]};
}

void DrawBlended(Painter& painter, Canvas& canvas, const Sprite& sprite,
                 const SpritePlacement& placement, int mode) {
  // The program reads what lies below and writes to the same canvas, so the canvas is first copied
  // to a backdrop.
  Canvas backdrop(painter, canvas.size());
  DrawComposite(painter, backdrop, canvas);
  // The sprite gets a canvas of the same size, so that both textures match the target pixel for
  // pixel and nearest sampling is exact.
  Canvas placed(painter, canvas.size());
  DrawSprite(painter, placed, sprite, placement);

  ShaderProgram* program = painter.UseEffect(VFT_ID_BLEND, Define("BLEND_MODE", mode));
  // The canvas has not been touched yet, so a missing program leaves the layer out and keeps what
  // is below.
  if (!program) return;
  program->Set("texture1", backdrop.texture(), Sampling::Nearest);
  program->Set("texture2", placed.texture(), Sampling::Nearest);
  program->Set("blendType", static_cast<float>(mode));
  canvas.Draw({.whole = true, .opaque = placed.opaque()});
}

void Place(Painter& painter, Canvas& canvas, const FrameLayer& layer, Sprite sprite) {
  const Rect& show = layer.show;
  const Rect& crop = sprite.crop;
  LogDebug("RenderFrameList show:%.3f %.3f %.3f %.1f texture:%.3f %.3f %.3f %.3f transparency:%d",
           show.top, show.left, show.right, show.bottom, crop.top, crop.left, crop.right,
           crop.bottom, layer.transparency);
  // Opacity is set only at this last step. Set earlier, it would be drawn into the effect canvases
  // and then lost or applied twice.
  sprite.opacity = OpacityOf(layer);
  const SpritePlacement placement{layer.show, layer.rotation, layer.pivot};
  const int* mode = FindFilterData<int>(layer.filter, VFT_ID_BLEND);
  // A missing mode, or one outside 1 to 10, means ordinary drawing.
  if (mode && *mode >= 1 && *mode <= kLastBlendMode) {
    DrawBlended(painter, canvas, sprite, placement, *mode);
  } else {
    DrawSprite(painter, canvas, sprite, placement);
  }
}

}  // namespace

void DrawPictureLayer(Painter& painter, Canvas& canvas, const FrameLayer& layer) {
  // A layer with nothing to show is no failure, so nothing is noted, unlike the unknown format
  // below.
  if (!layer.picture || !*layer.picture || !IsVisible(layer)) return;
  if (!IsDrawable(layer.picture->fmt)) {
    LogError("RenderFrameList cannot draw fmt:%d", static_cast<int>(layer.picture->fmt));
    return painter.Note(Fail(ErrorKind::BadArgument));
  }
  // This comes before any texture is asked for, since a fill needs none.
  if (const std::optional<std::array<uint8_t, 4>> colour = SolidCover(painter, layer)) {
    return canvas.Fill(*colour);
  }

  if (const std::optional<Shrinking> shrinking = ShrinkingOf(painter, layer)) {
    const TextureEntry* shrunk =
        painter.textures.GetShrunkEntry(layer.picture, shrinking->part, shrinking->size);
    if (!shrunk) return painter.Note(Fail(ErrorKind::OutOfMemory));
    Sprite sprite = SpriteOf(layer, SourceOf(*shrunk));
    // The shrunk copy holds just the clipped part, so applying the layer's crop again would cut it
    // twice.
    sprite.crop = kUnitRect;
    return Place(painter, canvas, layer, sprite);
  }

  const Source source = SourceOf(TexturesOf(painter, layer));
  std::optional<Canvas> reshaped = ReshapeFace(painter, layer, source);
  // The reshaped picture keeps the stored layout, so the sprite takes the layer's crop, turn and
  // flip with either source.
  Sprite sprite = SpriteOf(layer, reshaped ? SourceOf(*reshaped) : source);

  // Declared out here because the sprite draws from this canvas until Place is done.
  std::optional<Canvas> filtered;
  if (HasEffectPasses(layer.filter)) {
    filtered = Flatten(painter, sprite, WorkSize(painter, layer));
    ApplyEffectPasses(painter, *filtered, layer);
    // Flatten has already drawn the crop, turn, flip, adjustments and mask. The new sprite starts
    // without them, or they would be applied a second time.
    sprite = {SourceOf(*filtered)};
  }
  // The zoom is set after the sprite may have been replaced, so it is not lost, and it enlarges
  // the effects together with the picture.
  sprite.zoom = ZoomAt(layer.filter, painter.frame_pts);

  std::optional<Canvas> animated = Animate(painter, layer, sprite);
  // An animated canvas already contains the zoom and the rest, so it too is placed as a bare
  // sprite.
  Place(painter, canvas, layer, animated ? Sprite{SourceOf(*animated)} : sprite);
}

// To be of use this must run before the frame's layers are drawn. The list comes from the same
// ShrinkingOf that DrawPictureLayer uses, so the parts and sizes asked for later are the ones
// prepared here.
void ShrinkAhead(Painter& painter, const FrameList& frame) {
  std::vector<Shrinking> wanted;
  for (const FrameLayer& layer : frame.layers) {
    if (std::optional<Shrinking> shrinking = ShrinkingOf(painter, layer)) {
      wanted.push_back(std::move(*shrinking));
    }
  }
  painter.textures.ShrinkAhead(std::move(wanted), painter.crew);
}

}  // namespace tavrel
