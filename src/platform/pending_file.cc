#include "platform/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>

#include "platform/descriptor.h"
#include "platform/error.h"
#include "platform/path.h"

namespace tavrel {
namespace {

constexpr mode_t kNewFileMode = 0666;  // Less the umask, as for any new file.
constexpr mode_t kPermissionBits = 07777;
constexpr int kNameAttempts = 64;

// The file that a write through the path would reach, so that a link stays a link.
std::string Followed(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr),
                                                         &std::free);
  return real ? std::string(real.get()) : path;
}

// Hidden beside the target, with its extension last: some of FFmpeg's writers go by the name.
std::string TemporaryName(const std::string& path) {
  static std::atomic<uint32_t> next{std::random_device{}()};
  constexpr uint32_t kStep = 0x9E3779B9;  // Visits every value before it repeats one.
  std::string name = path.substr(path.rfind('/') + 1);
  const std::string extension = ExtensionOf(name);
  name.resize(name.size() - extension.size());
  std::array<char, 9> token{};
  std::snprintf(token.data(), token.size(), "%08x", next.fetch_add(kStep));
  return JoinPath(FolderOf(path), "." + name + "-" + token.data() + extension);
}

// So that the rename itself outlasts a crash.
void SyncFolder(const std::string& folder) {
  const Descriptor descriptor(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (descriptor) fsync(descriptor.get());
}

}  // namespace

void InputFiles::Add(const std::string& path) {
  if (const auto status = StatusOf(path)) {
    identities_.emplace_back(status->st_dev, status->st_ino);
  }
}

bool InputFiles::Holds(const std::string& path) const {
  const auto status = StatusOf(path);
  return status && Holds(status->st_dev, status->st_ino);
}

bool InputFiles::Holds(dev_t device, ino_t inode) const {
  return std::ranges::count(identities_, std::pair<uint64_t, uint64_t>(device, inode)) > 0;
}

PendingFile::~PendingFile() { Discard(); }

int PendingFile::Append(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(descriptor_.get(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return Fail(ErrorKind::Write);
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return kOk;
}

int PendingFile::Begin(const std::string& path, const InputFiles& inputs) {
  Discard();
  const auto status = StatusOf(path);
  if (status && (inputs.Holds(status->st_dev, status->st_ino) || S_ISDIR(status->st_mode) ||
                 S_ISFIFO(status->st_mode))) {
    return Fail(ErrorKind::BadArgument);
  }
  direct_ = status && !S_ISREG(status->st_mode);
  path_ = status ? Followed(path) : path;
  for (int attempt = 0; attempt < kNameAttempts && !descriptor_; ++attempt) {
    writing_path_ = direct_ ? path_ : TemporaryName(path_);
    const int create = direct_ ? 0 : O_CREAT | O_EXCL;
    descriptor_ = tavrel::Descriptor(
        open(writing_path_.c_str(), O_WRONLY | O_CLOEXEC | create, kNewFileMode));
    if (!descriptor_ && (direct_ || errno != EEXIST)) break;
  }
  if (!descriptor_) {
    writing_path_.clear();
    return Fail(ErrorKind::OutputSetup);
  }
  // A file that is replaced keeps its owner and permissions, as far as this process may give them.
  if (status && !direct_) {
    const int ignored = fchown(descriptor_.get(), status->st_uid, status->st_gid);
    static_cast<void>(ignored);
    fchmod(descriptor_.get(), status->st_mode & kPermissionBits);
  }
  return kOk;
}

int PendingFile::Commit() {
  if (!descriptor_) return Fail(ErrorKind::Write);
  const bool synced = direct_ || fsync(descriptor_.get()) == 0;
  const bool closed = descriptor_.Close();
  if (direct_) {
    writing_path_.clear();
    return closed ? kOk : Fail(ErrorKind::Write);
  }
  if (!synced || !closed || rename(writing_path_.c_str(), path_.c_str()) != 0) {
    Discard();
    return Fail(ErrorKind::Write);
  }
  writing_path_.clear();
  SyncFolder(FolderOf(path_));
  return kOk;
}

void PendingFile::Discard() {
  descriptor_.Close();
  if (!direct_ && !writing_path_.empty()) unlink(writing_path_.c_str());
  writing_path_.clear();
}

}  // namespace tavrel
