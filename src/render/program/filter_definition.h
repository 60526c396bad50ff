#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavrel {

struct UniformKeyframe {
  double time = 0;  ///< In seconds.
  std::vector<float> values;
};

struct UniformParam {
  std::string paramName;
  std::vector<UniformKeyframe> keyframes;  ///< In the order of the definition.
};

struct TextureParam {
  std::string paramName;
  std::vector<std::string> sources;  ///< The paths of its pictures; at least one, which may be "".
};

/// A host's filter, transition or animation. docs/filters.md describes the file.
struct FilterDefinition {
  std::string vertex_path;  ///< Empty for the built-in vertex shader.
  std::string fragment_path;
  std::string key;
  double duration = 0;  ///< Of one round of the texture pictures, in seconds; 0 for none.
  std::vector<UniformParam> uniform_params;
  std::vector<TextureParam> texture_params;
};

/// Adds what the file says to `definition`. What is missing or damaged is passed over. A file that
/// names a shader or a picture outside its own folder empties `definition`, which then cannot be
/// drawn.
void ReadFilterJson(const std::string& json_path, FilterDefinition& definition);

/// The fragment shader of the filter that "setting.ini" lists under `id`.
std::optional<std::string> FindListedFilter(int id);

/// The keyframe that holds at `seconds`; the keyframes repeat. Null when there is none.
const UniformKeyframe* KeyframeAt(const UniformParam& param, double seconds);

}  // namespace tavrel
