#include "api/project_support.h"

namespace tavrel::test {
namespace {

constexpr int64_t kSeam = 2 * kSecond;
constexpr int64_t kLength = 2 * kSeam;

/// Two recordings of 2 s put end to end byte by byte, as cameras that split a long take write
/// them: the second transport stream starts its clock again, or `later_s` after the first's.
/// Frames 0..49 have a tone of 440 Hz, frames 50..99 one of 880 Hz.
std::string RestartedRecording(int later_s = 0) {
  const std::string first = NumberedVideo({.extension = ".ts", .sound = "sine=440"});
  const VideoRecipe plain;
  const std::string second =
      NumberedVideo({.first_number = 50,
                     .extension = ".ts",
                     .options = plain.options + " -output_ts_offset " + std::to_string(later_s),
                     .sound = "sine=880"});
  return Fixture(first + second, ".ts", [&](const std::string& path) {
    WriteFile(path, ReadFile(first) + ReadFile(second));
  });
}

TEST(RestartedClock, TheProbedLengthRunsOverTheSeam) {
  // An hour on is no pause of a recording either.
  for (const int later_s : {0, 3600}) {
    const std::string path = RestartedRecording(later_s);
    for (const auto call : {qvVEGetMediaInfo, qvVEGetMediaInfoLite}) {
      int64_t duration = 0;
      ASSERT_EQ(call(path.c_str(), &duration, nullptr, nullptr), 1);
      EXPECT_NEAR(static_cast<double>(duration), static_cast<double>(kLength), kFrame) << later_s;
    }
  }
}

TEST(RestartedClock, AnExportPlaysOnPastTheSeamWithItsSound) {
  const std::string path = RestartedRecording();
  Project project;
  // The whole file, and a cut that begins after the seam.
  Ok(qvVESetMediaCutTime(project.AddScene(path, 0, kLength).clip, 0, kLength));
  Ok(qvVESetMediaCutTime(project.AddScene(path, kLength, kLength + kSecond).clip, kSeam + kSecond,
                         kLength));
  const std::string out = project.Export();
  std::vector<int> expected = Sequence(0, 100);
  for (const int number : Sequence(75, 25)) expected.push_back(number);
  EXPECT_EQ(FrameNumbers(out), expected);

  const Sound sound = DecodeSound(out);
  EXPECT_NEAR(sound.Slice(0.2, 1.8).Pitch(), 440, 5);
  EXPECT_NEAR(sound.Slice(2.2, 3.8).Pitch(), 880, 5);
  EXPECT_NEAR(sound.Slice(4.1, 4.9).Pitch(), 880, 5);
}

TEST(RestartedClock, StillsAfterTheSeamShowTheirFrames) {
  for (const int later_s : {0, 3600}) {
    const std::string path = RestartedRecording(later_s);
    TavrelMedia* media = MediaOpen(path.c_str());
    ASSERT_NE(media, nullptr);
    Image frame(kWidth, kHeight);
    // Forwards over the seam, then back before it and forwards again.
    for (const int number : {10, 62, 99, 30, 75}) {
      ASSERT_EQ(MediaSnapshot(media, number * kFrame, kWidth, kHeight, frame.bgra.data(), 1), 1)
          << number;
      EXPECT_EQ(ReadNumber(frame), number) << later_s;
    }
    MediaClose(media);
  }

  const std::string path = RestartedRecording();
  Project project;
  Ok(qvVESetMediaCutTime(project.AddScene(path, 0, kLength).clip, 0, kLength));
  EXPECT_EQ(ReadNumber(project.Snapshot(80 * kFrame)), 80);
  EXPECT_EQ(ReadNumber(project.Snapshot(55 * kFrame)), 55);
}

TEST(RestartedClock, AJoinKeepsBothHalvesInStep) {
  const std::string path = RestartedRecording();
  const TempDir folder;
  const std::string out = folder / "out.mp4";
  TavrelJoin* join = MediaJoinCreate();
  Ok(MediaJoinAddMediaClip(join, path.c_str(), 0, 0));
  // From after the seam to the end, which widens to the key frame numbered 62.
  Ok(MediaJoinAddMediaClip(join, path.c_str(), 64 * kFrame, 0));
  ASSERT_EQ(MediaJoinStart(join, out.c_str()), 1);
  MediaJoinClose(join);

  std::vector<int> expected = Sequence(0, 100);
  for (const int number : Sequence(62, 38)) expected.push_back(number);
  EXPECT_EQ(FrameNumbers(out), expected);
  const Sound sound = DecodeSound(out);
  EXPECT_NEAR(sound.Slice(0.2, 1.8).Pitch(), 440, 5);
  EXPECT_NEAR(sound.Slice(2.2, 3.8).Pitch(), 880, 5);
  EXPECT_NEAR(sound.Slice(4.1, 5.4).Pitch(), 880, 5);
}

TEST(RestartedClock, AReverseRunsBackOverTheSeam) {
  const std::string path = RestartedRecording();
  const TempDir folder;
  const std::string out = folder / "out.mp4";
  TavrelReverse* job = qvVEMediaReverseCreate();
  Ok(qvVEMediaReverseSetInputFile(job, path.c_str()));
  Ok(qvVEMediaReverseSetOutputPath(job, out.c_str()));
  ASSERT_EQ(qvVEMediaReverseEncode(job), 1);
  qvVEMediaReverseClose(job);

  EXPECT_EQ(FrameNumbers(out), Sequence(99, 100, -1));
  const Sound sound = DecodeSound(out);
  EXPECT_NEAR(sound.Slice(0.2, 1.8).Pitch(), 880, 5);
  EXPECT_NEAR(sound.Slice(2.2, 3.8).Pitch(), 440, 5);
}

}  // namespace
}  // namespace tavrel::test
