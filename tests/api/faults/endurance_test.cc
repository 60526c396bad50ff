#include <malloc.h>

#include <filesystem>
#include <future>
#include <latch>
#include <semaphore>

#include "api/project_support.h"
#include "support/sound_recorder.h"
#include "support/x_display.h"

// Null unless a sanitizer has taken over the heap.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" __attribute__((weak)) size_t __sanitizer_get_current_allocated_bytes();

namespace tavrel::test {
namespace {

constexpr int kFrames = 25;

/// Holds each export at its first frame until all of them have got that far.
struct Meeting {
  std::latch* everyone = nullptr;
  bool arrived = false;

  void Arrive() {
    if (!std::exchange(arrived, true)) everyone->arrive_and_wait();
  }

  static void AtDraw(int64_t, int, int, int, uint8_t*, void* user) {
    static_cast<Meeting*>(user)->Arrive();
  }
};

std::string VideoOf(int index) {
  return NumberedVideo({.frames = kFrames,
                        .first_number = 100 * index,
                        .sound = "sine=" + std::to_string(400 + 200 * index)});
}

TEST(Endurance, FourProjectsExportAtOnceWhileAFifthFails) {
  constexpr int kCount = 4;
  Project failing;
  const TempDir folder;
  failing.AddScene(VideoOf(0), 0, 5 * kFrame);
  failing.AddScene(WriteFile(folder / "lost.mp4", ReadFile(VideoOf(1))), 5 * kFrame, kSecond);
  failing.SetOutput();
  std::filesystem::remove(folder / "lost.mp4");

  std::latch everyone(kCount + 1);
  std::array<Project, kCount> projects;
  std::array<Meeting, kCount> meetings;
  std::array<std::string, kCount> outputs;
  for (int i = 0; i < kCount; ++i) {
    const Shot shot = projects[i].AddScene(VideoOf(i), 0, kSecond);
    meetings[i].everyone = &everyone;
    Ok(qvVESetMediaUserDraw(shot.clip, Meeting::AtDraw, &meetings[i]));
    // All share this picture through the cache, which the failure empties.
    projects[i].AddCaption(PlainPicture(kWhite), {0, 0, 0.5, 0.3}, 0, kSecond);
    outputs[i] = projects[i].SetOutput();
  }

  std::array<std::future<int>, kCount> results;
  for (int i = 0; i < kCount; ++i) {
    results[i] = std::async(std::launch::async, [&, i] {
      const int result = qvVEEditMedia(projects[i]);
      EXPECT_TRUE(meetings[i].arrived);
      meetings[i].Arrive();
      return result;
    });
  }
  everyone.arrive_and_wait();
  EXPECT_TRUE(FailsWith(qvVEEditMedia(failing), TAVREL_ERROR_MEDIA_NOT_OPENED));

  for (int i = 0; i < kCount; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(results[i].get(), 1);
    std::vector<int> numbers;
    for (const Image& frame : DecodeFrames(outputs[i])) {
      numbers.push_back(ReadNumber(frame));
      EXPECT_EQ(Corners(frame), "WGBY");
    }
    EXPECT_EQ(numbers, Sequence(100 * i, kFrames));
    EXPECT_NEAR(DecodeSound(outputs[i]).Slice(0.1, 0.9).Pitch(), 400 + 200 * i, 5);
  }
}

int64_t CountEntries(const char* folder) {
  return std::distance(std::filesystem::directory_iterator(folder), {});
}

int64_t HeapBytes() {
  const struct mallinfo2 heap = mallinfo2();
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes
                                  ? __sanitizer_get_current_allocated_bytes()
                                  : heap.uordblks + heap.hblkhd);
}

/// A thread that has been joined may be listed a moment longer.
int64_t CountThreads(int64_t expected) {
  for (int tries = 0; tries < 1000 && CountEntries("/proc/self/task") > expected; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return CountEntries("/proc/self/task");
}

/// Every other project is destroyed in the middle of a second preview.
void PreviewAndExport(XDisplay::Window window, int round) {
  constexpr int64_t kLength = 2 * kFrame;
  std::counting_semaphore<> finished(0);
  Project project(32, 18);
  project.AddScene(VideoOf(0), 0, kLength);
  const auto release = [](void* user) { static_cast<decltype(finished)*>(user)->release(); };
  Ok(qvVESetPreviewPlayFinishCallback(project, release, &finished));
  Ok(qvVESetPreviewWindowsHwnd(project, window));
  Ok(qvVEPreviewInit(project));
  Ok(qvVEPreview(project));
  ASSERT_TRUE(finished.try_acquire_for(std::chrono::minutes(1)));
  project.Export();
  if (round % 2 == 1) Ok(qvVEPreview(project));
}

TEST(Endurance, RoundsOfCreatePreviewExportAndDestroyLeaveNothingBehind) {
  // The sanitizers make a round several times dearer, and report any lost byte themselves.
  const int rounds = __sanitizer_get_current_allocated_bytes ? 6 : 100;
  constexpr int kWarmUpRounds = 2;
  // EGL never frees its record of a display connection, which takes up to 2 KB for each preview.
  constexpr int64_t kMostBytesInRound = 4096;
  const SoundRecorder sound;
  XDisplay display(64, 64);
  const XDisplay::Window window = display.CreateWindow(32, 18);
  for (int round = 0; round < kWarmUpRounds; ++round) PreviewAndExport(window, round);
  const int64_t threads = CountEntries("/proc/self/task");
  const int64_t descriptors = CountEntries("/proc/self/fd");
  const int64_t bytes = HeapBytes();

  for (int round = 0; round < rounds && !HasFailure(); ++round) PreviewAndExport(window, round);

  RecordProperty("heap_growth", std::to_string(HeapBytes() - bytes));
  EXPECT_LE(CountThreads(threads), threads);
  EXPECT_EQ(CountEntries("/proc/self/fd"), descriptors);
  EXPECT_LE(HeapBytes() - bytes, rounds * kMostBytesInRound);
}

}  // namespace
}  // namespace tavrel::test
