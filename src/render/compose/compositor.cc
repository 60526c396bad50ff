#include "render/compose/compositor.h"

#include <span>

#include "platform/clock.h"
#include "platform/log.h"
#include "render/compose/commuting_filter.h"
#include "render/compose/effects.h"
#include "render/compose/groups.h"
#include "render/compose/picture_layer.h"
#include "render/compose/sprite.h"
#include "render/compose/wipe_reach.h"

namespace tavrel {
namespace {

constexpr int kFirstAdjustment = VFT_ID_GRAY;

Canvas CanvasOver(Painter& painter, Canvas& below) {
  return {painter, below.size(), Canvas::Ground::Transparent, &below};
}

// What was drawn with a failure noted must not pass for the whole picture in later frames.
void KeepIfWhole(Painter& painter, Canvas& canvas, CanvasKey key, bool worth_keeping) {
  if (!worth_keeping && !painter.keeps_at_first_sight) return;
  painter.Note(TakeGlErrors());
  if (painter.result != kOk) return;
  canvas.Show(painter.kept_canvases.Keep(std::move(key), canvas.target(), canvas.opaque()));
}

// `composite` is the canvas that the whole tree is drawn on.
void RenderBlendTree(Painter& painter, Canvas& canvas, const BlendFrameNode& node,
                     Canvas& composite) {
  if (node.children.size() != 2) {
    if (node.layer.fmt != KernelPixFmt::Composite) {
      DrawPictureLayer(painter, canvas, node.layer);
    } else if (&canvas != &composite) {
      DrawComposite(painter, canvas, composite);
    }
    return;
  }
  const BlendType type = node.children.back().blendType;
  if (type != BlendType::Mask && type != BlendType::Screen && type != BlendType::Add) {
    return RenderBlendTree(painter, canvas, node.children.back(), composite);
  }
  Canvas left = CanvasOver(painter, composite);
  RenderBlendTree(painter, left, node.children.front(), composite);
  Canvas right(painter, canvas.size());
  RenderBlendTree(painter, right, node.children.back(), composite);
  DrawPair(painter, canvas, left, right, type);
}

void RenderBlendTreeList(Painter& painter, Canvas& canvas,
                         const std::vector<BlendFrameNode>& roots) {
  for (const BlendFrameNode& root : roots) RenderBlendTree(painter, canvas, root, canvas);
}

std::optional<std::string> FilterPathOf(Painter& painter, const FilterItem& item) {
  if (IsListedFilter(item.id)) return painter.programs.ListedFilter(item.id);
  const auto* path = std::get_if<std::string>(&item.data);
  return item.id == VFT_ID_SHADER && path ? std::optional(*path) : std::nullopt;
}

// A filter over a kept canvas that draws the same at every instant is kept in turn.
void ApplyHostFilter(Painter& painter, Canvas& canvas, const std::string& path, EffectClock clock) {
  const HostShader* shader = painter.FindHostShader(HostShaderKind::Filter, path);
  if (!shader || !canvas.kept() || shader->FollowsClock()) {
    return ApplyHostShader(painter, canvas, HostShaderKind::Filter, path, clock);
  }
  CanvasKey key{.size = canvas.size(),
                .black_ground = canvas.ground() == Canvas::Ground::Black,
                .frame_size = painter.frame_size,
                .source = canvas.kept()->id,
                .filter = path,
                .duration = clock.duration};
  bool worth_keeping = false;
  if (auto kept = painter.kept_canvases.Find(key, worth_keeping))
    return canvas.Show(std::move(kept));
  ApplyHostShader(painter, canvas, HostShaderKind::Filter, path, clock);
  KeepIfWhole(painter, canvas, std::move(key), worth_keeping);
}

const FilterItem* WholePictureFilterOf(const FrameLayer& layer) {
  const auto item = std::ranges::find_if(
      layer.filter, [](const FilterItem& candidate) { return candidate.id < kFirstAdjustment; });
  return item != layer.filter.end() ? &*item : nullptr;
}

EffectClock FilterClockOf(const FrameLayer& layer) {
  EffectClock clock{layer.progress};
  const int64_t duration = layer.motion_param.effect_duration;
  if (duration > 0) clock.duration = static_cast<double>(duration) / kSecond;
  return clock;
}

void ApplyWholePictureFilter(Painter& painter, Canvas& canvas, const FrameLayer& layer) {
  const FilterItem* item = WholePictureFilterOf(layer);
  if (!item) return;

  if (item->id == VFT_ID_MOSAIC) {
    const Rect frame = WholeOf(painter.frame_size);
    ApplyMosaic(painter, canvas, {frame.Width(), frame.Height()},
                Scaled(layer.show, 1 / frame.Width(), 1 / frame.Height()));
  } else if (const auto path = FilterPathOf(painter, *item)) {
    ApplyHostFilter(painter, canvas, *path, FilterClockOf(layer));
  }
}

void DrawLayer(Painter& painter, Canvas& canvas, const FrameLayer& layer) {
  if (!layer.blend_trees.empty()) {
    RenderBlendTreeList(painter, canvas, layer.blend_trees);
  } else if (layer.fmt == KernelPixFmt::Composite) {
    ApplyWholePictureFilter(painter, canvas, layer);
  } else {
    DrawPictureLayer(painter, canvas, layer);
  }
}

// Still layers that cover a transparent ground look the same over the black one. A scene that
// came in with a transition was drawn over a transparent ground, and afterwards it lies over black.
std::shared_ptr<const KeptCanvas> KeptOverTransparency(Painter& painter, CanvasKey key) {
  if (!key.black_ground) return nullptr;
  key.black_ground = false;
  return painter.kept_canvases.FindOpaque(key);
}

// Draws the still layers at the start of `layers` onto a blank canvas, or shows them as the frame
// before drew them. Returns how many it has drawn.
size_t DrawStillLayers(Painter& painter, Canvas& canvas,
                       std::span<const FrameLayer* const> layers) {
  const auto end =
      std::ranges::find_if_not(layers, [](const FrameLayer* layer) { return IsStill(*layer); });
  const std::span still(layers.begin(), end);
  if (still.empty()) return 0;

  CanvasKey key{.size = canvas.size(),
                .black_ground = canvas.ground() == Canvas::Ground::Black,
                .frame_size = painter.frame_size};
  for (const FrameLayer* layer : still) key.layers.push_back(*layer);
  bool worth_keeping = false;
  if (auto kept = painter.kept_canvases.Find(key, worth_keeping)) {
    canvas.Show(std::move(kept));
  } else if (auto opaque = KeptOverTransparency(painter, key)) {
    canvas.Show(std::move(opaque));
  } else {
    for (const FrameLayer* layer : still) DrawLayer(painter, canvas, *layer);
    KeepIfWhole(painter, canvas, std::move(key), worth_keeping);
  }
  return still.size();
}

void DrawLayerList(Painter& painter, Canvas& canvas, std::span<const FrameLayer* const> layers) {
  const size_t drawn = canvas.blank() ? DrawStillLayers(painter, canvas, layers) : 0;
  for (const FrameLayer* layer : layers.subspan(drawn)) DrawLayer(painter, canvas, *layer);
}

void RenderToFBOTexture(Painter& painter, Canvas& canvas, const LayerGroup& group) {
  DrawLayerList(painter, canvas, group.members);
}

// A host's filter over the whole frame, which the frame's last group may draw: a transition in its
// own pass, and a wipe or a fade into the two pictures that it blends.
struct TopFilter {
  const FrameLayer* layer = nullptr;
  const std::string* path = nullptr;
  bool commutes = false;  ///< With blends, and draws the same at every instant.
  bool drawn = false;     ///< By the group.
};

// A filter that commutes with blends gives the same over either picture as over their blend, so
// it can be drawn into both. Over kept pictures it is then kept too, and only the blend is drawn.
void FoldFilter(Painter& painter, Canvas& below, Canvas& members, const LayerGroup& group,
                TopFilter& filter) {
  if (!filter.commutes || !below.kept() || !members.kept() || group.moved ||
      group.adjustments != Adjustments{}) {
    return;
  }
  ApplyWholePictureFilter(painter, below, *filter.layer);
  ApplyWholePictureFilter(painter, members, *filter.layer);
  filter.drawn = true;
}

// The group without its shader transition.
void DrawGroupAlone(Painter& painter, Canvas& canvas, const LayerGroup& group,
                    TopFilter* filter = nullptr) {
  if (group.IsPlain()) return RenderToFBOTexture(painter, canvas, group);

  Canvas members = CanvasOver(painter, canvas);
  RenderToFBOTexture(painter, members, group);
  if (filter) FoldFilter(painter, canvas, members, group, *filter);
  Sprite sprite{
      .source = SourceOf(members), .adjustments = group.adjustments, .opacity = group.opacity};
  if (group.wipe) {
    sprite.use_gray = GrayUse::Wipe;
    sprite.overlay = group.wipe;
    sprite.progress = group.wipe_progress;
    // Most of a wipe's frames show the scene in part of the frame alone.
    if (!group.moved) {
      sprite.within = WipeReach(painter, *group.wipe, group.wipe_progress, canvas.size());
      if (sprite.within && IsEmpty(sprite.within->size)) return;
    }
  }
  SpritePlacement placement{WholeOf(painter.frame_size)};
  if (group.moved) placement = {group.moved->show, group.moved->rotation, group.moved->pivot};
  DrawSprite(painter, canvas, sprite, placement);
}

// A filter over a transition that reads only the pixel that it writes is drawn in the transition's
// pass, when the transition is the first thing that the canvas shows.
bool DrawTransitionFiltered(Painter& painter, Canvas& canvas, const std::string& path,
                            const Texture& from, const Texture& to, double progress,
                            TopFilter& filter) {
  if (!canvas.blank() || canvas.ground() != Canvas::Ground::Black ||
      !DrawsAlikeInOnePass(painter, path, *filter.path, canvas.size())) {
    return false;
  }
  HostShader* transition = painter.FindHostShader(HostShaderKind::Transition, path);
  HostShader* over = painter.FindHostShader(HostShaderKind::Filter, *filter.path);
  if (!transition || !over ||
      !transition->UseWithFilter(*over, from, to, {progress}, FilterClockOf(*filter.layer))) {
    return false;
  }
  canvas.Draw({.whole = true, .opaque = true});
  filter.drawn = true;
  return true;
}

void DrawGroup(Painter& painter, Canvas& canvas, const LayerGroup& group,
               TopFilter* filter = nullptr) {
  if (!group.from) return DrawGroupAlone(painter, canvas, group, filter);

  const auto* path = FindFilterData<std::string>(group.transition->filter, VFT_ID_TRANSITION);
  HostShader* shader = painter.FindHostShader(HostShaderKind::Transition, *path);
  const double progress = TransitionProgress(*group.transition);
  if (!shader) {
    // A cut in the middle stands in for it.
    return progress < 50 ? DrawGroup(painter, canvas, *group.from)
                         : DrawGroupAlone(painter, canvas, group);
  }
  Canvas from = CanvasOver(painter, canvas);
  DrawGroup(painter, from, *group.from);
  Canvas to = CanvasOver(painter, canvas);
  DrawGroupAlone(painter, to, group);
  if (filter && DrawTransitionFiltered(painter, canvas, *path, from.texture(), to.texture(),
                                       progress, *filter)) {
    return;
  }
  DrawHostShader(*shader, canvas, from.texture(), to.texture(), {progress});
}

bool InGroup(const std::list<LayerGroup>& groups, const FrameLayer& layer) {
  return std::ranges::find(groups, layer.groupId, &LayerGroup::id) != groups.end();
}

// The frame's top layer, when it is a host's filter over groups alone.
TopFilter FindTopFilter(Painter& painter, const FrameList& frame,
                        const std::list<LayerGroup>& groups, Size size) {
  if (frame.layers.empty()) return {};
  const FrameLayer& top = frame.layers.back();
  const FilterItem* item = top.fmt == KernelPixFmt::Composite ? WholePictureFilterOf(top) : nullptr;
  const auto* path =
      item && item->id == VFT_ID_SHADER ? std::get_if<std::string>(&item->data) : nullptr;
  if (!path || InGroup(groups, top) ||
      !std::ranges::all_of(std::span(frame.layers).first(frame.layers.size() - 1),
                           [&](const FrameLayer& layer) { return InGroup(groups, layer); })) {
    return {};
  }
  const HostShader* shader = painter.programs.GetHostShader(HostShaderKind::Filter, *path);
  if (!shader) return {};
  return {.layer = &top,
          .path = path,
          .commutes = !shader->FollowsClock() && CommutesWithBlends(painter, *path, size)};
}

void DrawLayers(Painter& painter, Canvas& canvas, const FrameList& frame) {
  const std::list<LayerGroup> groups = FindGroups(frame);
  painter.keeps_at_first_sight = std::ranges::any_of(
      groups, [](const LayerGroup& group) { return group.from || !group.IsPlain(); });
  TopFilter filter = FindTopFilter(painter, frame, groups, canvas.size());
  const LayerGroup* last = nullptr;
  for (const LayerGroup& group : groups) {
    if (group.drawn_at && (!last || group.drawn_at > last->drawn_at)) last = &group;
  }
  // Layers of no group are laid straight onto the frame, each run of them as one list.
  std::vector<const FrameLayer*> loose;
  const auto draw_loose = [&] {
    DrawLayerList(painter, canvas, loose);
    loose.clear();
  };
  for (const FrameLayer& layer : frame.layers) {
    if (!InGroup(groups, layer)) {
      if (&layer != filter.layer || !filter.drawn) loose.push_back(&layer);
    } else if (const auto group = std::ranges::find(groups, &layer, &LayerGroup::drawn_at);
               group != groups.end()) {
      draw_loose();
      DrawGroup(painter, canvas, *group, &*group == last && filter.layer ? &filter : nullptr);
    }
  }
  draw_loose();
}

}  // namespace

Canvas RenderFrameList(Painter& painter, const FrameList& frame, Size render_size) {
  const Stopwatch stopwatch;
  painter.frame_pts = frame.pts;
  painter.frame_size = IsEmpty(frame.size) ? render_size : frame.size;
  painter.render_size = render_size;
  painter.result = kOk;

  ShrinkAhead(painter, frame);
  Canvas canvas(painter, render_size, Canvas::Ground::Black);
  DrawLayers(painter, canvas, frame);

  painter.textures.PurgeTextureList();
  painter.targets.DeleteIdleTargets();
  painter.kept_canvases.DeleteIdleCanvases();
  painter.programs.EvictUnusedAnimations();
  painter.Note(TakeGlErrors());
  LogDebug("RenderFrameList Out clock_abs:%ld", stopwatch.ElapsedMs());
  return canvas;
}

}  // namespace tavrel
