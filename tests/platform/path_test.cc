/*
 * Checks how extensions are read, how paths are compared and how reads are bounded, using real
 * entries in a temporary folder and one device.
 */
#include "platform/path.h"

#include <gtest/gtest.h>

#include "support/files.h"

namespace tavrel::test {
namespace {

TEST(Path, TheExtensionBelongsToTheFileName) {
  EXPECT_EQ(ExtensionOf("/clips/Holiday.2024.MP4"), ".mp4");
  EXPECT_EQ(ExtensionOf("/clips.d/holiday"), "");
}

TEST(Path, CaseIsIgnoredUnlessBothFilesExist) {
  const TempDir folder;
  const std::string lower = WriteFile(folder / "a.png", "one");
  EXPECT_TRUE(PathsMatch(lower, folder / "A.png"));
  // The second file is written while the arguments are evaluated, so both spellings exist before
  // PathsMatch is called.
  EXPECT_FALSE(PathsMatch(lower, WriteFile(folder / "A.png", "two")));
}

TEST(Path, OnlyARegularFileWithinTheLimitIsReadWhole) {
  const TempDir folder;
  const std::string path = WriteFile(folder / "five", "12345");
  EXPECT_EQ(ReadWholeFile(path, 5), "12345");
  EXPECT_FALSE(ReadWholeFile(path, 4));
  EXPECT_FALSE(ReadWholeFile(folder.path(), 1 << 20));
  EXPECT_FALSE(ReadWholeFile("/dev/zero", 1 << 20));
}

}  // namespace
}  // namespace tavrel::test
