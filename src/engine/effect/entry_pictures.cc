/*
 * Prepares the pictures that an entry is drawn with, working on copies so that the source's pixels
 * stay as they are. On the CPU path the result of ColoredPicture goes on into ApplyMask, which
 * loads the overlay, scales it and multiplies it into the alpha. The overlay, the scaled mask and
 * a coloured still stay in the entry's cache; a picture with key 0 is coloured anew at each call.
 */
#include "engine/effect/entry_pictures.h"

#include "engine/effect/color_effects.h"
#include "media/picture/picture_io.h"
#include "media/picture/pixel_ops.h"
#include "platform/error.h"
#include "platform/log.h"

namespace tavrel {
namespace {

// A B,G,R,A copy that may be changed; null when memory has run out.
std::shared_ptr<Picture> WorkCopy(EntryCache& cache, const Picture& source) {
  std::shared_ptr<Picture> copy = cache.work_pictures.Take(KernelPixFmt::Bgra, source.size);
  if (!copy || ConvertToBgra(source, copy->View()) <= 0) return nullptr;
  copy->premultiplied = source.premultiplied;
  return copy;
}

PictureRef AskLoader(const LoadImageCallback& loader, const std::string& path) {
  if (!loader) return nullptr;
  // One request serves both calls: the first must report a size that is not empty before the
  // pixels are asked for. Null from either step makes LoadStill read the file itself.
  LoadImageRequest request;
  if (loader(path, LoadImageMode::Sizes, request) <= 0 || IsEmpty(request.size)) {
    LogWarning("pCBLoadImage Load Failed! szPath:%s\n", path.c_str());
    return nullptr;
  }
  return loader(path, LoadImageMode::Pixels, request) > 0 ? request.picture : nullptr;
}

PictureRef LoadStill(const LoadImageCallback& loader, const std::string& path) {
  if (PictureRef loaded = AskLoader(loader, path)) return loaded;
  Picture read = pngLoad(path);
  return read ? std::make_shared<const Picture>(std::move(read)) : nullptr;
}

int ScaleMask(EntryCache& cache, Size size) {
  // Comparing the size is enough, because the overlay is not replaced while the cache holds one.
  if (cache.scaled_mask.size == size) return kOk;
  Picture scaled = AllocPicture(KernelPixFmt::Bgra, size);
  if (!scaled) return Fail(ErrorKind::OutOfMemory);
  if (StretchRGB32(cache.overlay.picture->View(), scaled.View()) <= 0) {
    return Fail(ErrorKind::PictureConversion);
  }
  cache.scaled_mask = std::move(scaled);
  return kOk;
}

void MultiplyAlpha(Picture& picture, ConstPixelView mask) {
  // Premultiplied colours already contain the alpha, so they must shrink along with it. Otherwise
  // only the alpha byte changes.
  const int first_byte = picture.premultiplied ? 0 : kAlphaByte;
  for (int y = 0; y < mask.size.height; ++y) {
    uint8_t* pixel = picture.View().Row(y);
    const uint8_t* mask_pixel = mask.Row(y);
    for (int x = 0; x < mask.size.width; ++x) {
      const int level = GrayLevel(mask_pixel);
      for (int i = first_byte; i < kBytesPerPixel; ++i) {
        pixel[i] = static_cast<uint8_t>(pixel[i] * level / kOpaque);
      }
      pixel += kBytesPerPixel;
      mask_pixel += kBytesPerPixel;
    }
  }
}

}  // namespace

int ColoredPicture(FilterEntry& entry, const SourcePicture& source, KeyedPicture& colored) {
  colored = {source.picture, source.key};
  if (entry.params.color_effects.empty() || !source.picture) return kOk;

  EntryCache& cache = entry.cache;
  const bool is_still = source.key != 0;
  // `colored_source` starts at 0, which is also the key of moving pictures. Without `is_still`
  // they would match an empty cache and get a null picture.
  if (is_still && cache.colored_source == source.key) {
    colored = cache.colored;
    return kOk;
  }

  const std::shared_ptr<Picture> copy = WorkCopy(cache, *source.picture);
  if (!copy) return Fail(ErrorKind::OutOfMemory);
  if (const int result = FilterDoEffectFrame(entry.params.color_effects, copy->View());
      result < 0) {
    return result;
  }
  colored = {copy, is_still ? NewPictureKey() : 0};
  if (is_still) {
    cache.colored = colored;
    cache.colored_source = source.key;
  }
  return kOk;
}

int LoadOverlayPicture(FilterCtx& filter, FilterEntry& entry) {
  const std::string* path = OverlayPath(entry.params);
  if (!path || entry.cache.overlay.picture) return kOk;
  PictureRef picture = LoadStill(filter.pCBLoadImage, *path);
  // Nothing is cached after a failure, so the next call tries to load the file again.
  if (!picture) {
    filter.failed_path = *path;
    return Fail(ErrorKind::PictureNotLoaded);
  }
  entry.cache.overlay = {std::move(picture), NewPictureKey()};
  return kOk;
}

int ApplyMask(FilterCtx& filter, FilterEntry& entry, PictureRef& picture) {
  if (const int result = LoadOverlayPicture(filter, entry); result < 0) return result;
  if (const int result = ScaleMask(entry.cache, picture->size); result < 0) return result;
  // Multiplying into the given picture itself would make a cached still more transparent with
  // every frame.
  const std::shared_ptr<Picture> masked = WorkCopy(entry.cache, *picture);
  if (!masked) return Fail(ErrorKind::OutOfMemory);
  MultiplyAlpha(*masked, entry.cache.scaled_mask.View());
  picture = masked;
  return kOk;
}

}  // namespace tavrel
