#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tavrel {

/// The kinds of effect, each with the preset indexes that it knows. Another index adds no effect.
enum class SoxType {
  None = 0,
  Echo = 1,     ///< 0 to 2.
  Chorus = 2,   ///< 0 to 2.
  Reverb = 3,   ///< 0 to 9, or kCustomReverbIndex.
  Pitch = 4,    ///< -5 to 5, in steps of 50 cents.
  Compand = 5,  ///< 1 to 4, which are all the same.
  Custom = 6,
  CustomReverb = 100,
};

inline constexpr int kCustomReverbIndex = 100;

/// Reverberance, damping, room scale and stereo depth in percent, pre-delay in ms, wet gain in dB.
using SoxReverb = std::array<int, 6>;

/// An effect as SoX's command line would give it.
struct SoxCommand {
  std::string name;
  std::vector<std::string> arguments;
  bool essential = false;  ///< When SoX refuses it, the effects after it are left out too.
};

struct SoxSettings {
  double sample_rate = 0;
  int channels = 0;
  SoxType type = SoxType::None;
  int index = 0;
  std::optional<SoxReverb> reverb;
  std::optional<SoxCommand> custom;
};

/// The effects between a chain's input and output. They keep its rate and its channels.
std::vector<SoxCommand> SoxCommandsFor(const SoxSettings& settings);

std::vector<std::string> SplitSoxArguments(const std::string& text, char separator);

}  // namespace tavrel
