#include "render/face/face_tracker.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/error.h"
#include "platform/folders.h"
#include "platform/log.h"
#include "platform/threads.h"
#include "render/face/face_detector.h"

namespace tavrel {
namespace {

constexpr int kNoFace = -1;

// None of these has a destructor, so render threads may still call in while the host exits.
std::atomic<bool> g_loading{false};
std::mutex g_mutexFaceDetector;  // Held for a whole search. Only the log's lock is taken inside it.
FaceDetector* g_pFaceDetector = nullptr;

void SetLoading(bool loading) {
  g_loading = loading;
  g_loading.notify_all();
}

void ThreadLoadFaceDetector(const std::stop_token& stop, const std::string& model_path) {
  NameThisThread("face-loader");
  CatchFailures([&] {
    auto detector = std::make_unique<FaceDetector>(model_path, stop);
    const std::lock_guard lock(g_mutexFaceDetector);
    g_pFaceDetector = detector.release();
    return kOk;
  });
  SetLoading(false);
}

// Owns the loading thread and what it builds, until the host exits or unloads the library.
class FaceLoader {
 public:
  // The model is looked for here: on the thread, that would need the dynamic loader's lock, which a
  // host that unloads the library holds while the destructor waits.
  FaceLoader() {
    const std::string model_path = FindDataFile("face_small.dat");
    SetLoading(true);
    try {
      thread_ = std::jthread(ThreadLoadFaceDetector, model_path);
    } catch (...) {
      SetLoading(false);
      throw;
    }
  }

  ~FaceLoader() {
    thread_.request_stop();
    thread_.join();
    const std::lock_guard lock(g_mutexFaceDetector);
    delete std::exchange(g_pFaceDetector, nullptr);
  }

 private:
  std::jthread thread_;
};

using Search = const std::vector<Face>& (FaceDetector::*)(ConstPixelView);

int GetPoints(Search search, ConstPixelView picture, FacePoints& points) {
  if (!picture.data || IsEmpty(picture.size)) return kNoFace;

  const std::lock_guard lock(g_mutexFaceDetector);
  if (!g_pFaceDetector) {
    LogDebug("qvVEDlibFaceBuffGetPoint g_pFaceDetector null");
    return 0;
  }
  (g_pFaceDetector->*search)(picture);
  const std::optional<FacePoints> found = g_pFaceDetector->FirstFacePoints();
  if (!found) return kNoFace;
  points = *found;
  return kOk;
}

}  // namespace

void StartLoadingFaceDetector() { static const FaceLoader loader; }

bool WaitForFaceDetector() {
  g_loading.wait(true);
  const std::lock_guard lock(g_mutexFaceDetector);
  return g_pFaceDetector != nullptr;
}

int qvVEDlibFaceBuffGetPoint(ConstPixelView bgra, FacePoints& points) {
  return GetPoints(&FaceDetector::DetectBGR, bgra, points);
}

int qvVEDlibFaceBuffRGBAGetPoint(ConstPixelView rgba, FacePoints& points) {
  return GetPoints(&FaceDetector::DetectRGB, rgba, points);
}

}  // namespace tavrel
