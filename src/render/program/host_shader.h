#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "render/program/filter_definition.h"
#include "render/program/shader_program.h"

namespace tavrel {

enum class HostShaderKind { Filter, Transition, Animation };

/// How far an effect has come.
struct EffectClock {
  double progress = 0;  ///< 0 to 100.
  double duration = 3;  ///< In seconds. This is what an effect of unknown length is taken to last.

  double Seconds() const { return progress * duration / 100; }
};

/// A program that the host wrote, with its definition and the pictures that it samples.
/// docs/filters.md says what such a program can rely on.
class HostShader {
 public:
  /// `path` names a definition or a fragment shader.
  HostShader(HostShaderKind kind, const std::string& path);

  /// False when the program did not compile or link.
  explicit operator bool() const { return static_cast<bool>(program_); }

  /// Makes the program current, with all its inputs. `to` is the incoming picture of a transition,
  /// and for the other kinds the same as `from`.
  void Use(const Texture& from, const Texture& to, EffectClock clock);

  /// The same with every pixel at full alpha. False, and nothing current, when that variant cannot
  /// be had.
  bool UseOpaque(const Texture& from, const Texture& to, EffectClock clock);

  /// Makes current this transition with `filter` drawn over it, as one program that writes every
  /// pixel at full alpha: the same as the transition over the black ground, and the filter over
  /// that. False, and nothing current, when the two cannot be drawn in one pass; the filter must
  /// read the picture below it only at the pixel that it writes (FilteredTransitionText).
  bool UseWithFilter(HostShader& filter, const Texture& from, const Texture& to, EffectClock clock,
                     EffectClock filter_clock);

  /// Whether it sets every pixel of the frame: it neither moves the quad nor discards.
  bool WritesEveryPixel() const { return writes_every_pixel_; }

  /// Whether what it draws from one picture may change with the clock.
  bool FollowsClock() const { return follows_clock_; }

 private:
  struct SourceTexture {
    /// A picture that cannot be read leaves the last one in place, or else transparency, and is
    /// tried again at the next draw. A picture larger than `most` is shrunk to it, but a table,
    /// which no shrinking leaves whole, is refused.
    void Show(size_t frame, const std::string& path, Size most, bool is_table);

    Texture texture;
    std::optional<size_t> current_frame;
    Size loaded_within;
  };

  bool FindFollowsClock() const;
  bool HasOwnVertex() const;
  ShaderFiles FilesOf(bool opaque_output) const;
  std::optional<std::string> FragmentText() const;
  ShaderProgram LoadWithFilter(const HostShader& filter) const;
  void SetInputs(const Texture& from, const Texture& to, EffectClock clock);
  /// Sets them in a program that is current.
  void SetInputsOf(ShaderProgram& program, const Texture& from, const Texture& to,
                   EffectClock clock);
  ShaderProgram& Current() { return opaque_current_ ? opaque_program_ : program_; }
  void SetPictures(ShaderProgram& program, const Texture& from, const Texture& to);
  void SetTimes(ShaderProgram& program, EffectClock clock);
  void SetUniformParams(ShaderProgram& program, EffectClock clock);
  void SetTextureParams(ShaderProgram& program, const Texture& from, const Texture& to,
                        EffectClock clock);
  const Texture& LookupTexture();

  HostShaderKind kind_;
  std::string path_;
  FilterDefinition definition_;
  ShaderProgram program_;
  ShaderProgram opaque_program_;  ///< Made when first asked for.
  bool opaque_tried_ = false;
  bool opaque_current_ = false;
  std::vector<SourceTexture> sources_;  ///< One for each texture parameter.
  SourceTexture lookup_;
  bool follows_clock_ = true;
  bool writes_every_pixel_ = false;
  /// With each filter drawn over it in one pass, by the filter's path; empty where it cannot be.
  std::map<std::string, ShaderProgram> with_filters_;
};

/// Whether the program that `path` names may draw otherwise at another instant, as its text tells
/// without a GL context: it names the clock, or a parameter has keyframes. True when in doubt.
bool MayFollowClock(HostShaderKind kind, const std::string& path);

/// The files that such a program may read: its definition, shaders and pictures. Some of them may
/// not exist.
std::vector<std::string> FilesOfHostShader(HostShaderKind kind, const std::string& path);

}  // namespace tavrel
