#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/descriptor.h"

// How every output reaches its path. It is checked against the files that its job reads, written
// under a temporary name in the folder of its path, and renamed over the path only once it is
// whole and on disk. So no input is ever written over, and an output that fails or is abandoned
// leaves what was at its path as it was.
//
// A temporary file is named ".tavrel-KEY-TOKEN" and the target's extension, where KEY stands for
// the target's name and TOKEN is the writer's process and a count; the writer holds a lock on it
// for as long as it lives. A writer that is killed leaves its file unlocked, and the next writer to
// the same path removes it.

namespace tavrel {

/// The files that a job reads, known by device and inode, so that neither a link nor another
/// spelling of a path hides one of them.
class InputFiles {
 public:
  /// A path that names no file is passed over: there is nothing there to write over.
  void Add(const std::string& path);

  /// Whether the path leads to one of the files.
  bool Holds(const std::string& path) const;
  bool Holds(dev_t device, ino_t inode) const;

 private:
  std::vector<std::pair<uint64_t, uint64_t>> identities_;
};

/// One output on its way to its path. A device at the path is written directly, as it has no
/// contents to keep. Not to be shared between threads.
class PendingFile {
 public:
  PendingFile() = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  /// Discards the file unless it was committed.
  ~PendingFile();

  /// Creates the temporary file, empty, with the owner and permissions of the file that it is to
  /// replace where this process may give them, or else those of any new file. It needs a folder
  /// in which this process may create files. A link at the path is followed, and stays a link.
  /// Any name that the folder takes is written, up to its longest. The temporary files of dead
  /// writers to the same path are removed first. BadArgument when the path leads to one of
  /// `inputs`, a folder, a pipe or a temporary file of this writer; OutputSetup when no file can be
  /// made in its folder.
  int Begin(const std::string& path, const InputFiles& inputs);

  /// Where the output is written until it is committed.
  const std::string& WritingPath() const { return writing_path_; }

  /// Open for writing from Begin on; others may open WritingPath as well. It holds the lock.
  int Descriptor() const { return descriptor_.get(); }

  /// Appends the bytes through the descriptor. Write when they do not all fit.
  int Append(std::string_view bytes);

  /// Puts the file on disk and renames it over the path. Write when either fails, as when the
  /// folder has gone meanwhile; the file is then discarded.
  int Commit();

  /// Removes the temporary file. What is at the path stays as it was.
  void Discard();

 private:
  std::string path_;
  std::string writing_path_;
  tavrel::Descriptor descriptor_;
  bool direct_ = false;
};

}  // namespace tavrel
