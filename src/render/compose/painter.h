#pragma once

#include <map>
#include <string>

#include "platform/error.h"
#include "platform/work_crew.h"
#include "render/compose/canvas_cache.h"
#include "render/compose/wipe_reach.h"
#include "render/gl/fbo_pool.h"
#include "render/gl/quad.h"
#include "render/gl/texture_cache.h"
#include "render/program/program_registry.h"

namespace tavrel {

/// All GL objects of one context, and the state of the frame that is being drawn.
///
/// A step that fails is left out and noted here, and the frame goes on: a preview shows the rest of
/// it, while an export looks at `result` and gives up.
struct Painter {
  static constexpr int kCrewHelpers = 3;

  /// These return null, and note the failure, when the program cannot be had. The first two make it
  /// current.
  ShaderProgram* UseBaseProgram(const std::string& defines);
  ShaderProgram* UseEffect(VideoFilterType kind, const std::string& defines = {});
  HostShader* FindHostShader(HostShaderKind kind, const std::string& path);

  /// Keeps the first failure of the frame.
  void Note(int step_result) {
    if (result == kOk) result = step_result;
  }

  Quad quad;
  ProgramRegistry programs;
  TextureCache textures;
  FboPool targets;
  CanvasCache kept_canvases;
  /// What CommutesWithBlends has found, by filter and size.
  std::map<std::string, bool> commuting_filters;
  /// What DrawsAlikeInOnePass has found, by transition, filter and size.
  std::map<std::string, bool> one_pass_filters;
  /// Of the grey pictures of recent wipes, by picture key.
  std::map<uint64_t, WipeLevels> wipe_levels;
  /// Helps with the work on the processor that a frame's layers need before they are drawn.
  WorkCrew crew{kCrewHelpers};

  int64_t frame_pts = 0;
  Size frame_size;   ///< The pixels in which layers are placed and effects are measured.
  Size render_size;  ///< The pixels that are drawn.
  /// The frame is one of a transition or a fade, whose still pictures the frames after it show
  /// again: what it keeps is kept from its first sight.
  bool keeps_at_first_sight = false;
  int result = kOk;
};

/// One line of the text that selects a variant of a program.
std::string Define(std::string_view name, int value = 1);

}  // namespace tavrel
