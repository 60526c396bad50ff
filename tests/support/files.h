#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tavrel::test {

/// A fresh folder that is removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);

/// Makes the folders on the way too. Returns the path.
std::string WriteFile(const std::string& path, std::string_view bytes);

bool Exists(const std::string& path);

/// Quotes a word for the shell.
std::string Quote(std::string_view word);

/// The standard output of a shell command. Throws when the command fails.
std::string RunCommand(const std::string& command);

/// A file that is made once by `make` and then shared, read-only, by all tests of the build.
/// `recipe` must tell it from every other file with that extension.
std::string Fixture(const std::string& recipe, const std::string& extension,
                    const std::function<void(const std::string& path)>& make);

/// A fixture made by `ffmpeg <arguments> <file>`.
std::string FfmpegFixture(const std::string& extension, const std::string& arguments);

}  // namespace tavrel::test
