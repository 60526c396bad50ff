#pragma once

#include <list>
#include <vector>

#include "media/picture/pixel_ops.h"
#include "platform/work_crew.h"
#include "render/gl/texture.h"

namespace tavrel {

/// The textures of one picture, with its top row at t = 0 and its alpha premultiplied.
struct TextureEntry {
  Texture pixels;  ///< B,G,R,A, or the luma of an NV12 picture.
  Texture chroma;  ///< Only for NV12.
  YuvMatrix matrix = YuvMatrix::Bt601;
  bool opaque = false;
};

/// A part of an NV12 picture to be shown at a smaller size.
struct Shrinking {
  PictureRef picture;
  PixelArea part;
  Size size;

  bool operator==(const Shrinking&) const = default;
};

/// Uploads each picture once, however many layers and frames show it, and hands the textures of a
/// video's last frame on to its next.
class TextureCache {
 public:
  /// `picture` is NV12 or B,G,R,A; `key` is its resource id or 0. The entry holds for the frame.
  const TextureEntry& GetTextureEntry(const PictureRef& picture, uint64_t key = 0);

  /// The textures of a part of an NV12 picture, shrunk on the processor to `size`, which is no
  /// larger. Each pixel is the mean of the part that it covers, as a footprint-averaging draw would
  /// give; but the upload and the draw cost what the shown size costs. `part` starts on even
  /// pixels. Null when memory runs out.
  const TextureEntry* GetShrunkEntry(const PictureRef& picture, const PixelArea& part, Size size);

  /// Shrinks the pictures that the frame will ask GetShrunkEntry for side by side, on the crew.
  /// What is already held is left alone, and what several layers show is shrunk once; the rest
  /// waits for its upload until the frame ends.
  void ShrinkAhead(std::vector<Shrinking> wanted, WorkCrew& crew);

  /// Ends a frame: frees the textures that are no longer drawn.
  void PurgeTextureList();

 private:
  struct Slot {
    bool Fits(Size size, bool nv12) const;
    bool Holds(const PictureRef& other, const PixelArea& other_part) const;

    TextureEntry entry;
    std::weak_ptr<const Picture> picture;
    uint64_t key = 0;
    PixelArea part;       ///< Of `picture`, when the textures hold it shrunk; else empty.
    int idle_frames = 0;  ///< 0 once the current frame has used it.
  };

  struct Shrunk {
    Shrinking from;
    Picture pixels;
  };

  Slot& TakeSpareSlot(Size size, bool nv12);
  bool IsHeld(const Shrinking& shrinking) const;
  const TextureEntry& Fill(Slot& slot, const PictureRef& picture, uint64_t key);

  std::list<Slot> slots_;
  std::vector<Shrunk> shrunk_ahead_;
};

}  // namespace tavrel
