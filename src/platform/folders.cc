/*
 * Finds data files from where the running program and this library lie, and the desktop from the
 * user's settings. Errors are dropped and a fallback is taken instead, so callers get a path even
 * when nothing exists there.
 */
#include "platform/folders.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

#include "platform/ini.h"
#include "platform/path.h"
#include "platform/text.h"

namespace tavrel {
namespace {

namespace fs = std::filesystem;

std::string ExecutableFolder() {
  std::error_code ignored;
  return FolderOf(fs::read_symlink("/proc/self/exe", ignored).string());
}

std::string FindLibraryFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&FindLibraryFolder), &info) == 0) return ExecutableFolder();
  std::error_code error;
  const fs::path library = fs::canonical(info.dli_fname, error);
  return error ? ExecutableFolder() : FolderOf(library.string());
}

std::string Environment(const char* name, const std::string& fallback) {
  // A variable that is set but empty counts as unset, and so does every variable in a set-user-ID
  // program.
  const char* value = secure_getenv(name);
  return value && *value ? value : fallback;
}

}  // namespace

std::string FindDataFile(std::string_view relative_path) {
  std::string beside_host = JoinPath(ExecutableFolder(), relative_path);
  if (IsFileReadable(beside_host)) return beside_host;
  // Kept from the first call on: the loader may know the library by a relative path.
  static const std::string data_folder = JoinPath(FindLibraryFolder(), "tavrel");
  return JoinPath(data_folder, relative_path);
}

std::string DesktopFolder() {
  std::string home = Environment("HOME", ".");
  const std::string config = Environment("XDG_CONFIG_HOME", JoinPath(home, ".config"));
  const auto entry = ReadIniValue(JoinPath(config, "user-dirs.dirs"), "", "XDG_DESKTOP_DIR");
  std::string desktop = Environment("XDG_DESKTOP_DIR", entry.value_or(""));
  // With the home folder /home/a, the entry "$HOME/Desk" in quotes becomes /home/a/Desk.
  desktop = StrReplaceAll(StrReplaceAll(desktop, "\"", ""), "$HOME", home);
  std::error_code ignored;
  // An empty path is no directory, so a missing entry also leads to the home folder.
  return fs::is_directory(desktop, ignored) ? desktop : home;
}

}  // namespace tavrel
