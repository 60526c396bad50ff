/*
 * Creates frame buffers with a texture each and recycles them from frame to frame. A request takes
 * a free target of exactly the asked size or adds one, and giving up the loan only clears
 * `in_use`. Targets are deleted in the call that ends a frame.
 */
#include "render/gl/fbo_pool.h"

#include <algorithm>

namespace tavrel {
namespace {

constexpr int kMaxIdleFrames = 2;

}  // namespace

FboTarget MakeFboTarget(Size size) {
  FboTarget target{.fbo = GlFramebuffer(GenerateName(glGenFramebuffers))};
  // For B,G,R,A targets the software renderer of Mesa 22 has a short cut that runs simple shaders
  // with red and blue exchanged.
  target.texture.Load(TexelFormat::Rgba, size, nullptr, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, target.fbo.name());
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.texture.name(),
                         0);
  return target;
}

void CopyFboTarget(const FboTarget& from, const FboTarget& to) {
  const auto [width, height] = from.texture.size();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, from.fbo.name());
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to.fbo.name());
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

PooledFbo FboPool::TakePooledFbo(Size size) {
  const auto spare = std::ranges::find_if(targets_, [&](const FboTarget& target) {
    return !target.in_use && target.texture.size() == size;
  });
  // The loan holds a pointer to this list element, which stays put while other targets come and
  // go.
  FboTarget& target = spare != targets_.end() ? *spare : targets_.emplace_back(MakeFboTarget(size));
  target.in_use = true;
  target.idle_frames = 0;
  return PooledFbo(&target);
}

void FboPool::DeleteIdleTargets() {
  // A target used and returned in this frame counts 1 here, so it goes at the end of the second
  // frame without use, at 3. One on loan stays at 0.
  for (FboTarget& target : targets_) target.idle_frames += target.in_use ? 0 : 1;
  targets_.remove_if([](const FboTarget& target) { return target.idle_frames > kMaxIdleFrames; });
}

}  // namespace tavrel
