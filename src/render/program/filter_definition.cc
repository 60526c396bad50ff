/*
 * Reads an effect's JSON description into a FilterDefinition, finds listed effects by number, and
 * picks the keyframe that applies at a given time. The small readers at the top accept a null or
 * wrongly typed node and give an empty or zero value, so callers chain them without checks. Values
 * are copied out of the tree, which is freed when reading ends. Shader paths are read before
 * textures, whose names are relative to the fragment shader's folder.
 */
#include "render/program/filter_definition.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "platform/folders.h"
#include "platform/ini.h"
#include "platform/owner.h"
#include "platform/path.h"
#include "platform/text.h"

namespace tavrel {
namespace {

constexpr size_t kMaxDefinitionBytes = size_t{8} << 20;
constexpr size_t kMaxArrayValues = 1024;
constexpr size_t kMatrixSide = 4;
// In seconds; used when no keyframe has a time above 0.
constexpr double kDefaultKeyframePeriod = 3;

enum class UniformParamType { Int, Float, FloatArray, Matrix4x4 };

Owner<cJSON, cJSON_Delete> Parse(const std::string& text) {
  // Each parse writes cJSON's process-wide error position.
  static std::mutex mutex;
  const std::lock_guard lock(mutex);
  return Owner<cJSON, cJSON_Delete>(cJSON_Parse(text.c_str()));
}

// cJSON_GetObjectItem ignores case, so "fragshader" is found as "fragShader" too.
const cJSON* Member(const cJSON* object, const char* name) {
  return cJSON_IsObject(object) ? cJSON_GetObjectItem(object, name) : nullptr;
}

// Follows the links between siblings, since cJSON_GetArrayItem would walk from the start for each
// index.
std::vector<const cJSON*> ElementsOf(const cJSON* array) {
  std::vector<const cJSON*> elements;
  if (!cJSON_IsArray(array)) return elements;
  for (const cJSON* element = array->child; element; element = element->next) {
    elements.push_back(element);
  }
  return elements;
}

std::string TextOf(const cJSON* item) { return cJSON_IsString(item) ? item->valuestring : ""; }

// Finite, and within the range of a float.
double NumberOf(const cJSON* item) {
  // A JSON number such as 1e39 would overflow the later cast to float; here it becomes the largest
  // float.
  constexpr double kLimit = std::numeric_limits<float>::max();
  return cJSON_IsNumber(item) ? std::clamp(item->valuedouble, -kLimit, kLimit) : 0;
}

std::vector<float> NumbersOf(const cJSON* array) {
  std::vector<float> numbers;
  for (const cJSON* element : ElementsOf(array)) {
    if (numbers.size() < kMaxArrayValues) numbers.push_back(static_cast<float>(NumberOf(element)));
  }
  return numbers;
}

// Gives 16 values row by row, or nothing unless there are 4 rows. Reading stops at the first row
// that has not 4 numbers, and zeros fill the rest: if the third row is short, 8 values are kept
// and 8 are zero.
std::optional<std::vector<float>> MatrixOf(const cJSON* value) {
  const std::vector<const cJSON*> rows = ElementsOf(value);
  if (rows.size() != kMatrixSide) return std::nullopt;
  std::vector<float> matrix;
  for (const cJSON* row : rows) {
    const std::vector<float> numbers = NumbersOf(row);
    if (numbers.size() != kMatrixSide) break;
    matrix.insert(matrix.end(), numbers.begin(), numbers.end());
  }
  matrix.resize(kMatrixSide * kMatrixSide);
  return matrix;
}

std::optional<std::vector<float>> ValuesOf(const cJSON* value, UniformParamType type) {
  if (type == UniformParamType::Matrix4x4) return MatrixOf(value);
  if (type == UniformParamType::FloatArray) return NumbersOf(value);
  // A scalar may be written bare or as an array, whose first element counts; an empty array gives
  // 0. For Int, 2.7 becomes 2 and -2.7 becomes -2.
  const auto number = static_cast<float>(NumberOf(cJSON_IsArray(value) ? value->child : value));
  return std::vector{type == UniformParamType::Int ? std::trunc(number) : number};
}

std::optional<UniformParamType> TypeNamed(std::string_view name) {
  const std::string lower = ToLower(name);
  if (lower == "int") return UniformParamType::Int;
  if (lower == "float") return UniformParamType::Float;
  if (lower == "floatarray" || lower == "framearray") return UniformParamType::FloatArray;
  if (lower == "matrix4x4") return UniformParamType::Matrix4x4;
  return std::nullopt;
}

void ReadUniformParam(const cJSON* item, FilterDefinition& definition) {
  UniformParam param{TextOf(Member(item, "paramName"))};
  const auto type = TypeNamed(TextOf(Member(item, "type")));
  const std::vector<const cJSON*> frames = ElementsOf(Member(item, "frameArray"));
  // Without a name, a known type and at least one frame, the parameter is left out. If it has
  // frames but none can be read, it is still added, and KeyframeAt returns null for it.
  if (param.paramName.empty() || !type || frames.empty()) return;

  for (const cJSON* frame : frames) {
    const cJSON* time = Member(frame, "time");
    const cJSON* value = Member(frame, "value");
    if (!time || !value) continue;
    if (auto values = ValuesOf(value, *type)) {
      param.keyframes.push_back({NumberOf(time), std::move(*values)});
    }
  }
  definition.uniform_params.push_back(std::move(param));
}

// False when a picture lies outside `own_folder`.
bool ReadTextureParam(const cJSON* item, const std::string& own_folder,
                      FilterDefinition& definition) {
  TextureParam param{TextOf(Member(item, "paramName"))};
  if (param.paramName.empty()) return true;

  const std::string folder = FolderOf(definition.fragment_path);
  const cJSON* source = Member(item, "source");
  std::vector<const cJSON*> names = ElementsOf(source);
  // `source` may be one name or an array of names. Anything that is not a string adds an empty
  // path, so the other sources keep their positions.
  if (names.empty()) names.push_back(source);
  for (const cJSON* name : names) {
    param.sources.push_back(cJSON_IsString(name) ? JoinPath(folder, TextOf(name)) : "");
    if (!param.sources.back().empty() && !LiesWithin(param.sources.back(), own_folder)) {
      return false;
    }
  }
  definition.texture_params.push_back(std::move(param));
  return true;
}

// False when the shader lies outside `folder`.
bool ReadShaderPath(const cJSON* name, const std::string& folder, std::string& path) {
  // Only a path outside the folder counts as failure. With a missing name or an unreadable file,
  // `path` keeps what the caller put there.
  if (!cJSON_IsString(name)) return true;
  std::string candidate = JoinPath(folder, TextOf(name));
  if (!LiesWithin(candidate, folder)) return false;
  if (IsFileReadable(candidate)) path = std::move(candidate);
  return true;
}

bool ReadFiles(const cJSON* root, const std::string& folder, FilterDefinition& definition) {
  // The fragment path must be set first, because ReadTextureParam takes its folder from it.
  if (!ReadShaderPath(Member(root, "fragShader"), folder, definition.fragment_path) ||
      !ReadShaderPath(Member(root, "vertShader"), folder, definition.vertex_path)) {
    return false;
  }
  return std::ranges::all_of(ElementsOf(Member(root, "textureParams")), [&](const cJSON* item) {
    return ReadTextureParam(item, folder, definition);
  });
}

}  // namespace

// If the JSON cannot be parsed, the root is null: duration becomes 0, the key empty, and the paths
// stay as they came in. A shader or texture outside the JSON file's folder empties the whole
// definition, including what was read before.
void ReadFilterJson(const std::string& json_path, FilterDefinition& definition) {
  const auto tree = Parse(ReadWholeFile(json_path, kMaxDefinitionBytes).value_or(""));
  const cJSON* root = tree.get();
  definition.duration = NumberOf(Member(root, "duration"));
  definition.key = TextOf(Member(root, "name"));
  for (const cJSON* item : ElementsOf(Member(root, "uniformParams"))) {
    ReadUniformParam(item, definition);
  }
  // An effect is a folder that a host may take from anyone: it reads no file of the host's.
  if (!ReadFiles(root, FolderOf(json_path), definition)) definition = {};
}

std::optional<std::string> FindListedFilter(int id) {
  const std::string list = FindDataFile("data/filter/setting.ini");
  const auto name = ReadIniValue(list, "Data", std::to_string(id));
  if (!name || name->empty()) return std::nullopt;
  // An entry named "Blur" leads to Blur/Blur.frag beside the list.
  return JoinPath(JoinPath(FolderOf(list), *name), *name + ".frag");
}

// Returns the first keyframe, in file order, whose time is not before `seconds`, after folding
// `seconds` into one round. The pointer leads into `param`, so it holds only while the keyframes
// are unchanged.
const UniformKeyframe* KeyframeAt(const UniformParam& param, double seconds) {
  const std::vector<UniformKeyframe>& keyframes = param.keyframes;
  if (keyframes.empty()) return nullptr;

  // The latest time is searched for, as nothing sorts the keyframes.
  const double last = std::ranges::max_element(keyframes, {}, &UniformKeyframe::time)->time;
  const double period = last > 0 ? last : kDefaultKeyframePeriod;
  // The end of a round still belongs to that round.
  if (seconds > period) seconds -= period * (std::ceil(seconds / period) - 1);
  const auto found = std::ranges::find_if(
      keyframes, [&](const UniformKeyframe& keyframe) { return keyframe.time >= seconds; });
  // The first keyframe stands in when none is late enough, as for a single one at time 0.
  return found != keyframes.end() ? &*found : &keyframes.front();
}

}  // namespace tavrel
