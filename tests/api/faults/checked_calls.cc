/*
 * Runs calls that produce pictures, files or numbers and holds a success against what arrived.
 * Buffers are filled beforehand with a value the call is unlikely to produce, so what still holds
 * it counts as unwritten; files are compared by time stamp and then judged by their content. Long
 * jobs run on a second thread and are stopped from the first. Failure is allowed, though a
 * buffer's margins are checked even then.
 */
#include "api/faults/checked_calls.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>

#include "api/faults/seeded_run.h"
#include "support/playing.h"

namespace tavrel::test {
namespace {

using namespace std::chrono_literals;
using testing::AllOf;
using testing::Each;
using testing::Ge;
using testing::Le;

/// Lies between margins, because the sanitizers do not see what the codec libraries write.
template <typename Value>
class Buffer {
 public:
  // An unusable count leaves the vector empty, and data() then gives null. A count of 100 makes 64
  // + 100 + 64 = 228 values, of which the call is given those from index 64 on.
  Buffer(int64_t count, Value blank) : blank_(blank) {
    if (count >= 0 && count <= kMostValues) values_.assign(count + 2 * kMargin, blank);
  }

  ~Buffer() {
    if (values_.empty()) return;
    const auto blanks = std::count(values_.begin(), values_.begin() + kMargin, blank_) +
                        std::count(values_.end() - kMargin, values_.end(), blank_);
    EXPECT_EQ(blanks, 2 * kMargin) << "the call wrote outside its buffer";
  }

  Value* data() { return values_.empty() ? nullptr : values_.data() + kMargin; }

  // The margins are blank unless overrun, so they add nothing to this count.
  int64_t CountWritten() const { return std::ssize(values_) - std::ranges::count(values_, blank_); }

  std::vector<Value> Written() const {
    std::vector<Value> written = values_;
    std::erase(written, blank_);
    return written;
  }

 private:
  static constexpr int kMargin = 64;

  Value blank_;
  std::vector<Value> values_;
};

using InfoCall = int (*)(const char*, int64_t*, VEAudioInfo*, VEVideoInfo*);

int CheckInfo(const char* name, InfoCall call, const char* path) {
  // Starts out invalid, so a success that leaves the duration alone fails.
  int64_t duration = -1;
  VEAudioInfo audio{};
  VEVideoInfo video{};
  const int result = Traced(name, call, std::tuple{path, &duration, &audio, &video});
  if (result != 1) return result;
  EXPECT_GE(duration, 0);
  EXPECT_TRUE((video.width > 0 && video.height > 0) ||
              (audio.channels > 0 && audio.sample_rate > 0));
  EXPECT_TRUE(std::isfinite(video.frame_rate) && std::isfinite(video.display_aspect));
  EXPECT_THAT(int{video.rotate}, testing::AnyOf(0, 90, 180, 270));
  return result;
}

/// A success that writes nothing must not pass for the file of an earlier one.
int CheckOutput(const char* path, testing::AssertionResult (*judge)(const std::string&),
                const std::function<int()>& call) {
  std::error_code none;
  // For a missing file this overload does not throw but gives an error value, which differs from
  // the time of a file just written.
  const auto before = std::filesystem::last_write_time(path ? path : "", none);
  const int result = call();
  if (result != 1) return result;
  EXPECT_NE(std::filesystem::last_write_time(path, none), before) << path << " was not written";
  EXPECT_TRUE(judge(path));
  return result;
}

int RunOrStop(const std::function<int()>& job, const std::function<void()>& stop) {
  // std::launch::async forces a thread of its own; a deferred job would end the loop at once and
  // then run without a stop. The first stop comes after 1500 ms, further ones every 50 ms until
  // the job returns.
  std::future<int> result = std::async(std::launch::async, job);
  for (auto wait = 1500ms; result.wait_for(wait) == std::future_status::timeout; wait = 50ms)
    stop();
  return result.get();
}

}  // namespace

int CheckPixels(int width, int height, const std::function<int(uint8_t*)>& call) {
  constexpr uint32_t kUnlikelyPixel = 0x01FD03FB;
  const int64_t count = int64_t{width} * height;
  Buffer<uint32_t> pixels(count, kUnlikelyPixel);
  const int result = call(reinterpret_cast<uint8_t*>(pixels.data()));
  if (result == 1) {
    EXPECT_GT(count, 0);
    // Holds without a buffer too: nothing was written, so a success for an oversized picture
    // fails.
    EXPECT_EQ(pixels.CountWritten(), count);
  }
  return result;
}

int CheckFile(const char* path, const std::function<int()>& call) {
  return CheckOutput(path, Plays, call);
}

int CheckedSnapshot(TavrelProject* project, int64_t time, int width, int height) {
  return CheckPixels(width, height, [&](uint8_t* pixels) {
    return TRACED(qvVEGetSnapShot, project, time, width, height, pixels);
  });
}

int CheckedSnapshotLite(TavrelProject* project, int64_t time, int width, int height) {
  return CheckPixels(width, height, [&](uint8_t* pixels) {
    return TRACED(qvVEGetSnapShotLite, project, time, width, height, pixels);
  });
}

int CheckedMediaSnapshot(TavrelMedia* media, int64_t time, int width, int height, int accurate) {
  return CheckPixels(width, height, [&](uint8_t* pixels) {
    return TRACED(MediaSnapshot, media, time, width, height, pixels, accurate);
  });
}

int CheckedMediaInfo(const char* path) {
  return CheckInfo("qvVEGetMediaInfo", qvVEGetMediaInfo, path);
}

int CheckedMediaInfoLite(const char* path) {
  return CheckInfo("qvVEGetMediaInfoLite", qvVEGetMediaInfoLite, path);
}

int CheckedWavePoints(const char* path, int64_t start, int64_t end, int count) {
  // INT32_MAX lies outside the 16-bit range, so it marks untouched values without clashing with
  // valid ones.
  Buffer<int32_t> points(int64_t{count} * 4, INT32_MAX);
  const int result = TRACED(qvVECreateAudioWavePoint, path, start, end, count, points.data());
  EXPECT_THAT(points.Written(), Each(AllOf(Ge(INT16_MIN), Le(INT16_MAX))));
  return result;
}

int CheckedDbPoints(const char* path, int64_t start, int64_t end, int count) {
  Buffer<float> points(count, -1);
  const int result = TRACED(qvVECreateAudioDBPoint, path, start, end, count, points.data());
  EXPECT_THAT(points.Written(), Each(AllOf(Ge(0), Le(128))));
  return result;
}

int CheckedBeatTimes(TavrelBeats* beats, double ratio) {
  int32_t count = -1;
  const int result = TRACED(apiCaDenceGetTime, beats, ratio, &count, nullptr);
  if (result != 1) return result;
  // The first call reports the number and the second fills a buffer of exactly that size. A count
  // left at -1 gives no buffer and fails SizeIs.
  Buffer<float> times(count, -1);
  EXPECT_EQ(TRACED(apiCaDenceGetTime, beats, ratio, nullptr, times.data()), 1);
  EXPECT_THAT(times.Written(), AllOf(testing::SizeIs(count), Each(Ge(0))));
  return result;
}

int CheckedExport(TavrelProject* project, const std::string& output) {
  return CheckFile(output.c_str(), [&] {
    // The stop is made without TRACED, so the trace does not depend on how many were needed.
    return RunOrStop([&] { return TRACED(qvVEEditMedia, project); },
                     [&] { qvVEEditStop(project); });
  });
}

int CheckedReverse(TavrelReverse* job, const std::string& output) {
  return CheckFile(output.c_str(), [&] {
    return RunOrStop([&] { return TRACED(qvVEMediaReverseEncode, job); },
                     [&] { qvVEMediaReverseStop(job); });
  });
}

int CheckedJoin(TavrelJoin* join, const char* output) {
  // Calls CheckOutput itself, as CheckFile would insist on Plays.
  return CheckOutput(output, HasPackets, [&] {
    return RunOrStop([&] { return TRACED(MediaJoinStart, join, output); },
                     [&] { MediaJoinStop(join); });
  });
}

}  // namespace tavrel::test
