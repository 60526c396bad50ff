#include <gmock/gmock.h>

#include "api/project_support.h"

namespace tavrel::test {
namespace {

constexpr int64_t kLength = 100 * kFrame;
// A still of a project goes through the compositor, which rounds a little differently from the
// ffmpeg command. A garbled frame differs by a hundred.
constexpr double kSameFrame = 3;

// Each project is new, so that its decoder starts at the seek, as a host's first still does.
TEST(ColdSeek, StillsOfAProjectEqualDecodingFromTheStart) {
  const std::string path = ParameterSetsInBand();
  const std::vector<Image> reference = DecodeFrames(path);
  ASSERT_EQ(reference.size(), 100);
  for (const int number : {62, 75, 99, 70}) {
    Project project;
    Ok(qvVESetMediaCutTime(project.AddScene(path, 0, kLength).clip, 0, kLength));
    const Image still = project.Snapshot(number * kFrame);
    EXPECT_EQ(ReadNumber(still), number);
    EXPECT_LE(MeanDifference(still, reference[number]), kSameFrame) << number;
  }
}

TEST(ColdSeek, ACutThatStartsMidFileExportsItsFrames) {
  const std::string path = ParameterSetsInBand();
  Project project;
  // Frames 65..99, then 86..95 again, each from a decoder opened at its cut.
  Ok(qvVESetMediaCutTime(project.AddScene(path, 0, 35 * kFrame).clip, 65 * kFrame, kLength));
  Ok(qvVESetMediaCutTime(project.AddScene(path, 35 * kFrame, 45 * kFrame).clip, 86 * kFrame,
                         96 * kFrame));
  std::vector<int> expected = Sequence(65, 35);
  for (const int number : Sequence(86, 10)) expected.push_back(number);
  EXPECT_EQ(FrameNumbers(project.Export()), expected);
}

}  // namespace
}  // namespace tavrel::test
