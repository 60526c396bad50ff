/*
 * Turns pictures into textures and remembers them in slots, each tied to its source by a weak
 * reference, so the cache keeps no picture alive. A lookup first searches the slots; on a miss it
 * takes a spare slot of the same shape or adds one, uploads into it and fills in whose textures it
 * now holds. NV12 parts can be shrunk on the crew's threads beforehand, while their upload waits
 * for the lookup. Idle counters, raised as a frame ends, decide which slots may be overwritten or
 * freed.
 */
#include "render/gl/texture_cache.h"

#include <libyuv/planar_functions.h>

#include <algorithm>
#include <vector>

namespace tavrel {
namespace {

constexpr int kMaxIdleFrames = 2;

bool IsOpaque(ConstPixelView bgra) {
  for (int y = 0; y < bgra.size.height; ++y) {
    const uint8_t* row = bgra.Row(y);
    // The AND over a row stays 255 only if each alpha is 255, so one test for each row is enough.
    uint8_t alphas = UINT8_MAX;
    for (int x = 1; x <= bgra.size.width; ++x) alphas &= row[x * kBytesPerPixel - 1];
    if (alphas != UINT8_MAX) return false;
  }
  return true;
}

// Filtering straight alpha would pull the colour of invisible pixels into a soft edge.
void LoadPremultiplied(Texture& texture, ConstPixelView straight) {
  const Size size = straight.size;
  std::vector<uint8_t> bytes(static_cast<size_t>(size.width) * size.height * kBytesPerPixel);
  const PixelView premultiplied{bytes.data(), size};
  libyuv::ARGBAttenuate(straight.data, straight.stride, premultiplied.data, premultiplied.stride,
                        size.width, size.height);
  texture.Load(premultiplied);
}

void Upload(const Picture& picture, TextureEntry& entry) {
  if (picture.fmt == KernelPixFmt::Nv12) {
    // Odd sizes round up, so that the last column and row have chroma too: 1919 x 1079 gives 960 x
    // 540.
    const Size chroma_size{(picture.size.width + 1) / 2, (picture.size.height + 1) / 2};
    entry.pixels.Load(TexelFormat::Luma, picture.size, picture.pixels.get(), picture.pitch);
    entry.chroma.Load(TexelFormat::ChromaPair, chroma_size, picture.Chroma(), picture.pitch);
    entry.matrix = picture.matrix;
    entry.opaque = true;
    return;
  }
  entry.opaque = IsOpaque(picture.View());
  // Premultiplying by full alpha changes nothing, so opaque pictures skip the copy.
  if (entry.opaque || picture.premultiplied) {
    entry.pixels.Load(picture.View());
  } else {
    LoadPremultiplied(entry.pixels, picture.View());
  }
}

}  // namespace

bool TextureCache::Slot::Fits(Size size, bool nv12) const {
  return entry.pixels.size() == size && static_cast<bool>(entry.chroma) == nv12;
}

// Compares the living object, not a stored address, so a new picture that reuses the memory of a
// dead one does not match.
bool TextureCache::Slot::Holds(const PictureRef& other, const PixelArea& other_part) const {
  return picture.lock() == other && part == other_part;
}

const TextureEntry& TextureCache::GetTextureEntry(const PictureRef& picture, uint64_t key) {
  for (Slot& slot : slots_) {
    // An empty part stands for the whole picture. A key other than 0 also matches when the same
    // resource comes as another picture object, if size and kind agree.
    if (slot.Holds(picture, {}) || (key != 0 && slot.key == key && IsEmpty(slot.part.size) &&
                                    slot.Fits(picture->size, picture->fmt == KernelPixFmt::Nv12))) {
      slot.idle_frames = 0;
      return slot.entry;
    }
  }
  Slot& slot = TakeSpareSlot(picture->size, picture->fmt == KernelPixFmt::Nv12);
  Upload(*picture, slot.entry);
  slot.part = {};
  return Fill(slot, picture, key);
}

bool TextureCache::IsHeld(const Shrinking& shrinking) const {
  return std::ranges::any_of(slots_, [&](const Slot& slot) {
    return slot.Holds(shrinking.picture, shrinking.part) &&
           slot.entry.pixels.size() == shrinking.size;
  });
}

void TextureCache::ShrinkAhead(std::vector<Shrinking> wanted, WorkCrew& crew) {
  shrunk_ahead_.clear();
  for (Shrinking& shrinking : wanted) {
    // Layers may ask for the same part at the same size; only the first request is planned.
    const bool planned =
        std::ranges::find(shrunk_ahead_, shrinking, &Shrunk::from) != shrunk_ahead_.end();
    if (planned || IsHeld(shrinking)) continue;
    Picture pixels = AllocPicture(KernelPixFmt::Nv12, shrinking.size);
    if (!pixels) continue;  // It is asked for again when it is drawn.
    pixels.matrix = shrinking.picture->matrix;
    shrunk_ahead_.push_back({std::move(shrinking), std::move(pixels)});
  }
  // The list is complete before the crew starts, so no element moves under a worker, and each
  // index writes only its own picture.
  crew.Run(static_cast<int>(shrunk_ahead_.size()), [&](int index) {
    Shrunk& shrunk = shrunk_ahead_[index];
    ShrinkNV12(*shrunk.from.picture, shrunk.from.part, shrunk.pixels, {0, 0, shrunk.from.size});
  });
}

const TextureEntry* TextureCache::GetShrunkEntry(const PictureRef& picture, const PixelArea& part,
                                                 Size size) {
  for (Slot& slot : slots_) {
    if (slot.Holds(picture, part) && slot.entry.pixels.size() == size) {
      slot.idle_frames = 0;
      return &slot.entry;
    }
  }
  const auto ahead = std::ranges::find_if(shrunk_ahead_, [&](const Shrunk& shrunk) {
    return shrunk.from.picture == picture && shrunk.from.part == part && shrunk.from.size == size;
  });
  Picture shrunk;
  if (ahead != shrunk_ahead_.end()) {
    shrunk = std::move(ahead->pixels);
    // Its pixels have been moved out. A later request for the same shrinking finds the slot filled
    // below.
    shrunk_ahead_.erase(ahead);
  } else {
    shrunk = AllocPicture(KernelPixFmt::Nv12, size);
    if (!shrunk) return nullptr;
    shrunk.matrix = picture->matrix;
    ShrinkNV12(*picture, part, shrunk, {0, 0, size});
  }
  Slot& slot = TakeSpareSlot(size, true);
  Upload(shrunk, slot.entry);
  slot.part = part;
  // With key 0 the slot is never found by resource id, and it counts as gone once its picture has
  // expired.
  return &Fill(slot, picture, 0);
}

const TextureEntry& TextureCache::Fill(Slot& slot, const PictureRef& picture, uint64_t key) {
  slot.picture = picture;
  slot.key = key;
  slot.idle_frames = 0;
  return slot.entry;
}

TextureCache::Slot& TextureCache::TakeSpareSlot(Size size, bool nv12) {
  for (Slot& slot : slots_) {
    // What the last frame showed may still come up in this one, unless it no longer exists.
    const bool gone = slot.key == 0 && slot.picture.expired();
    // A slot drawn in the last frame now stands at 1. If its picture is gone, as with a video's
    // previous frame, it can be taken at once; otherwise it must reach 2. Slots at 0 serve the
    // current frame and are never taken.
    if (slot.idle_frames > (gone ? 0 : 1) && slot.Fits(size, nv12)) return slot;
  }
  return slots_.emplace_back();
}

void TextureCache::PurgeTextureList() {
  shrunk_ahead_.clear();
  // Slots used in this frame rise to 1 as well, so one is freed at the end of the second frame
  // that does not use it.
  for (Slot& slot : slots_) ++slot.idle_frames;
  slots_.remove_if([](const Slot& slot) { return slot.idle_frames > kMaxIdleFrames; });
}

}  // namespace tavrel
