#include "platform/pending_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string_view>

#include "platform/descriptor.h"
#include "platform/error.h"
#include "platform/path.h"

namespace tavrel {
namespace {

constexpr mode_t kNewFileMode = 0666;  // Less the umask, as for any new file.
constexpr mode_t kPermissionBits = 07777;
constexpr int kNameAttempts = 64;

constexpr std::string_view kTemporaryPrefix = ".tavrel-";
constexpr size_t kKeyDigits = 16;
constexpr size_t kTokenDigits = 16;  // The writer's process, then a count.
// Only a writer that the name would choose needs it; a longer one would take room from the name.
constexpr size_t kLongestKeptExtension = 16;

// The file that a write through the path would reach, so that a link stays a link.
std::string Followed(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr),
                                                         &std::free);
  return real ? std::string(real.get()) : path;
}

std::string_view NameOf(std::string_view path) { return path.substr(path.rfind('/') + 1); }

// The folder with its separator; empty for a name alone.
std::string_view FolderPartOf(std::string_view path) {
  return path.substr(0, path.size() - NameOf(path).size());
}

std::string Hex(uint64_t value, size_t digits) {
  std::string text(digits, '0');
  for (size_t i = digits; i-- > 0; value >>= 4) text[i] = "0123456789abcdef"[value & 0xF];
  return text;
}

bool IsHex(std::string_view text) {
  return std::ranges::all_of(
      text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The same for every writer to a name, on every run: FNV-1a.
std::string PrefixFor(std::string_view name) {
  uint64_t hash = 0xCBF29CE484222325;
  for (const char c : name) hash = (hash ^ static_cast<uint8_t>(c)) * 0x100000001B3;
  return std::string(kTemporaryPrefix) + Hex(hash, kKeyDigits) + "-";
}

bool IsTemporaryName(std::string_view name) {
  constexpr size_t kFixedBytes = kTemporaryPrefix.size() + kKeyDigits + 1 + kTokenDigits;
  if (!name.starts_with(kTemporaryPrefix) || name.size() < kFixedBytes) return false;
  const std::string_view key = name.substr(kTemporaryPrefix.size(), kKeyDigits);
  const std::string_view token = name.substr(kFixedBytes - kTokenDigits, kTokenDigits);
  const std::string_view rest = name.substr(kFixedBytes);
  return IsHex(key) && name[kFixedBytes - kTokenDigits - 1] == '-' && IsHex(token) &&
         (rest.empty() || rest.starts_with('.'));
}

// Hidden beside the target, with its extension last where that is short: some of FFmpeg's writers
// go by the name, but none needs more of it, and the target's name may take all the folder allows.
std::string TemporaryPath(const std::string& path) {
  static std::atomic<uint32_t> next{std::random_device{}()};
  constexpr uint32_t kStep = 0x9E3779B9;  // Visits every value before it repeats one.
  const std::string_view name = NameOf(path);
  std::string extension = ExtensionOf(name);
  if (extension.size() > kLongestKeptExtension) extension.clear();
  const std::string token = Hex(static_cast<uint32_t>(getpid()), kTokenDigits / 2) +
                            Hex(next.fetch_add(kStep), kTokenDigits / 2);
  return std::string(FolderPartOf(path)) + PrefixFor(name) + token + extension;
}

struct ListingCloser {
  void operator()(DIR* listing) const { closedir(listing); }
};

// Another writer's lock cannot be taken, even from this process; that of a writer that has died
// went with it.
void RemoveDeadTemporaries(const std::string& path) {
  const std::string folder(FolderPartOf(path).empty() ? "." : FolderPartOf(path));
  const std::unique_ptr<DIR, ListingCloser> listing(opendir(folder.c_str()));
  if (!listing) return;
  const int folder_descriptor = dirfd(listing.get());
  const std::string prefix = PrefixFor(NameOf(path));
  // NOLINTNEXTLINE(concurrency-mt-unsafe): only a listing that threads share is unsafe.
  while (const dirent* entry = readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix) || !IsTemporaryName(name)) continue;
    const Descriptor file(
        openat(folder_descriptor, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat locked {};
    struct stat named {};
    // The name is checked to be still that file's once the lock is held.
    if (!file || flock(file.get(), LOCK_EX | LOCK_NB) != 0 || fstat(file.get(), &locked) != 0 ||
        fstatat(folder_descriptor, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        locked.st_dev != named.st_dev || locked.st_ino != named.st_ino) {
      continue;
    }
    unlinkat(folder_descriptor, entry->d_name, 0);
  }
}

// A fresh file, locked. One that a remover took for a dead writer's between its creation and the
// lock is gone from the folder by then, and another name is tried.
Descriptor CreateTemporary(const std::string& writing_path, bool& name_taken) {
  Descriptor descriptor(
      open(writing_path.c_str(), O_WRONLY | O_CLOEXEC | O_CREAT | O_EXCL, kNewFileMode));
  name_taken = !descriptor && errno == EEXIST;
  struct stat status {};
  if (descriptor && (flock(descriptor.get(), LOCK_EX) != 0 ||
                     fstat(descriptor.get(), &status) != 0 || status.st_nlink == 0)) {
    name_taken = true;
    return {};
  }
  return descriptor;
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
  // Renaming over it would hand this output to the other writer.
  if (!direct_ && IsTemporaryName(NameOf(path_))) return Fail(ErrorKind::BadArgument);

  if (direct_) {
    writing_path_ = path_;
    descriptor_ = tavrel::Descriptor(open(path_.c_str(), O_WRONLY | O_CLOEXEC));
  } else {
    RemoveDeadTemporaries(path_);
    bool name_taken = true;
    for (int attempt = 0; attempt < kNameAttempts && !descriptor_ && name_taken; ++attempt) {
      writing_path_ = TemporaryPath(path_);
      descriptor_ = CreateTemporary(writing_path_, name_taken);
    }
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
  if (direct_) {
    const bool closed = descriptor_.Close();
    writing_path_.clear();
    return closed ? kOk : Fail(ErrorKind::Write);
  }
  // The lock is held through the rename, or a remover could take the file for a dead writer's.
  const tavrel::Descriptor lock(dup(descriptor_.get()));
  const bool synced = fsync(descriptor_.get()) == 0;
  const bool closed = descriptor_.Close();
  if (!lock || !synced || !closed || rename(writing_path_.c_str(), path_.c_str()) != 0) {
    Discard();
    return Fail(ErrorKind::Write);
  }
  writing_path_.clear();
  SyncFolder(FolderOf(path_));
  return kOk;
}

void PendingFile::Discard() {
  // Removed while it is still locked, so that no remover takes it for another's.
  if (!direct_ && !writing_path_.empty()) unlink(writing_path_.c_str());
  descriptor_.Close();
  writing_path_.clear();
}

}  // namespace tavrel
