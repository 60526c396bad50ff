/*
 * Checks the kernel log through the file it leaves behind: whether it is written at all, where,
 * and with what lines. Each test prepares a host folder first, then logs inside Run, and reads the
 * file after Run has returned.
 */
#include "platform/log.h"

#include <gmock/gmock.h>

#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/ffmpeg.h"
#include "support/comma_locale.h"
#include "support/host_folder.h"

namespace tavrel::test {
namespace {

constexpr const char* kLogOn = "[Install]\r\nKernelLog=1\r\n";

TEST(KernelLog, WithoutTheSwitchNothingIsWrittenEvenWhenItAppearsLater) {
  const HostFolder host;
  host.Run([&] {
    LogKernel("one");
    // Switching the log on after the first message has no effect, so the setting has to be in
    // place before anything is logged.
    WriteFile(host / "set.ini", kLogOn);
    LogKernel("two");
  });
  EXPECT_TRUE(Exists(host / "set.ini"));
  EXPECT_FALSE(Exists(host / "Ombrix.Kernel.log"));
}

TEST(KernelLog, LinesOfSeveralThreadsStayWhole) {
  const HostFolder host;
  WriteFile(host / "set.ini", kLogOn);
  host.Run([] {
    // The threads join when this vector is destroyed, so all 200 lines are written before the
    // lambda ends.
    std::vector<std::jthread> threads;
    for (const char letter : {'a', 'b', 'c', 'd'}) {
      threads.emplace_back([line = std::string(5000, letter)] {
        for (int i = 0; i < 50; ++i) WriteKernelLog(line.c_str());
      });
    }
  });

  std::map<std::string, int> counts;
  std::istringstream log(ReadFile(host / "Ombrix.Kernel.log"));
  for (std::string line; std::getline(log, line);) ++counts[line];
  // A line torn or mixed by another thread would add a fifth key.
  EXPECT_EQ(counts.size(), 4);
  for (const char letter : {'a', 'b', 'c', 'd'}) {
    EXPECT_EQ(counts[std::string(5000, letter) + "\r"], 50);
  }
}

TEST(KernelLog, FfmpegsMessagesAreFilteredCutAndPutOnTheDesktopWhateverTheLocale) {
  const HostFolder host;
  WriteFile(host / "set.ini", kLogOn);
  WriteFile(host / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
  WriteFile(host / "Bureau/note.txt", "");
  host.Run([] {
    const CommaLocale locale;
    LogDebug("frame %d", 7);
    av_log(nullptr, AV_LOG_ERROR, "Invalid NAL unit");
    LogWarning("%s", std::string(2000, 'x').c_str());
    LogKernel("tempo %.3f", 1.5);
  });
  // The ffmpeg error is filtered out, the long warning is cut to 1023 characters before its line
  // end, and the number keeps its point despite the comma locale.
  EXPECT_EQ(ReadFile(host / "Bureau/Ombrix.Kernel.log"),
            "frame 7\r\n" + std::string(1023, 'x') + "\r\ntempo 1.500\r\n");
}

}  // namespace
}  // namespace tavrel::test
