/*
 * Answers the engine's questions about files, pictures and faces. A picture is loaded in two
 * steps: a request for sizes settles request.size, and a later one fetches the pixels at that
 * size, from the picture cache if it can. In full screen a caption's larger picture takes the
 * place of the usual one. PictureLoading's mutex guards the list of large captions, and the mutex
 * in FaceCache guards the outcome of a face search.
 */
#include "api/run/engine_callbacks.h"

#include <algorithm>

#include "api/model/media_info_cache.h"
#include "media/picture/image_cache.h"
#include "media/picture/picture_io.h"
#include "media/picture/pixel_ops.h"
#include "platform/log.h"
#include "platform/path.h"
#include "render/face/face_tracker.h"

namespace tavrel {
namespace {

// A file that cannot be described gives an empty Size, which QuerySizes and LoadBigPicture test
// for.
Size PictureSizeOf(const std::string& path) {
  const std::optional<MediaInfo> info = GetMediaInfoLite(path);
  return info ? Size{info->video.width, info->video.height} : Size{};
}

/// For what the picture layer does not read: WebP, a one-frame GIF or video.
Picture DecodeAndScale(const std::string& path, Size size) {
  Picture decoded = WebpAnimGetFirstFrame(path);
  if (!decoded) decoded = pngLoad(path);
  if (!decoded || decoded.size == size) return decoded;

  Picture scaled = AllocPicture(KernelPixFmt::BgraPicture, size);
  if (!scaled || StretchRGB32(decoded.View(), scaled.View()) <= 0) return {};
  // The flag describes the pixels, and AllocPicture knows nothing of their source, so it has to be
  // carried over by hand.
  scaled.premultiplied = decoded.premultiplied;
  return scaled;
}

PictureRef LoadScaled(const std::string& path, Size size) {
  Picture picture = GDIPlusScaleImageFromFile(path, size);
  if (!picture) {
    LogKernel("GDIPlusScaleImageFromFile failed");
    picture = DecodeAndScale(path, size);
  }
  if (!picture) return nullptr;
  return std::make_shared<const Picture>(std::move(picture));
}

int QuerySizes(const std::string& path, LoadImageRequest& request) {
  const std::optional<CachedPicture> cached = ImageCacheSearch(path);
  request.source_size = cached ? cached->source_size : PictureSizeOf(path);
  if (IsEmpty(request.source_size)) return Fail(ErrorKind::PictureNotLoaded);
  // A cached picture dictates the size, so that the request for pixels that follows can use it
  // without decoding the file again.
  request.size = cached ? cached->picture->size : LimitPictureSize(request.source_size);
  return kOk;
}

int LoadPixels(const PictureLoading& loading, const std::string& path, LoadImageRequest& request) {
  const std::optional<CachedPicture> cached = ImageCacheSearch(path);
  // A cached picture of another size does not serve: the file is decoded at request.size, and the
  // result goes to this caller alone.
  if (cached && cached->picture->size == request.size) {
    request.picture = cached->picture;
    return kOk;
  }
  request.picture = LoadScaled(path, request.size);
  if (!request.picture) return Fail(ErrorKind::PictureNotLoaded);
  // A search finds only the oldest entry of a path, so a second would be dead weight.
  if (!cached && !loading.export_retry) {
    // The entry records the size of the file, not of the scaled picture, because QuerySizes hands
    // it out as source_size.
    ImageCachePush(path, {PictureSizeOf(path), request.picture});
  }
  return kOk;
}

// The caller holds the loading mutex, which also guards caption.picture. When the cache refuses
// the picture, the caption keeps it, so that the next request does not decode the file again;
// SetBigCaptions drops it with the old list.
PictureRef LoadBigPicture(BigCaption& caption) {
  if (caption.picture) return caption.picture;
  if (const auto cached = ImageCacheSearch(caption.big_path)) return cached->picture;
  const Size size = PictureSizeOf(caption.big_path);
  PictureRef picture = IsEmpty(size) ? nullptr : LoadScaled(caption.big_path, size);
  if (picture && !ImageCachePush(caption.big_path, {size, picture})) caption.picture = picture;
  return picture;
}

Size FaceSearchSize(Size size) {
  constexpr float kStep = 0.9F;
  // Each step takes a tenth off both sides, so 4000 x 3000 becomes 3600 x 2700, until the pixel
  // count is within the limit. The 64-bit product keeps a huge picture from overflowing int.
  while (int64_t{size.width} * size.height > kFullHdPixels) {
    size = {static_cast<int>(static_cast<float>(size.width) * kStep),
            static_cast<int>(static_cast<float>(size.height) * kStep)};
  }
  return size;
}

/// As qvVEDlibFaceBuffGetPoint: 1 found, -1 no face, 0 no tracker yet.
int SearchFace(const std::string& path, Size size, FacePoints& points) {
  const PictureRef picture = LoadScaled(path, size);
  // A picture that cannot be loaded counts as one without a face.
  return picture ? qvVEDlibFaceBuffGetPoint(picture->View(), points) : -1;
}

}  // namespace

void SetBigCaptions(PictureLoading& loading, std::vector<BigCaption> captions) {
  const std::lock_guard lock(loading.mutex);
  loading.big_captions = std::move(captions);
}

std::optional<LoadVideoInfo> callback_load_video_info(const std::string& path) {
  const std::optional<MediaInfo> info =
      IsFileReadable(path) ? GetMediaInfoLite(path) : std::nullopt;
  if (!info) return std::nullopt;
  const Size size{info->video.width, info->video.height};
  return LoadVideoInfo{.duration = info->duration_us,
                       .size = size,
                       .rotate = info->video.rotate,
                       .has_audio = info->audio.channels > 0 && info->audio.sample_rate > 0,
                       .matrix = info->video_matrix};
}

int callback_load_image(PictureLoading& loading, const std::string& path, LoadImageMode mode,
                        LoadImageRequest& request) {
  if (!IsFileReadable(path)) return Fail(ErrorKind::PictureNotLoaded);
  return mode == LoadImageMode::Sizes ? QuerySizes(path, request)
                                      : LoadPixels(loading, path, request);
}

int callback_preview_image(PictureLoading& loading, const std::string& path, LoadImageMode /*mode*/,
                           LoadImageRequest& request) {
  // Read before locking, so that a preview outside full screen never waits for the mutex.
  if (!loading.nFullScreen) return 0;
  const std::lock_guard lock(loading.mutex);
  const auto caption = std::ranges::find_if(
      loading.big_captions, [&](const BigCaption& big) { return PathsMatch(big.path, path); });
  request.picture = caption == loading.big_captions.end() ? nullptr : LoadBigPicture(*caption);
  if (!request.picture) return 0;
  request.source_size = request.size = request.picture->size;
  return kOk;
}

bool callback_dlib_face_data(const ClipSource& source, FaceCache& cache, FacePoints& points) {
  const std::lock_guard lock(cache.mutex);
  // The lock is held through the search, so a second thread that asks for the same picture waits
  // for the result instead of searching too. If the detector is not there, nothing is recorded and
  // a later call tries again; after a search face_ready stays set, even when no face was found.
  if (!cache.face_ready && WaitForFaceDetector()) {
    FacePoints found{};
    const Size reduced = FaceSearchSize(source.size);
    int result = SearchFace(source.path, reduced, found);
    // A small face may be lost in the reduced picture.
    if (result < 0 && reduced != source.size) result = SearchFace(source.path, source.size, found);
    if (result > 0) cache.face_points = found;
    cache.face_ready = true;
  }
  if (cache.face_points) points = *cache.face_points;
  return cache.face_points.has_value();
}

}  // namespace tavrel
