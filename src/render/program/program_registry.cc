/*
 * Finds or makes the programs that drawing asks for and keeps them in node-based containers, so a
 * pointer handed out stays good while other entries come and go. Built-in programs share one map,
 * and host programs a list searched by kind and path. A failed entry stays and yields null until
 * ForgetFailures drops it. EvictUnusedAnimations reads the marks that GetHostShader sets, then
 * clears them for the next frame.
 */
#include "render/program/program_registry.h"

#include <algorithm>
#include <array>

namespace tavrel {
namespace {

constexpr size_t kEvictionThreshold = 10;

struct EffectFiles {
  VideoFilterType kind;
  const char* vertex;
  const char* fragment;
};

constexpr std::array<EffectFiles, 7> kEffectFiles = {{
    {VFT_ID_MASK, "General.vsh", "gauss.frag"},
    {VFT_ID_MOSAIC, "General.vsh", "mosaic.frag"},
    {VFT_ID_BEAUTY, "Beauty.vert", "Beauty.frag"},
    {VFT_ID_DELOGO, "DeLogo.vert", "DeLogo.frag"},
    {VFT_ID_BLEND, "blend.vert", "blend.frag"},
    {VFT_ID_CHROMA_KEY, "Cutout.vert", "Cutout.frag"},
    {VFT_ID_DLIB_FACE, "dy_face.vert", "dy_face.frag"},
}};

}  // namespace

ShaderProgram* ProgramRegistry::GetBaseProgram(const std::string& defines) {
  return GetBuiltIn("General.vsh", "General.fsh", "#define BASE_PROGRAM\n" + defines);
}

// A kind that has no row in the table gives null, with nothing compiled or remembered.
ShaderProgram* ProgramRegistry::GetShaderProgram(VideoFilterType kind, const std::string& defines) {
  const auto* files = std::ranges::find(kEffectFiles, kind, &EffectFiles::kind);
  if (files == kEffectFiles.end()) return nullptr;
  return GetBuiltIn(files->vertex, files->fragment, defines);
}

ShaderProgram* ProgramRegistry::GetBuiltIn(const char* vertex_file, const char* fragment_file,
                                           const std::string& defines) {
  // The key leaves out the vertex file. That works because each fragment file is paired with one
  // vertex file; a second pairing would get the program of the first.
  const auto [entry, is_new] = built_in_.try_emplace(fragment_file + defines);
  ShaderProgram& program = entry->second;
  if (is_new) {
    program.qvVELoadShaderProgram(
        {BuiltInShader(vertex_file), BuiltInShader(fragment_file), defines});
  }
  return program ? &program : nullptr;
}

HostShader* ProgramRegistry::GetHostShader(HostShaderKind kind, const std::string& path) {
  const auto found = std::ranges::find_if(host_shaders_, [&](const HostEntry& entry) {
    return entry.kind == kind && entry.path == path;
  });
  HostEntry& entry = found != host_shaders_.end()
                         ? *found
                         : host_shaders_.emplace_back(kind, path, HostShader(kind, path));
  entry.used = true;
  return entry.shader ? &entry.shader : nullptr;
}

const std::optional<std::string>& ProgramRegistry::ListedFilter(int id) {
  const auto [entry, is_new] = listed_filters_.try_emplace(id);
  if (is_new) entry->second = FindListedFilter(id);
  return entry->second;
}

void ProgramRegistry::EvictUnusedAnimations() {
  // Built-in programs count towards the threshold but are not freed: 7 of them and 3 host programs
  // are enough to start the eviction.
  if (built_in_.size() + host_shaders_.size() >= kEvictionThreshold) {
    host_shaders_.remove_if([](const HostEntry& entry) {
      return entry.kind == HostShaderKind::Animation && !entry.used;
    });
  }
  for (HostEntry& entry : host_shaders_) entry.used = false;
}

// Only entries whose getters returned null go, so no pointer that a caller holds is left dangling.
void ProgramRegistry::ForgetFailures() {
  std::erase_if(built_in_, [](const auto& entry) { return !entry.second; });
  host_shaders_.remove_if([](const HostEntry& entry) { return !entry.shader; });
}

}  // namespace tavrel
