/*
 * Follows an output from the temporary file it is written to until it takes its target's place.
 * Many tests go through Write, which takes one PendingFile through Begin, Append and Commit and
 * returns the first negative result; others hold the object between those steps to look at the
 * folder meanwhile. Writer does the first two steps in a forked process, so that a test can kill
 * the owner of a half-written output and see what the next output to the same path clears away.
 */
#include "platform/pending_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <vector>

#include "platform/error.h"
#include "support/files.h"

namespace tavrel::test {
namespace {

namespace fs = std::filesystem;

bool FailsWith(int result, ErrorKind kind) { return result < 0 && KindOf(result) == kind; }

size_t EntriesIn(const std::string& folder) {
  // The empty braces become a default-constructed directory_iterator, which is the end iterator,
  // so the distance is the number of entries.
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {}));
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path());
  // A directory is listed in no particular order; sorting makes the result repeatable.
  std::ranges::sort(names);
  return names;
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
  // A single entry shows that the temporary file became the target instead of staying beside it.
  EXPECT_EQ(EntriesIn(folder.path()), 1u);

  // The same object is begun again after its commit, so no state of the first output may leak into
  // the second.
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
  // The write goes through the link, so the bytes must land in a.png, and the new file must take
  // over mode 0640 from the one it replaces.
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
  // A listed input that does not exist must not block an output of that name, as the last check of
  // this test shows.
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
  // Nobody reads this pipe, so a plain blocking open for writing would hang here instead of
  // failing.
  EXPECT_TRUE(FailsWith(Write(folder / "pipe.ts", "x"), ErrorKind::BadArgument));
  EXPECT_TRUE(FailsWith(Write(folder.path(), "x"), ErrorKind::BadArgument));
  EXPECT_TRUE(FailsWith(Write(folder / "missing/out.mp4", "x"), ErrorKind::OutputSetup));
  // Devices are written in place: renaming a file over one would turn it into a regular file.
  // Writes to /dev/full fail for want of space, so the error has to come through as Write.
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
  // The temporary file lay in this folder and goes with it. The commit must report that and must
  // not create the folder anew.
  fs::remove_all(folder);
  EXPECT_TRUE(FailsWith(file.Commit(), ErrorKind::Write));
  EXPECT_FALSE(fs::exists(folder));
}

TEST(PendingFile, EveryNameThatTheFolderTakesIsWritten) {
  const TempDir folder;
  // A name may have 255 bytes on common Linux file systems. Here 251 letters and the four of
  // ".mp4" fill it, so a temporary name made by lengthening the target's would not fit.
  const std::string longest(255 - 4, 'n');
  for (const std::string& name : std::vector<std::string>{
           longest + ".mp4", std::string(255, 'n'), "x." + std::string(253, 'e'), "back\\slash.mkv",
           "file:colon.mp4", "pipe|and %d.gif", " spaced .png"}) {
    SCOPED_TRACE(name);
    const std::string path = folder / name;
    ASSERT_EQ(Write(path, "new"), kOk);
    EXPECT_EQ(ReadFile(path), "new");
    // The first write creates the target and this one replaces it, which are separate cases for a
    // name at the limit.
    ASSERT_EQ(Write(path, "newer"), kOk);
    EXPECT_THAT(NamesIn(folder.path()), testing::ElementsAre(path));
    EXPECT_EQ(ReadFile(path), "newer");
    fs::remove(path);
  }
}

TEST(PendingFile, NoOutputTakesAnotherOnesTemporaryFile) {
  const TempDir folder;
  const std::string path = folder / "out.mp4";
  PendingFile first;
  PendingFile second;
  ASSERT_EQ(first.Begin(path, {}), kOk);
  ASSERT_EQ(second.Begin(path, {}), kOk);
  EXPECT_NE(first.WritingPath(), second.WritingPath());
  ASSERT_EQ(first.Append("first"), kOk);

  // While its writer holds it, a temporary file is refused as a target, by its own name and
  // through a link.
  fs::create_symlink(first.WritingPath(), folder / "link.mp4");
  for (const std::string& other : {first.WritingPath(), folder / "link.mp4"}) {
    EXPECT_TRUE(FailsWith(Write(other, "intruder"), ErrorKind::BadArgument)) << other;
  }
  ASSERT_EQ(second.Append("second"), kOk);
  ASSERT_EQ(first.Commit(), kOk);
  EXPECT_EQ(ReadFile(path), "first");
  // Both outputs have the same target, so the later commit wins, whichever was begun first.
  ASSERT_EQ(second.Commit(), kOk);
  EXPECT_EQ(ReadFile(path), "second");
}

// A child that begins an output to `path` and waits, holding it, until it is killed.
struct Writer {
  pid_t pid = -1;
  std::string writing_path;

  explicit Writer(const std::string& path) {
    std::array<int, 2> pipe_ends{};
    // On failure writing_path stays empty, which the test asserts against before it goes on.
    if (pipe(pipe_ends.data()) != 0) return;
    pid = fork();
    if (pid == 0) {
      PendingFile file;
      if (file.Begin(path, {}) == kOk && file.Append("partial") == kOk) {
        const std::string& name = file.WritingPath();
        // The name is sent only after the append has succeeded, so a parent that has read it knows
        // the output is under way.
        if (write(pipe_ends[1], name.data(), name.size()) < 0) _exit(1);
      }
      close(pipe_ends[1]);
      pause();
      _exit(0);
    }
    // The parent's own copy of the write end must go first; with it open, the read below would
    // never see the end of the pipe if the child sent nothing.
    close(pipe_ends[1]);
    std::array<char, 4096> name{};
    const ssize_t read_bytes = read(pipe_ends[0], name.data(), name.size());
    close(pipe_ends[0]);
    if (read_bytes > 0) writing_path.assign(name.data(), static_cast<size_t>(read_bytes));
  }
  ~Writer() { Kill(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // SIGKILL cannot be caught, so no destructor in the child removes its file. Waiting makes sure
  // that the child has ended before the test looks. Setting pid to -1 makes a second call, such as
  // the destructor's, do nothing, and the check above the kill matters because kill(-1) would
  // signal every process it may.
  void Kill() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

TEST(PendingFile, TheFileOfAWriterThatWasKilledIsRemovedByTheNextOne) {
  const TempDir folder;
  const std::string path = WriteFile(folder / "out.mp4", "old");
  const std::string other = folder / "other.mp4";
  Writer killed(path);
  Writer alive(path);
  Writer elsewhere(other);
  ASSERT_FALSE(killed.writing_path.empty());
  ASSERT_FALSE(alive.writing_path.empty());
  ASSERT_FALSE(elsewhere.writing_path.empty());
  killed.Kill();
  elsewhere.Kill();
  ASSERT_TRUE(Exists(killed.writing_path));
  EXPECT_EQ(ReadFile(path), "old");

  ASSERT_EQ(Write(path, "new"), kOk);
  EXPECT_EQ(ReadFile(path), "new");
  // Another path's file is its own writer's to remove.
  EXPECT_THAT(NamesIn(folder.path()),
              testing::UnorderedElementsAre(path, alive.writing_path, elsewhere.writing_path));
  EXPECT_EQ(ReadFile(alive.writing_path), "partial");

  // With its owner gone, this file too is a leftover, and each path's next output clears its own.
  alive.Kill();
  ASSERT_EQ(Write(path, "newer"), kOk);
  ASSERT_EQ(Write(other, "other"), kOk);
  EXPECT_THAT(NamesIn(folder.path()), testing::UnorderedElementsAre(path, other));
}

}  // namespace
}  // namespace tavrel::test
