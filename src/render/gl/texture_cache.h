#pragma once

#include <list>

#include "render/gl/texture.h"

namespace tavrel {

/// The textures of one picture, with its top row at t = 0 and its alpha premultiplied.
struct TextureEntry {
  Texture pixels;  ///< B,G,R,A, or the luma of an NV12 picture.
  Texture chroma;  ///< Only for NV12.
  YuvMatrix matrix = YuvMatrix::Bt601;
  bool opaque = false;
};

/// Uploads each picture once, however many layers and frames show it, and hands the textures of a
/// video's last frame on to its next.
class TextureCache {
 public:
  /// `picture` is NV12 or B,G,R,A; `key` is its resource id or 0. The entry holds for the frame.
  const TextureEntry& GetTextureEntry(const PictureRef& picture, uint64_t key = 0);

  /// Ends a frame: frees the textures that are no longer drawn.
  void PurgeTextureList();

 private:
  struct Slot {
    bool Fits(const Picture& other) const;

    TextureEntry entry;
    std::weak_ptr<const Picture> picture;
    uint64_t key = 0;
    int idle_frames = 0;  ///< 0 once the current frame has used it.
  };

  Slot& TakeSpareSlot(const Picture& picture);

  std::list<Slot> slots_;
};

}  // namespace tavrel
