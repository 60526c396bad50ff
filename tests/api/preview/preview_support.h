#pragma once

#include <atomic>
#include <functional>

#include "api/project_support.h"
#include "support/sound_recorder.h"
#include "support/x_display.h"

namespace tavrel::test {

/// A timeline that no test plays to its end, however slow the machine.
inline constexpr int64_t kEndless = 36'000 * kSecond;

/// Whether the condition comes true within a minute.
bool Eventually(const std::function<bool()>& condition);

/// Lets the library's threads run for a moment, before a check that something has not happened.
void Linger();

/// A project in a window of its own size, on a machine whose sound is recorded.
class PreviewTest : public testing::Test {
 protected:
  PreviewTest();

  /// Gives the project the window and sets the preview up.
  void Attach(XDisplay::Window window);

  /// A numbered video of two seconds that repeats until `end`.
  Shot AddLoop(int64_t end = kEndless);

  /// Pauses a new preview before it has played anything.
  void StartPausedAt(int64_t time);

  // Each of these waits for what it asks.
  testing::AssertionResult Shows(const Image& expected, double tolerance = 1) const;
  testing::AssertionResult ShowsNumber(int number, Region region = {}) const;
  testing::AssertionResult Finishes(int times) const;

  /// Whether the position goes on by a few frames.
  testing::AssertionResult Plays() const;

  /// Whether position and picture come to rest, and stay so.
  testing::AssertionResult StandsStill() const;

  int64_t Position() const { return qvVEGetCurrentPlaybackTime(project_); }

  XDisplay display_;
  SoundRecorder recorder_;
  XDisplay::Window window_ = 0;

  /// Runs in the finish callback, before it is counted.
  std::function<void()> on_finish_ = [] {};
  std::atomic<int> finishes_ = 0;

  Project project_;  // Last, so that its threads end first.
};

}  // namespace tavrel::test
