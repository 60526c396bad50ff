#include "platform/pending_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/error.h"
#include "support/files.h"

namespace tavrel::test {
namespace {

namespace fs = std::filesystem;

bool FailsWith(int result, ErrorKind kind) { return result < 0 && KindOf(result) == kind; }

size_t EntriesIn(const std::string& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {}));
}

int Write(const std::string& path, std::string_view bytes, const InputFiles& inputs = {}) {
  PendingFile file;
  if (const int result = file.Begin(path, inputs); result < 0) return result;
  if (const int result = file.Append(bytes); result < 0) return result;
  return file.Commit();
}

TEST(PendingFile, TheTargetChangesOnlyAtTheCommit) {
  const TempDir folder;
  const std::string path = WriteFile(folder / "out.mp4", "old");
  PendingFile file;
  ASSERT_EQ(file.Begin(path, {}), kOk);
  EXPECT_EQ(fs::path(file.WritingPath()).parent_path(), folder.path());
  EXPECT_TRUE(file.WritingPath().ends_with(".mp4")) << "some writers go by the extension";
  ASSERT_EQ(file.Append("new"), kOk);
  EXPECT_EQ(ReadFile(path), "old");
  ASSERT_EQ(file.Commit(), kOk);
  EXPECT_EQ(ReadFile(path), "new");
  EXPECT_EQ(EntriesIn(folder.path()), 1u);

  ASSERT_EQ(file.Begin(path, {}), kOk);
  ASSERT_EQ(file.Append("abandoned"), kOk);
  file.Discard();
  EXPECT_EQ(ReadFile(path), "new");
  EXPECT_EQ(EntriesIn(folder.path()), 1u);
}

TEST(PendingFile, AReplacedFileKeepsItsPermissionsAndALinkStaysALink) {
  const TempDir folder;
  const std::string path = WriteFile(folder / "a.png", "old");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  fs::create_symlink(path, folder / "link.png");
  ASSERT_EQ(Write(folder / "link.png", "new"), kOk);
  EXPECT_TRUE(fs::is_symlink(folder / "link.png"));
  EXPECT_EQ(ReadFile(path), "new");
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST(PendingFile, AnInputIsFoundByAnyWayToIt) {
  const TempDir folder;
  const std::string input = WriteFile(folder / "clip.mp4", "input");
  fs::create_symlink(input, folder / "link.mp4");
  fs::create_hard_link(input, folder / "hard.mp4");
  fs::create_directory(folder / "sub");
  InputFiles inputs;
  inputs.Add(input);
  inputs.Add(folder / "missing.mp4");
  for (const std::string& path :
       {input, folder / "link.mp4", folder / "hard.mp4", folder / "sub/../clip.mp4"}) {
    EXPECT_TRUE(FailsWith(Write(path, "output", inputs), ErrorKind::BadArgument)) << path;
  }
  EXPECT_EQ(ReadFile(input), "input");
  EXPECT_EQ(Write(folder / "missing.mp4", "output", inputs), kOk);
}

TEST(PendingFile, WhatCannotBeReplacedIsRefusedOrWrittenDirectly) {
  const TempDir folder;
  ASSERT_EQ(mkfifo((folder / "pipe.ts").c_str(), 0600), 0);
  EXPECT_TRUE(FailsWith(Write(folder / "pipe.ts", "x"), ErrorKind::BadArgument));
  EXPECT_TRUE(FailsWith(Write(folder.path(), "x"), ErrorKind::BadArgument));
  EXPECT_TRUE(FailsWith(Write(folder / "missing/out.mp4", "x"), ErrorKind::OutputSetup));
  EXPECT_EQ(Write("/dev/null", "x"), kOk);
  EXPECT_TRUE(FailsWith(Write("/dev/full", "x"), ErrorKind::Write));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST(PendingFile, ACommitIntoAFolderThatHasGoneFails) {
  const TempDir parent;
  const std::string folder = parent / "gone";
  fs::create_directory(folder);
  PendingFile file;
  ASSERT_EQ(file.Begin(folder + "/out.mkv", {}), kOk);
  ASSERT_EQ(file.Append("bytes"), kOk);
  fs::remove_all(folder);
  EXPECT_TRUE(FailsWith(file.Commit(), ErrorKind::Write));
  EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace tavrel::test
