#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "api/model/clip.h"
#include "engine/host_callbacks.h"

// How the engine and the renderer load pictures and learn about files. These run on their threads,
// so they never touch the project's scenes.

namespace tavrel {

/// A caption picture with a larger rendering for full-screen preview.
struct BigCaption {
  std::string path;
  std::string big_path;
  PictureRef picture;  ///< Held here only when the picture cache has no room for it.
};

struct PictureLoading {
  /// An export failed: nothing more goes into the picture cache.
  std::atomic<bool> export_retry = false;
  std::atomic<bool> nFullScreen = false;

  std::mutex mutex;
  std::vector<BigCaption> big_captions;
};

void SetBigCaptions(PictureLoading& loading, std::vector<BigCaption> captions);

std::optional<LoadVideoInfo> callback_load_video_info(const std::string& path);

int callback_load_image(PictureLoading& loading, const std::string& path, LoadImageMode mode,
                        LoadImageRequest& request);

/// Supplies a caption's large picture in full-screen preview; 0 when there is none to use.
int callback_preview_image(PictureLoading& loading, const std::string& path, LoadImageMode mode,
                           LoadImageRequest& request);

/// The landmarks of a still picture, which is searched only once.
bool callback_dlib_face_data(const ClipSource& source, FaceCache& cache, FacePoints& points);

}  // namespace tavrel
