#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace tavrel {

/// Writes a tool's result whole or not at all. Throws on failure.
inline void WriteOutput(const std::string& path, std::string_view bytes) {
  const std::string partial = path + ".partial";
  std::ofstream file;
  file.exceptions(std::ios::failbit | std::ios::badbit);
  file.open(partial, std::ios::binary);
  file << bytes;
  file.close();
  std::filesystem::rename(partial, path);
}

}  // namespace tavrel
