#include <gtest/gtest.h>
#include <tavrel/tavrel.h>

#include <functional>

#include "support/files.h"
#include "support/video.h"

namespace tavrel::test {
namespace {

// Each case runs as a process of its own, in which no project has been made.
class Quiet : public testing::Test {
 protected:
  // FFmpeg has remarks on these when it seeks in them, scales them or copies them.
  const std::string clip_ = NumberedVideo({.extension = ".ts", .sound = "sine=440"});
  const std::string picture_ = ImageFixture(Quadrants(6, 6), ".jpg");
  const TempDir dir_;

  static void ExpectToPrintNothing(const std::function<int()>& calls) {
    testing::internal::CaptureStderr();
    const int result = calls();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(result, 1);
  }

  int Snapshot(const std::string& path) const {
    TavrelMedia* media = MediaOpen(path.c_str());
    const int result = qvVEMediaSnapshot(media, 1, 1'500'000, 3, 3, (dir_ / "out.jpg").c_str());
    MediaClose(media);
    return result;
  }
};

TEST_F(Quiet, IsTheSnapshotOfAPicture) {
  ExpectToPrintNothing([&] { return Snapshot(picture_); });
}

TEST_F(Quiet, AreASnapshotAndAJoinOfAVideo) {
  ExpectToPrintNothing([&] {
    TavrelJoin* join = MediaJoinCreate();
    MediaJoinAddMediaClip(join, clip_.c_str(), 700'000, 0);
    const int result = MediaJoinStart(join, (dir_ / "out.mov").c_str());
    MediaJoinClose(join);
    return result == 1 ? Snapshot(clip_) : result;
  });
}

}  // namespace
}  // namespace tavrel::test
