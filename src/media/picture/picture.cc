/*
 * Sizes, allocates and copies pictures, and recycles them through a pool. PictureBytes and
 * AllocPicture both take the row length from PitchOf, so byte count and pitch agree. Take hands
 * out a pointer tied to a Loan, whose destructor puts the picture back on the shelf. The shelf's
 * mutex guards the idle list but not shelf_ itself, so Take and Clear must not overlap.
 */
#include "media/picture/picture.h"

#include <algorithm>
#include <limits>
#include <list>
#include <mutex>

#include <libyuv/planar_functions.h>

#include "media/picture/image_cache.h"
#include "platform/ffmpeg.h"

namespace tavrel {
namespace {

// Vectorised converters may touch a little more than the last row.
constexpr size_t kPaddingBytes = 64;

bool IsYuv(KernelPixFmt fmt) {
  return fmt == KernelPixFmt::Nv12 || fmt == KernelPixFmt::Nv21 || fmt == KernelPixFmt::Yuv420p;
}

uint64_t PitchOf(KernelPixFmt fmt, uint64_t width) {
  return IsYuv(fmt) ? width + width % 2 : width * kBytesPerPixel;
}

}  // namespace

void PixelBufferDeleter::operator()(uint8_t* pixels) const { av_free(pixels); }

std::optional<size_t> PictureBytes(KernelPixFmt fmt, Size size) {
  if (IsEmpty(size)) return std::nullopt;
  const auto height = static_cast<uint64_t>(size.height);
  // A 5 x 3 Nv12 picture has a pitch of 6 and 3 + 2 rows, so 30 bytes.
  const uint64_t rows = IsYuv(fmt) ? height + (height + 1) / 2 : height;
  const uint64_t bytes = PitchOf(fmt, size.width) * rows;
  if (bytes > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return bytes;
}

Picture AllocPicture(KernelPixFmt fmt, Size size) {
  const auto bytes = PictureBytes(fmt, size);
  if (!bytes) return {};
  // The padding is left out of byte_count.
  PixelBuffer pixels = ImageCacheMalloc(*bytes + kPaddingBytes);
  if (!pixels) return {};
  return {.fmt = fmt,
          .size = size,
          .pitch = static_cast<int>(PitchOf(fmt, size.width)),
          .pixels = std::move(pixels),
          .byte_count = *bytes};
}

Picture CopyPicture(ConstPixelView source) {
  if (!source.data) return {};
  Picture copy = AllocPicture(KernelPixFmt::BgraPicture, source.size);
  if (copy) {
    // The plane's width is given in bytes, so a row 10 pixels wide copies 40; source padding
    // between rows is dropped.
    libyuv::CopyPlane(source.data, source.stride, copy.pixels.get(), copy.pitch, copy.pitch,
                      copy.size.height);
  }
  return copy;
}

// Pictures move between the shelf and their loans as list nodes, so giving one back cannot fail.
struct PicturePool::Shelf {
  struct Loan {
    ~Loan() {
      const std::shared_ptr<Shelf> owner = shelf.lock();
      // With the shelf gone, the picture is freed along with its loan. One without pixels is never
      // shelved.
      if (!owner || picture.empty() || !picture.front()) return;
      const std::lock_guard lock(owner->mutex);
      owner->idle.splice(owner->idle.begin(), picture);
    }

    // Weak, so that outstanding loans do not keep a cleared shelf alive.
    std::weak_ptr<Shelf> shelf;
    std::list<Picture> picture;
  };

  // Without a match the stalest picture goes, so the pool never holds more than were out at once.
  void Lend(KernelPixFmt fmt, Size size, Loan& loan) {
    const std::lock_guard lock(mutex);
    const auto match = std::ranges::find_if(
        idle, [&](const Picture& picture) { return picture.fmt == fmt && picture.size == size; });
    if (match != idle.end()) {
      loan.picture.splice(loan.picture.begin(), idle, match);
    } else if (!idle.empty()) {
      idle.pop_back();
    }
  }

  std::mutex mutex;
  std::list<Picture> idle;  ///< The last one returned comes first.
};

std::shared_ptr<Picture> PicturePool::Take(KernelPixFmt fmt, Size size) {
  if (!shelf_) shelf_ = std::make_shared<Shelf>();
  const auto loan = std::make_shared<Shelf::Loan>();
  loan->shelf = shelf_;
  shelf_->Lend(fmt, size, *loan);
  // Allocates after Lend has released the lock, so returning pictures need not wait.
  if (loan->picture.empty()) loan->picture.push_back(AllocPicture(fmt, size));

  Picture& picture = loan->picture.front();
  if (!picture) return nullptr;
  picture.premultiplied = false;
  picture.matrix = YuvMatrix::Bt601;
  // Shares ownership of the loan but points at its picture, so the last release runs ~Loan.
  return {loan, &picture};
}

}  // namespace tavrel
