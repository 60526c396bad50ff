/*
 * Lays draws over one another in a pooled frame buffer, and puts off clearing it or copying kept
 * pixels into it until that is needed. While blank_ is set the buffer holds leftovers; while kept_
 * is set the picture lies in a shared canvas instead. The two never hold at once, since Show ends
 * blankness. Draw picks the cheapest way to combine new pixels with either state, and target()
 * settles a blank canvas before it is read.
 */
#include "render/compose/canvas.h"

#include <cmath>

namespace tavrel {
namespace {

int ToPixel(float fraction, int extent) {
  const float inside = fraction > 0 ? std::min(fraction, 1.0F) : 0;
  return static_cast<int>(std::lround(inside * static_cast<float>(extent)));
}

}  // namespace

Canvas::Canvas(Painter& painter, Size size, Ground ground, Canvas* below)
    : painter_(&painter),
      target_(painter.targets.TakePooledFbo(size)),
      ground_(ground),
      below_(below),
      opaque_(ground == Ground::Black) {}

void Canvas::Bind() const {
  glBindFramebuffer(GL_FRAMEBUFFER, target_->fbo.name());
  glViewport(0, 0, size().width, size().height);
}

void Canvas::Clear() const {
  glClearColor(0, 0, 0, ground_ == Ground::Black ? 1 : 0);
  glClear(GL_COLOR_BUFFER_BIT);
}

void Canvas::Show(std::shared_ptr<const KeptCanvas> kept) {
  opaque_ = kept->opaque;
  kept_ = std::move(kept);
  blank_ = false;
}

void Canvas::TakeOverKept() {
  if (kept_) CopyFboTarget(kept_->target, *target_);
  kept_.reset();
}

bool Canvas::OverBlackGroundAlone(Coverage coverage) const {
  return coverage.whole && !coverage.opaque && blank_ && ground_ == Ground::Black;
}

void Canvas::Draw(Coverage coverage) {
  // The program has blended with black itself, so neither a clear nor GL blending is needed.
  // opaque_ is already true for a black ground.
  if (coverage.over_black_ground) {
    Bind();
    glDisable(GL_BLEND);
    painter_->quad.DrawQuad();
    blank_ = false;
    return;
  }
  coverage.whole = coverage.whole && !coverage.within;
  // Over cleared transparency a blend would return its source, as colour + 0 * (1 - alpha), so
  // even a translucent draw can simply write.
  const bool replaces = coverage.opaque || (blank_ && ground_ == Ground::Transparent);
  if (replaces && coverage.whole) {
    kept_.reset();
  } else {
    TakeOverKept();
  }
  Bind();
  if (blank_ && !(replaces && coverage.whole)) Clear();
  if (replaces) {
    glDisable(GL_BLEND);
  } else {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  }
  if (const std::optional<PixelArea>& area = coverage.within) {
    glEnable(GL_SCISSOR_TEST);
    // GL counts rows from the bottom: at a height of 100, an area with y 10 and height 30 starts
    // at 100 - 10 - 30 = 60.
    glScissor(area->x, size().height - area->y - area->size.height, area->size.width,
              area->size.height);
  }
  painter_->quad.DrawQuad();
  glDisable(GL_SCISSOR_TEST);
  blank_ = false;
  opaque_ = opaque_ || (coverage.whole && coverage.opaque);
}

void Canvas::Fill(std::array<uint8_t, 4> colour) {
  constexpr float kLevels = 255;
  kept_.reset();
  Bind();
  glClearColor(static_cast<float>(colour[2]) / kLevels, static_cast<float>(colour[1]) / kLevels,
               static_cast<float>(colour[0]) / kLevels, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  blank_ = false;
  opaque_ = true;
}

void Canvas::Redraw(const Rect& region) {
  const auto [width, height] = size();
  const int left = ToPixel(region.left, width);
  const int right = ToPixel(region.right, width);
  const int bottom = height - ToPixel(region.bottom, height);
  const int top = height - ToPixel(region.top, height);
  if (right <= left || top <= bottom) return;

  // A program cannot write the texture that it reads, so the region takes a detour.
  TakeOverKept();
  Canvas scratch(*painter_, size());
  glEnable(GL_SCISSOR_TEST);
  glScissor(left, bottom, right - left, top - bottom);
  // The blank, transparent scratch is neither cleared nor blended here. Outside the scissor it
  // holds leftovers, which the blit does not read.
  scratch.Draw({.whole = true});
  glDisable(GL_SCISSOR_TEST);
  // Only the draw binding moves; scratch.Draw left its own buffer bound for reading.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target_->fbo.name());
  glBlitFramebuffer(left, bottom, right, top, left, bottom, right, top, GL_COLOR_BUFFER_BIT,
                    GL_NEAREST);
}

const FboTarget& Canvas::target() {
  if (kept_) return kept_->target;
  if (std::exchange(blank_, false)) {
    Bind();
    Clear();
  }
  return *target_;
}

}  // namespace tavrel
