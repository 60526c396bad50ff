/*
 * Gives tests temporary folders, whole-file reading and writing, shell commands and a store of
 * generated files. FfmpegFixture builds on Fixture, RunCommand and Quote, and failures are thrown
 * as exceptions.
 */
#include "support/files.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tavrel::test {

namespace fs = std::filesystem;

TempDir::TempDir() : path_(fs::temp_directory_path() / "tavrel-test-XXXXXX") {
  // mkdtemp replaces the six X in place, so path_ then holds the real name.
  if (!mkdtemp(path_.data())) throw std::runtime_error("cannot make " + path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error code overload keeps the destructor from throwing when something cannot be removed.
  fs::remove_all(path_, ignored);
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return std::move(bytes).str();
}

std::string WriteFile(const std::string& path, std::string_view bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream file(path, std::ios::binary);
  // Without the flush, a full disk could show only when the file closes, where the error would be
  // lost.
  if (!(file << bytes << std::flush)) throw std::runtime_error("cannot write " + path);
  return path;
}

bool Exists(const std::string& path) { return fs::exists(path); }

std::string Quote(std::string_view word) {
  std::string quoted = "'";
  // A quote inside the word closes the string, adds an escaped quote and opens it again: it's
  // becomes 'it'\''s'.
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string RunCommand(const std::string& command) {
  std::FILE* pipe = popen(command.c_str(), "re");
  if (!pipe) throw std::runtime_error("cannot start: " + command);
  std::string output;
  std::array<char, 65536> block;
  while (const size_t count = std::fread(block.data(), 1, block.size(), pipe)) {
    output.append(block.data(), count);
  }
  if (pclose(pipe) != 0) throw std::runtime_error("failed: " + command);
  return output;
}

std::string Fixture(const std::string& recipe, const std::string& extension,
                    const std::function<void(const std::string& path)>& make) {
  // The name comes from the recipe alone, so an equal recipe finds the file again, in later runs
  // too.
  const std::string stem =
      TAVREL_FIXTURE_DIR "/" + std::to_string(std::hash<std::string>{}(recipe));
  const std::string path = stem + extension;
  if (Exists(path)) return path;

  // Tests run side by side: each makes its own draft, and the first to finish publishes it.
  fs::create_directories(TAVREL_FIXTURE_DIR);
  // The draft keeps the extension, from which ffmpeg chooses the format.
  const std::string draft = stem + "-" + std::to_string(gettid()) + extension;
  make(draft);
  std::error_code lost_the_race;
  // A hard link fails if the name is taken, so a published file is never replaced or seen half
  // written.
  fs::create_hard_link(draft, path, lost_the_race);
  fs::remove(draft);
  return path;
}

std::string FfmpegFixture(const std::string& extension, const std::string& arguments) {
  return Fixture(arguments, extension, [&](const std::string& path) {
    RunCommand("ffmpeg -nostdin -v error -y " + arguments + " " + Quote(path));
  });
}

}  // namespace tavrel::test
