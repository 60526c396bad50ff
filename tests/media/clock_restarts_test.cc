#include "media/clock_restarts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "media/input.h"
#include "support/files.h"

namespace tavrel::test {
namespace {

/// A transport stream of `seconds` as a camera writes it, of noise with sound, some 600 kB a
/// second. Its clock starts `later_s` on.
std::string Recording(int seconds, int later_s) {
  const std::string length = std::to_string(seconds);
  return FfmpegFixture(".ts", "-f lavfi -i testsrc2=s=320x180:r=25:d=" + length +
                                  " -f lavfi -i sine=440:d=" + length +
                                  " -vf noise=alls=40:allf=t+u -c:v libx264 -preset ultrafast "
                                  "-c:a aac -output_ts_offset " +
                                  std::to_string(later_s));
}

/// What this process has read from files so far, as the kernel counts it.
int64_t BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string name;
  int64_t value = 0;
  while (io >> name >> value) {
    if (name == "rchar:") return value;
  }
  ADD_FAILURE() << "no rchar in /proc/self/io";
  return 0;
}

TEST(ClockRestarts, AFileThatRunsOnIsNotReadThrough) {
  const std::string path = Recording(60, 0);
  // Beyond what an open reads, as the search opens the file once for itself.
  int64_t before = BytesRead();
  const InputPtr input = OpenInput(path, {.follows_clock_restarts = false});
  ASSERT_TRUE(input);
  const int64_t opening = BytesRead() - before;
  before = BytesRead();
  EXPECT_EQ(FindClockRestarts(path, *input), nullptr);
  const int64_t searching = BytesRead() - before - opening;
  EXPECT_LT(searching, static_cast<int64_t>(std::filesystem::file_size(path)) / 4);
}

TEST(ClockRestarts, RecordingsPutEndToEndAreFound) {
  // Together past the size from which a file is sampled before it is read through.
  constexpr int kRecordingS = 10;
  // The second starts its clock where the first did, or an hour later.
  for (const int later_s : {0, 3600}) {
    SCOPED_TRACE(later_s);
    const std::string first = Recording(kRecordingS, 0);
    const std::string second = Recording(kRecordingS, later_s);
    const std::string path = Fixture(first + second, ".ts", [&](const std::string& out) {
      WriteFile(out, ReadFile(first) + ReadFile(second));
    });
    const InputPtr input = OpenInput(path, {.follows_clock_restarts = false});
    ASSERT_TRUE(input);
    const auto restarts = FindClockRestarts(path, *input);
    ASSERT_NE(restarts, nullptr);
    ASSERT_EQ(restarts->parts.size(), 2U);
    // The second file's tables come before its first packet.
    const auto seam = static_cast<int64_t>(std::filesystem::file_size(first));
    EXPECT_GE(restarts->parts[1].first_byte, seam);
    EXPECT_LT(restarts->parts[1].first_byte, seam + 64 * 1024);
    EXPECT_NEAR(static_cast<double>(restarts->parts[1].offset_us),
                static_cast<double>((kRecordingS - later_s) * kSecond), 0.1 * kSecond);
    EXPECT_NEAR(static_cast<double>(restarts->end_us - InputStartTime(*input)),
                static_cast<double>(2 * kRecordingS * kSecond), 0.1 * kSecond);
  }
}

}  // namespace
}  // namespace tavrel::test
