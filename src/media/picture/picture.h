#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "media/geometry.h"
#include "media/picture/yuv_matrix.h"

namespace tavrel {

enum class KernelPixFmt {
  None = 0,
  Bgra = 1000,
  Nv21 = 1001,
  Nv12 = 1002,
  Yuv420p = 1003,
  Rgba = 1004,
  BgraPicture = 1005,  ///< The same bytes as Bgra.
  Composite = 1007,    ///< No pixels: all that the renderer has composed so far.
  MainVideo = 1008,    ///< No pixels.
  Group = 1009,        ///< No pixels: a slide group, composed into a buffer of its own.
};

/// Bits of a flip setting. They apply to the picture as shown, after any turn.
enum FlipBits { kFlipHorizontal = 1, kFlipVertical = 2 };

inline constexpr int kBytesPerPixel = 4;
inline constexpr int kAlphaByte = 3;  ///< The colour bytes come before it.
inline constexpr int kOpaque = 255;

/// Pictures with more pixels than this count as large.
inline constexpr int64_t kFullHdPixels = int64_t{1920} * 1080;

/// Rows of 32-bit pixels that somebody else owns.
template <typename Byte>
struct BasicPixelView {
  Byte* data = nullptr;
  Size size;
  int stride = size.width * kBytesPerPixel;

  Byte* Row(int y) const { return data + static_cast<ptrdiff_t>(y) * stride; }
  operator BasicPixelView<const Byte>() const { return {data, size, stride}; }
};
using PixelView = BasicPixelView<uint8_t>;
using ConstPixelView = BasicPixelView<const uint8_t>;

template <typename Byte>
constexpr bool IsEmpty(const BasicPixelView<Byte>& view) {
  return !view.data || IsEmpty(view.size);
}

struct PixelBufferDeleter {
  void operator()(uint8_t* pixels) const;
};
using PixelBuffer = std::unique_ptr<uint8_t[], PixelBufferDeleter>;

/// A picture that owns its pixels. The planes of a YUV picture follow one another; its pitch is its
/// width rounded up to even, and its chroma has (height + 1) / 2 rows.
struct Picture {
  KernelPixFmt fmt = KernelPixFmt::None;
  Size size;
  int pitch = 0;
  bool premultiplied = false;           ///< Whether the colours are already multiplied by alpha.
  YuvMatrix matrix = YuvMatrix::Bt601;  ///< Of a YUV picture.
  PixelBuffer pixels;
  size_t byte_count = 0;

  explicit operator bool() const { return pixels != nullptr; }
  PixelView View() { return {pixels.get(), size, pitch}; }
  ConstPixelView View() const { return {pixels.get(), size, pitch}; }
  uint8_t* Chroma() { return pixels.get() + static_cast<ptrdiff_t>(pitch) * size.height; }
  const uint8_t* Chroma() const {
    return pixels.get() + static_cast<ptrdiff_t>(pitch) * size.height;
  }
};

/// A picture that no longer changes. Threads share it instead of copying it.
using PictureRef = std::shared_ptr<const Picture>;

/// The bytes of a picture; nothing for an empty size, or for a count that overflows 31 bits.
std::optional<size_t> PictureBytes(KernelPixFmt fmt, Size size);

/// A zero-filled picture from ImageCacheMalloc; empty for a bad size or when memory has run out.
Picture AllocPicture(KernelPixFmt fmt, Size size);

/// A packed B,G,R,A copy; empty on failure.
Picture CopyPicture(ConstPixelView source);

/// Recycles the pictures of a stream of frames, so that no frame is allocated or cleared anew.
class PicturePool {
 public:
  /// A picture with stale pixels, or null. It comes back when its last holder, on any thread, lets
  /// go of it; it may outlive the pool.
  std::shared_ptr<Picture> Take(KernelPixFmt fmt, Size size);

  /// Frees the idle pictures.
  void Clear() { shelf_.reset(); }

 private:
  struct Shelf;
  std::shared_ptr<Shelf> shelf_;
};

}  // namespace tavrel
