// Watches a preview from outside. Each frame of the videos carries its number on the timeline, plus
// one, as a row of black and white blocks along its top, which is read back from the X server. The
// blocks are kBlockSide pixels wide in the window, whatever the frame's size.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <set>
#include <thread>
#include <vector>

#include "host.h"

namespace tavrel::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kBlocks = 10;
constexpr int kBlockSide = 32;
constexpr int64_t kCaptionStart = 2 * kSecond;  // It has to appear while the preview plays.
constexpr int kSeeks = 21;
constexpr int kSeekStride = 137;  // In frames; it wraps round, so seeks go both ways.
constexpr auto kLookInterval = 2ms;
constexpr auto kPatience = 60s;

class WatchedWindow {
 public:
  WatchedWindow()
      : display_(Check(XOpenDisplay(nullptr))),
        id_(XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, kWidth, kHeight, 0, 0,
                                0)) {
    XMapWindow(display_, id_);
    XSetInputFocus(display_, id_, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  ~WatchedWindow() { XCloseDisplay(display_); }

  Window id() const { return id_; }

  /// Hands `done` the number of the frame on screen, -1 for none, until it returns true.
  void WatchUntil(auto done) const {
    const auto limit = Clock::now() + kPatience;
    while (!done(FrameOnScreen())) {
      Require(Clock::now() < limit);
      std::this_thread::sleep_for(kLookInterval);
    }
  }

 private:
  // One row of pixels, which cannot be half of one frame and half of the next.
  int FrameOnScreen() const {
    constexpr unsigned long kBrightGreen = 0x8000;
    XImage* row = Check(
        XGetImage(display_, id_, 0, kBlockSide / 2, kBlocks * kBlockSide, 1, AllPlanes, ZPixmap));
    int number = 0;
    for (int bit = 0; bit < kBlocks; ++bit) {
      if (XGetPixel(row, bit * kBlockSide + kBlockSide / 2, 0) & kBrightGreen) number |= 1 << bit;
    }
    XDestroyImage(row);
    return number - 1;
  }

  Display* display_;
  Window id_;
};

double PercentShown(TavrelProject* project, const WatchedWindow& window, int frames) {
  static std::atomic<bool> finished = false;
  Check(qvVESetPreviewPlayFinishCallback(
      project, [](void*) { finished = true; }, nullptr));
  Check(qvVEPreview(project));

  std::set<int> shown;
  auto first_shown = Clock::now();
  window.WatchUntil([&](int frame) {
    if (shown.empty()) first_shown = Clock::now();
    if (frame >= 0 && frame < frames) shown.insert(frame);
    return finished.load();
  });
  // A preview that showed every frame by playing slowly would not deserve its figure.
  const double due = std::chrono::duration<double>(Clock::now() - first_shown).count() * kFps;
  return 100 * static_cast<double>(shown.size()) / std::max<double>(frames, due);
}

double MedianSeekMs(TavrelProject* project, const WatchedWindow& window, int frames) {
  Check(qvVEPreview(project));
  window.WatchUntil([](int frame) { return frame > 0 && frame < kFps; });
  Check(qvVEPreviewPause(project));

  std::vector<double> times;
  for (int seek = 1; seek <= kSeeks; ++seek) {
    std::this_thread::sleep_for(100ms);
    const int target = seek * kSeekStride % frames;
    const auto start = Clock::now();
    Check(qvVEPreviewSeek(project, target * kSecond / kFps + 1));
    window.WatchUntil([&](int frame) { return frame == target; });
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::ranges::sort(times);
  return times[kSeeks / 2];
}

void Watch(TavrelProject* project, const WatchedWindow& window, int64_t end) {
  Check(qvVESetPreviewWindowsHwnd(project, window.id()));
  Check(qvVEPreviewInit(project));
  const auto frames = static_cast<int>(end * kFps / kSecond);
  const double percent = PercentShown(project, window, frames);
  std::printf("%.1f %.0f\n", percent, MedianSeekMs(project, window, frames));
  Check(qvVEVirtualVideoDestory(project));
}

}  // namespace

void Preview(const char* first, const char* second, const char* wipe, const char* caption) {
  const WatchedWindow window;
  TavrelProject* project = NewProject(first);
  const int64_t second_start = DurationOf(first) - kSecond;
  const int64_t end = second_start + DurationOf(second);
  TavrelScene* scene = AddVideo(project, first, 0);
  AddVideo(project, second, second_start);
  Check(qvVESetSceneTransitionWithGrayImage(project, scene, wipe, kSecond));
  AddCaption(project, caption, kCaptionStart, end);
  Watch(project, window, end);
}

void PreviewLayers(const char* video, const char* inset, int count, int64_t step) {
  // Side by side along the right and the bottom, clear of the frame's number.
  constexpr float kSide = 0.25F;
  const WatchedWindow window;
  TavrelProject* project = NewProject(video);
  const int64_t end = DurationOf(video);
  AddVideo(project, video, 0);
  for (int index = 0; index < count; ++index) {
    TavrelScene* scene = Check(qvVECreatePIPScene(0, end));
    Check(qvVEAddScene(project, scene));
    TavrelClip* clip = Check(qvVESceneAddMedia(scene, inset));
    // Insets at different times of one file cannot share its decoder.
    if (step > 0) Check(qvVESetMediaCutTime(clip, index * step, index * step + end));
    const float left = 1 - kSide * static_cast<float>(index % 4 + 1);
    const float top = 1 - kSide * static_cast<float>(index / 4 + 1);
    Check(qvVESetMediaShowRect(clip, left, top, left + kSide, top + kSide));
    Check(qvVESetMediaMute(clip));
  }
  Watch(project, window, end);
}

}  // namespace tavrel::bench
