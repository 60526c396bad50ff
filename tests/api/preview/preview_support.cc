/*
 * Implements the fixture and the waiting checks that the preview tests are built on. The
 * constructor registers the finish callback and attaches a window, and the checks then poll the
 * position, the finish count or the window's picture until they get what they want or time runs
 * out.
 */
#include "api/preview/preview_support.h"

#include <chrono>
#include <thread>

namespace tavrel::test {

using namespace std::chrono_literals;
using testing::AssertionResult;

bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  // The condition is tried before the clock is read, so it is tested at least once and may itself
  // take long.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

void Linger() { std::this_thread::sleep_for(200ms); }

PreviewTest::PreviewTest() {
  const auto finished = [](void* user) {
    auto* test = static_cast<PreviewTest*>(user);
    // Runs before the count goes up, so a test that sees the new count knows that on_finish_ has
    // returned.
    test->on_finish_();
    ++test->finishes_;
  };
  Ok(qvVESetPreviewPlayFinishCallback(project_, finished, this));
  Attach(display_.CreateWindow(kWidth, kHeight));
}

void PreviewTest::Attach(XDisplay::Window window) {
  // The checks read window_, so it has to change together with the project's window. The window
  // must be set before the preview is set up on it.
  window_ = window;
  Ok(qvVESetPreviewWindowsHwnd(project_, window));
  Ok(qvVEPreviewInit(project_));
}

Shot PreviewTest::AddLoop(int64_t end) {
  const Shot shot = project_.AddScene(NumberedVideo(), 0, end);
  // Frames 0 to 49 go round, so 57 frames in, the number is 7.
  Ok(qvVESetMediaCutTime(shot.clip, 0, 2 * kSecond));
  Ok(qvVESetMediaRepeat(shot.clip, 1));
  return shot;
}

void PreviewTest::StartPausedAt(int64_t time) {
  // A seek leaves a playing preview playing, so it has to be stopped first.
  Ok(qvVEPreviewStop(project_));
  Ok(qvVEPreviewSeek(project_, time));
}

AssertionResult PreviewTest::Shows(const Image& expected, double tolerance) const {
  double difference = 0;
  display_.WaitForPicture(window_, [&](const Image& image) {
    difference = MeanDifference(image, expected);
    return difference <= tolerance;
  });
  return AssertionResult(difference <= tolerance) << "the window differs by " << difference;
}

AssertionResult PreviewTest::ShowsNumber(int number, Region region) const {
  int shown = 0;
  display_.WaitForPicture(window_, [&](const Image& image) {
    shown = ReadNumber(image, region);
    return shown == number;
  });
  return AssertionResult(shown == number) << "the window shows " << shown;
}

AssertionResult PreviewTest::Finishes(int times) const {
  // Waits for at least this many but accepts only the exact count, so one finish too many fails at
  // once. The count runs from the start of the test.
  Eventually([&] { return finishes_ >= times; });
  return AssertionResult(finishes_ == times) << "it has finished " << finishes_ << " times";
}

AssertionResult PreviewTest::Plays() const {
  const int64_t start = Position();
  return AssertionResult(Eventually([&] { return Position() >= start + 4 * kFrame; }))
         << "from " << start << " it got to " << Position();
}

AssertionResult PreviewTest::StandsStill() const {
  const int64_t position = Position();
  const bool at_rest = Eventually([&] {
    const Image before = display_.Screenshot(window_);
    Linger();
    // A position that moves ends the wait early and fails the check below. The picture may still
    // change at first, as a last frame can arrive late.
    return Position() != position || display_.Screenshot(window_).bgra == before.bgra;
  });
  return AssertionResult(at_rest && Position() == position)
         << "from " << position << " it got to " << Position();
}

}  // namespace tavrel::test
