#pragma once

#include <list>
#include <map>
#include <optional>
#include <string>

#include "engine/frame/filter_item.h"
#include "render/program/host_shader.h"
#include "render/program/shader_program.h"

namespace tavrel {

/// The programs of one context, each compiled at its first use. One that failed is remembered as
/// such, and its getter returns null.
class ProgramRegistry {
 public:
  /// The variant of the base program that `defines` selects.
  ShaderProgram* GetBaseProgram(const std::string& defines);

  /// The built-in program of the blur, mosaic, beauty, logo removal, blend, chroma key or face.
  ShaderProgram* GetShaderProgram(VideoFilterType kind, const std::string& defines = {});

  HostShader* GetHostShader(HostShaderKind kind, const std::string& path);

  /// As FindListedFilter, without reading the list again.
  const std::optional<std::string>& ListedFilter(int id);

  /// Ends a frame. Every clip may bring an animation of its own, so once there are many programs
  /// the animations that the frame did not draw are freed.
  void EvictUnusedAnimations();

  /// Lets the failed shaders be tried again, in case their files have been put right.
  void ForgetFailures();

 private:
  struct HostEntry {
    HostShaderKind kind;
    std::string path;
    HostShader shader;
    bool used = true;
  };

  ShaderProgram* GetBuiltIn(const char* vertex_file, const char* fragment_file,
                            const std::string& defines);

  std::map<std::string, ShaderProgram> built_in_;  ///< By fragment file and defines.
  std::list<HostEntry> host_shaders_;
  std::map<int, std::optional<std::string>> listed_filters_;
};

}  // namespace tavrel
