/*
 * Loads a host's transition, filter or animation as a shader program and feeds it pictures, times
 * and parameters for each drawing. The constructor reads the definition and loads the plain
 * program; the opaque one and those joined with a filter are loaded on first use and tried only
 * once. Use, UseOpaque and UseWithFilter each choose a program and then pass through SetInputsOf,
 * which limits the clock's progress before anything reads it. The free functions at the end answer
 * questions about a shader from its files alone, without loading a program.
 */
#include "render/program/host_shader.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "media/picture/picture_io.h"
#include "platform/path.h"
#include "platform/text.h"
#include "render/program/filtered_transition.h"
#include "render/program/shader_text.h"

namespace tavrel {
namespace {

// Goes out as `iDuration`. Outside filters `iTime` is the progress from 0 to 100, so `iTime /
// iDuration` runs from 0 to 1.
constexpr float kChannelDuration = 100;

// A table of every 8-bit colour has 4096 x 4096 entries; a larger picture is no look-up table.
constexpr Size kLargestTable{4096, 4096};
// Makes a filter's `iTime` run from 0 to 10 where the progress runs from 0 to 100.
constexpr double kFilterChannelTimeScale = 0.1;

// What SetTimes hands a program.
constexpr std::array kClockUniforms = {"progress", "time", "iTime"};

// For a path that is not JSON, the fragment path is set before "config.json" is read, so that a
// file which empties the definition takes this path away too. An animation that is not JSON gets
// an empty definition.
FilterDefinition ReadDefinition(HostShaderKind kind, const std::string& path) {
  FilterDefinition definition;
  if (HasExtension(path, {".json"})) {
    ReadFilterJson(path, definition);
  } else if (kind != HostShaderKind::Animation) {
    definition.fragment_path = path;
    if (kind == HostShaderKind::Filter) {
      ReadFilterJson(FileBeside(path, "config.json"), definition);
    }
  }
  return definition;
}

std::string LookupPath(const FilterDefinition& definition) {
  return FileBeside(definition.fragment_path, "Lut.png");
}

// With 4 frames and a round of 2 s, 2.5 s is a share of 0.25 and gives frame 1. Without a round
// the progress decides; at 100 the share is 1 and would give frame 4, hence the limit to the last
// one. `frame_count` must not be 0, or the limit wraps around.
size_t FrameIndex(size_t frame_count, double round_seconds, EffectClock clock) {
  const double share = round_seconds > 0 ? std::fmod(clock.Seconds(), round_seconds) / round_seconds
                                         : clock.progress / 100;
  return std::min(static_cast<size_t>(share * static_cast<double>(frame_count)), frame_count - 1);
}

// A single keyframe or picture holds all the time, so only a list of two or more makes the shader
// change.
bool HasKeyframes(const FilterDefinition& definition) {
  const auto changes = [](const auto& list) { return list.size() > 1; };
  return std::ranges::any_of(definition.uniform_params, changes, &UniformParam::keyframes) ||
         std::ranges::any_of(definition.texture_params, changes, &TextureParam::sources);
}

}  // namespace

void HostShader::SourceTexture::Show(size_t frame, const std::string& path, Size most,
                                     bool is_table) {
  static constexpr std::array<uint8_t, kBytesPerPixel> kTransparent{};
  // A picture is read again when the frame or the size limit changes, not on each drawing.
  if (current_frame == frame && loaded_within == most) return;
  Picture picture =
      is_table ? GDIPlusReadImageNoLargerThan(path, most) : GDIPlusReadImageWithin(path, most);
  if (picture) {
    if (!is_table) ReverseRows(picture.View());
    texture.Load(picture.View());
    // Set only after a picture was read. After a failure the earlier picture stays in place, and
    // the next call tries the file again.
    current_frame = frame;
    loaded_within = most;
  } else if (!texture) {
    // One transparent pixel, so that the sampler has a texture even if no picture could ever be
    // read.
    texture.Load({kTransparent.data(), {1, 1}});
  }
}

// `sources_` has one entry for each texture parameter, in the same order; SetTextureParams uses
// one index for both. Its size comes from `definition_`, which has to be initialized first.
HostShader::HostShader(HostShaderKind kind, const std::string& path)
    : kind_(kind),
      path_(path),
      definition_(ReadDefinition(kind, path)),
      sources_(definition_.texture_params.size()) {
  program_.qvVELoadShaderProgram(FilesOf(/*opaque_output=*/false));
  // Asks the loaded program for its uniforms, so it has to come after the loading.
  follows_clock_ = FindFollowsClock();
  const auto fragment = FragmentText();
  writes_every_pixel_ = !HasOwnVertex() && fragment && !HasWord(*fragment, "discard");
}

std::optional<std::string> HostShader::FragmentText() const {
  return ReadShaderFile({definition_.fragment_path, definition_.key});
}

// An animation is drawn with the built-in vertex shader even if its definition names another.
bool HostShader::HasOwnVertex() const {
  return !definition_.vertex_path.empty() && kind_ != HostShaderKind::Animation;
}

ShaderFiles HostShader::FilesOf(bool opaque_output) const {
  return {.vertex = HasOwnVertex() ? ShaderFile{definition_.vertex_path, definition_.key}
                                   : BuiltInShader("General.vsh"),
          .fragment = {definition_.fragment_path, definition_.key},
          .opaque_output = opaque_output};
}

bool HostShader::FindFollowsClock() const {
  return std::ranges::any_of(kClockUniforms,
                             [&](const char* name) { return program_.Has(name); }) ||
         HasKeyframes(definition_);
}

void HostShader::Use(const Texture& from, const Texture& to, EffectClock clock) {
  opaque_current_ = false;
  SetInputs(from, to, clock);
}

bool HostShader::UseOpaque(const Texture& from, const Texture& to, EffectClock clock) {
  // The flag is set before the loading and whatever its outcome, so a shader that fails is not
  // compiled again on each drawing. On false nothing has been bound or set, and the caller can
  // still turn to Use.
  if (!std::exchange(opaque_tried_, true)) {
    opaque_program_.qvVELoadShaderProgram(FilesOf(/*opaque_output=*/true));
  }
  if (!opaque_program_) return false;
  opaque_current_ = true;
  SetInputs(from, to, clock);
  return true;
}

// Gives an empty program when the two cannot be joined. The joint program has a single vertex
// shader, and `writes_every_pixel_` on both sides makes sure that it is the built-in one for each.
ShaderProgram HostShader::LoadWithFilter(const HostShader& filter) const {
  ShaderProgram program;
  // A parameter may name a scene, and one without a picture at some instant leaves its sampler
  // unset, which then reads the picture.
  const auto may_name_a_picture = [](const TextureParam& param) {
    return EqualsIgnoringCase(param.paramName, "from") ||
           EqualsIgnoringCase(param.paramName, "to") ||
           std::ranges::any_of(param.sources, &std::string::empty);
  };
  const std::vector<TextureParam>& params = filter.definition_.texture_params;
  if (kind_ != HostShaderKind::Transition || filter.kind_ != HostShaderKind::Filter ||
      !writes_every_pixel_ || !filter.writes_every_pixel_ ||
      std::ranges::any_of(params, may_name_a_picture)) {
    return program;
  }
  const std::optional<std::string> transition = FragmentText();
  const std::optional<std::string> over = filter.FragmentText();
  if (!transition || !over) return program;
  // These are the samplers that SetTextureParams will set, which is what FilteredTransitionText
  // asks for.
  std::vector<std::string> set_samplers(params.size());
  std::ranges::transform(params, set_samplers.begin(), &TextureParam::paramName);
  ShaderFiles files = FilesOf(/*opaque_output=*/true);
  files.fragment_text = FilteredTransitionText(*transition, *over, set_samplers);
  if (files.fragment_text) program.qvVELoadShaderProgram(files);
  return program;
}

bool HostShader::UseWithFilter(HostShader& filter, const Texture& from, const Texture& to,
                               EffectClock clock, EffectClock filter_clock) {
  // A failed attempt leaves its empty program in the map, so the same filter path is not tried
  // again.
  auto [entry, is_new] = with_filters_.try_emplace(filter.path_);
  ShaderProgram& program = entry->second;
  if (is_new) program = LoadWithFilter(filter);
  if (!program) return false;
  program.Use();
  SetInputsOf(program, from, to, clock);
  // The transition's values go in first, under their plain names. With the prefix, a filter's
  // parameter `amount` then reaches `tavrelFilter_amount`.
  program.SetNamePrefix(std::string(kFilterNamePrefix));
  filter.SetInputsOf(program, from, from, filter_clock);
  return true;
}

void HostShader::SetInputs(const Texture& from, const Texture& to, EffectClock clock) {
  Current().Use();
  SetInputsOf(Current(), from, to, clock);
}

void HostShader::SetInputsOf(ShaderProgram& program, const Texture& from, const Texture& to,
                             EffectClock clock) {
  // Gives 0 to 100: 150 becomes 100, and -5 becomes 0. A NaN fails the comparison and becomes 0
  // too.
  clock.progress = clock.progress > 0 ? std::min(clock.progress, 100.0) : 0;
  SetPictures(program, from, to);
  SetTimes(program, clock);
  SetUniformParams(program, clock);
  SetTextureParams(program, from, to, clock);
}

void HostShader::SetPictures(ShaderProgram& program, const Texture& from, const Texture& to) {
  for (const char* name : {"inputImageTexture", "currentFrameTexture", "iChannel[0]", "from"}) {
    program.Set(name, from);
  }
  program.Set("to", to);
  // Asking first keeps "Lut.png" from being read for a program without this channel.
  if (program.Has("iChannel[1]")) {
    program.Set("iChannel[1]", kind_ == HostShaderKind::Filter ? LookupTexture() : to);
  }
  program.Set("resolution", from.size());
  program.Set("iResolution", from.size());
}

void HostShader::SetTimes(ShaderProgram& program, EffectClock clock) {
  double time = clock.Seconds();
  double channel_time = clock.progress;
  if (kind_ == HostShaderKind::Filter) {
    // A filter's `time` is the clock's duration if it has parameters, and otherwise the progress
    // from 0 to 100, not seconds.
    const bool has_params = !definition_.uniform_params.empty() || !sources_.empty();
    time = has_params ? clock.duration : clock.progress;
    channel_time *= kFilterChannelTimeScale;
  }
  program.Set("progress", static_cast<float>(clock.progress / 100));
  program.Set("time", static_cast<float>(time));
  program.Set("iTime", static_cast<float>(channel_time));
  program.Set("iDuration", kChannelDuration);
}

void HostShader::SetUniformParams(ShaderProgram& program, EffectClock clock) {
  for (const UniformParam& param : definition_.uniform_params) {
    // Without a keyframe the uniform is left as it is.
    if (const UniformKeyframe* keyframe = KeyframeAt(param, clock.Seconds())) {
      program.Set(param.paramName, keyframe->values);
    }
  }
}

void HostShader::SetTextureParams(ShaderProgram& program, const Texture& from, const Texture& to,
                                  EffectClock clock) {
  for (size_t i = 0; i < sources_.size(); ++i) {
    const auto& [name, paths] = definition_.texture_params[i];
    // Either name, in any case, stands for a scene, and the parameter's own pictures are then not
    // read.
    if (EqualsIgnoringCase(name, "from") || EqualsIgnoringCase(name, "to")) {
      program.Set(name, EqualsIgnoringCase(name, "from") ? from : to);
      continue;
    }
    const size_t frame = FrameIndex(paths.size(), definition_.duration, clock);
    // An empty path means no picture at this instant. A name that the program lacks is skipped
    // before its file is read.
    if (paths[frame].empty() || !program.Has(name)) continue;

    sources_[i].Show(frame, paths[frame], from.size(), /*is_table=*/false);
    program.Set(name, sources_[i].texture);
  }
}

// A table, not a picture: look-up code counts its rows from the top, so they stay in file order.
const Texture& HostShader::LookupTexture() {
  // Frame and limit are the same on each call, so the table is read once, unless reading fails.
  lookup_.Show(0, LookupPath(definition_), kLargestTable, /*is_table=*/true);
  return lookup_.texture;
}

// Leans towards true: a shader that cannot be read counts as following the clock, and a word in
// the text is enough, even if the program would not use it.
bool MayFollowClock(HostShaderKind kind, const std::string& path) {
  const FilterDefinition definition = ReadDefinition(kind, path);
  if (HasKeyframes(definition)) return true;
  std::vector<ShaderFile> files = {{definition.fragment_path, definition.key}};
  if (!definition.vertex_path.empty()) files.push_back({definition.vertex_path, definition.key});
  return std::ranges::any_of(files, [](const ShaderFile& file) {
    const std::optional<std::string> text = ReadShaderFile(file);
    return !text || std::ranges::any_of(kClockUniforms,
                                        [&](const char* name) { return HasWord(*text, name); });
  });
}

// The list may hold empty paths, as for a built-in vertex shader, and repeats, as `path` is often
// the fragment path too. Whether the files exist is not checked.
std::vector<std::string> FilesOfHostShader(HostShaderKind kind, const std::string& path) {
  const FilterDefinition definition = ReadDefinition(kind, path);
  std::vector<std::string> files = {path, definition.fragment_path, definition.vertex_path,
                                    LookupPath(definition)};
  if (kind == HostShaderKind::Filter) files.push_back(FileBeside(path, "config.json"));
  for (const TextureParam& param : definition.texture_params) {
    files.insert(files.end(), param.sources.begin(), param.sources.end());
  }
  return files;
}

}  // namespace tavrel
