/*
 * Makes random calls on a project with a preview and then destroys it, whatever it is doing. Run
 * mixes playback control, edits and disturbances such as a new window or an export, while Finished
 * makes calls of its own from the finish callback. All draws come from one generator, so a seed
 * repeats the same calls. Nearly all of them must succeed in whatever state the earlier ones left
 * behind.
 */
#include <cstdlib>
#include <random>
#include <thread>

#include "api/preview/live_edits.h"
#include "api/preview/preview_support.h"

namespace tavrel::test {
namespace {

// Never reached: Pick gives 0 to 79, so a run may also destroy its project straight after setting
// it up.
constexpr int kMostSteps = 80;

/// Short, so that the timeline often ends by itself in the middle of a call.
constexpr int64_t kLength = 4 * kFrame;

// Text that does not start with a number makes std::stoi throw.
int Setting(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text ? std::stoi(text) : fallback;
}

/// The seed decides the calls. What the library's threads do between them is left to chance.
class RandomRun {
 public:
  RandomRun(XDisplay& display, int seed) : display_(display), random_(seed), seed_(seed) {
    Ok(qvVESetPreviewPlayFinishCallback(project_, Finished, this));
    Restage();
    ReplaceWindow();
  }

  ~RandomRun() {
    // Half of the time the window goes first, so the project is destroyed while its preview has
    // lost its window.
    if (Pick(2) == 0) display_.DestroyWindow(window_);
    Ok(qvVEVirtualVideoDestory(project_));
    display_.DestroyWindow(window_);
  }

  void Run() {
    for (int steps = Pick(kMostSteps); steps > 0; --steps) {
      // Half of the steps control playback, one in eight disturbs and three in eight edit.
      Pick(2) == 0 ? Control() : Pick(4) == 0 ? Disturb() : Edit();
      if (Pick(3) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(Pick(60)));
    }
    if (Pick(3) == 0) CheckThatItStillPlays();
  }

 private:
  static void Finished(void* user) {
    auto& run = *static_cast<RandomRun*>(user);
    TavrelProject* project = run.project_;
    // Any of these may meet a project that is being destroyed.
    const int choice = (run.seed_ + run.finishes_++) % 4;
    if (choice & 1) qvVEPreviewSeek(project, qvVEGetTotalPlaybackTime(project) / 2);
    if (choice & 2) qvVEPreview(project);
  }

  int Pick(int count) { return static_cast<int>(random_() % count); }
  // Up to five frames in a timeline of four, so about one time in five lies at or past the stage's
  // end.
  int64_t PickTime() { return Pick(kLength + kFrame); }

  void Control() {
    switch (Pick(8)) {
      case 0:
      case 1:
        return Ok(qvVEPreview(project_));
      case 2:
        return Ok(qvVEPreviewPause(project_));
      case 3:
        return Ok(qvVEPreviewConintue(project_));
      case 4:
        return Ok(qvVEPreviewStop(project_));
      case 5:
        return Ok(qvVEPreviewRefresh(project_));
      default:
        return Ok(qvVEPreviewSeek(project_, PickTime()));
    }
  }

  void Edit() {
    const std::vector<LiveEdit>& edits = LiveEdits();
    const LiveEdit& edit = edits[Pick(static_cast<int>(edits.size()))];
    const int result = edit.apply(*stage_);
    // The stage still holds the deleted handle, and a later edit could pick it.
    if (std::string_view(edit.name).starts_with("delete")) Restage();
    EXPECT_EQ(result, 1) << edit.name;
  }

  void Disturb() {
    switch (Pick(8)) {
      case 0:
        return ReplaceWindow();
      case 1: {
        // Drawn in a statement of its own, because C++ leaves the order of arguments open and a
        // seed must give the same size.
        const int width = 1 + Pick(300);
        display_.Resize(window_, width, 1 + Pick(300));
        return;
      }
      case 2:
        project_.Snapshot(Pick(kLength));
        return;
      case 3:
        project_.Export(Pick(2) == 0 ? ".mp4" : ".wav");
        return;
      case 4:
        EXPECT_GE(qvVEClearAudioMedias(project_), 0);
        return;
      default: {
        const std::string path = SoundFixture(Tones({440, 660}, 1));
        // Lasts from one frame to just under six, so it may outlive the stage. Restage leaves
        // tracks alone.
        auto* track = qvVEAddAudioMedia(project_, path.c_str(), 1, 0, 0, 0, kFrame + PickTime());
        return Ok(qvVESetAudioMediaEffect(track, Pick(TAVREL_VOICE_HALL + 1)));
      }
    }
  }

  void Restage() {
    Ok(qvVEClearScenes(project_));
    Ok(qvVEClearCaptions(project_));
    stage_.emplace(project_, NumberedVideo({.sound = "sine=440"}), kLength);
  }

  void ReplaceWindow() {
    if (window_) display_.DestroyWindow(window_);
    window_ = display_.CreateWindow(kWidth, kHeight);
    Ok(qvVESetPreviewWindowsHwnd(project_, window_));
    Ok(qvVEPreviewInit(project_));
  }

  void CheckThatItStillPlays() {
    Ok(qvVEPreviewStop(project_));
    // Read after the stop. Finished may start the preview again by itself, so any higher count
    // will do.
    const int before = finishes_;
    Ok(qvVEPreview(project_));
    EXPECT_TRUE(Eventually([&] { return finishes_ > before; })) << "kind " << LastErrorKind();
  }

  XDisplay& display_;
  std::mt19937 random_;
  const int seed_;
  XDisplay::Window window_ = 0;
  std::atomic<int> finishes_ = 0;
  Project project_;
  std::optional<Stage> stage_;
};

// TAVREL_SEEDS says how many runs there are, and TAVREL_FIRST_SEED which is the first.
TEST(PreviewRandomRun, EndsInADestroyAtAnyMoment) {
  XDisplay display;
  const SoundRecorder recorder;
  const int first = Setting("TAVREL_FIRST_SEED", 1);
  // Stops after the first seed that fails. To repeat it alone, set TAVREL_FIRST_SEED to that seed
  // and TAVREL_SEEDS to 1.
  for (int seed = first; seed < first + Setting("TAVREL_SEEDS", 5) && !HasFailure(); ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomRun(display, seed).Run();
  }
}

}  // namespace
}  // namespace tavrel::test
