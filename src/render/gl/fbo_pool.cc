#include "render/gl/fbo_pool.h"

#include <algorithm>

namespace tavrel {
namespace {

constexpr int kMaxIdleFrames = 2;

FboTarget CreateFboTarget(Size size) {
  FboTarget target{.fbo = GlFramebuffer(GenerateName(glGenFramebuffers))};
  // For B,G,R,A targets the software renderer of Mesa 22 has a short cut that runs simple shaders
  // with red and blue exchanged.
  target.texture.Load(TexelFormat::Rgba, size, nullptr, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, target.fbo.name());
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.texture.name(),
                         0);
  return target;
}

}  // namespace

PooledFbo FboPool::TakePooledFbo(Size size) {
  const auto spare = std::ranges::find_if(targets_, [&](const FboTarget& target) {
    return !target.in_use && target.texture.size() == size;
  });
  FboTarget& target =
      spare != targets_.end() ? *spare : targets_.emplace_back(CreateFboTarget(size));
  target.in_use = true;
  target.idle_frames = 0;
  return PooledFbo(&target);
}

void FboPool::DeleteIdleTargets() {
  for (FboTarget& target : targets_) target.idle_frames += target.in_use ? 0 : 1;
  targets_.remove_if([](const FboTarget& target) { return target.idle_frames > kMaxIdleFrames; });
}

}  // namespace tavrel
