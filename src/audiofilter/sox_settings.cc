/*
 * Turns the settings into a list of SoX commands, each an effect name with its arguments as text,
 * in the order in which the chain is to run them. SoxCommandsFor picks a helper by type, and the
 * helpers look up presets or compute values from the index. An empty list stands for no effect,
 * and is also the answer to an index out of range.
 */
#include "audiofilter/sox_settings.h"

#include <cmath>
#include <span>
#include <sstream>

namespace tavrel {
namespace {

using Commands = std::vector<SoxCommand>;

constexpr std::array kEchoPresets = {
    "0.9 0.8 80 0.2 160 0.1 240 0.02",
    "0.9 0.8 150 0.2 300 0.1 450 0.02",
    "0.9 0.8 200 0.2 400 0.1 600 0.02",
};

constexpr std::array kChorusPresets = {
    "0.8 0.8 70 0.5 0.3 2 -t",
    "0.8 0.8 50 0.5 0.25 2 -t 60 0.32 0.4 1.3 -s",
    "0.8 0.8 50 0.5 0.25 2 -t 60 0.32 0.4 2.3 -t 40 0.3 0.3 1.3 -s",
};

constexpr std::array<SoxReverb, 10> kReverbPresets = {{
    {60, 50, 60, 50, 0, 0},
    {75, 50, 80, 75, 0, 0},
    {85, 50, 90, 90, 0, 0},
    {70, 55, 70, 55, 0, 4},
    {35, 20, 5, 20, 0, 8},
    {85, 50, 10, 40, 0, 8},
    {10, 70, 25, 5, 20, 2},
    {40, 40, 70, 90, 20, 6},
    {70, 50, 40, 90, 40, 0},
    {30, 50, 80, 50, 0, 0},
}};
constexpr size_t kStereoDepth = 3;

constexpr char kCompander[] = "0.3,1 6:-70,-60,-20 -5 -90 0.2";
constexpr int kCompandPresets = 4;

constexpr int kMaxPitchSteps = 5;
constexpr int kCentsPerStep = 50;

std::vector<std::string> AsArguments(const SoxReverb& values) {
  std::vector<std::string> arguments;
  for (const int value : values) arguments.push_back(std::to_string(value));
  return arguments;
}

// Counts presets from 0: with three of them, 2 is the last and 3 gives no command.
Commands Preset(const char* name, std::span<const char* const> presets, int index) {
  if (index < 0 || index >= std::ssize(presets)) return {};
  return {{name, SplitSoxArguments(presets[index], ' ')}};
}

std::optional<SoxReverb> ReverbValues(const SoxSettings& settings) {
  const int index = settings.index;
  // Comes before the range check, since kCustomReverbIndex stands for the caller's values and not
  // for a row of the table. If none were set, the result is empty and there is no reverb.
  if (settings.type == SoxType::CustomReverb || index == kCustomReverbIndex) return settings.reverb;
  if (index < 0 || index >= std::ssize(kReverbPresets)) return std::nullopt;
  return kReverbPresets[index];
}

Commands Reverb(const SoxSettings& settings) {
  std::optional<SoxReverb> values = ReverbValues(settings);
  // Without values a custom effect is left out as well.
  if (!values) return {};
  // With any depth SoX would turn a mono stream into a stereo one.
  if (settings.channels == 1) (*values)[kStereoDepth] = 0;

  Commands commands;
  // The custom effect runs first, so the reverb works on its result.
  if (settings.custom) commands.push_back(*settings.custom);
  commands.push_back({"gain", {"-1"}});
  commands.push_back({"reverb", AsArguments(*values)});
  return commands;
}

// Each step is 50 cents, so 3 gives 150 and -5 gives -250. The rate command follows because SoX's
// pitch effect changes the sample rate, and it brings the stream back to its own.
Commands Pitch(const SoxSettings& settings) {
  const int steps = settings.index;
  if (steps == 0 || steps < -kMaxPitchSteps || steps > kMaxPitchSteps) return {};
  return {{"pitch", {std::to_string(steps * kCentsPerStep)}},
          {"rate", {std::to_string(std::lround(settings.sample_rate))}}};
}

Commands Compand(const SoxSettings& settings) {
  if (settings.reverb) return {{"compand", AsArguments(*settings.reverb)}};
  // Unlike the echo and chorus presets, these count from 1: 0 and 5 give no command.
  if (settings.index < 1 || settings.index > kCompandPresets) return {};
  return {{"compand", SplitSoxArguments(kCompander, ' ')}};
}

}  // namespace

std::vector<SoxCommand> SoxCommandsFor(const SoxSettings& settings) {
  switch (settings.type) {
    case SoxType::Echo:
      return Preset("echo", kEchoPresets, settings.index);
    case SoxType::Chorus:
      return Preset("chorus", kChorusPresets, settings.index);
    case SoxType::Reverb:
    case SoxType::CustomReverb:
      return Reverb(settings);
    case SoxType::Pitch:
      return Pitch(settings);
    case SoxType::Compand:
      return Compand(settings);
    case SoxType::Custom:
      // A custom command has a say here and in Reverb; under the other types it is ignored.
      return settings.custom ? Commands{*settings.custom} : Commands{};
    case SoxType::None:
      break;
  }
  return {};
}

// Two separators in a row give an empty argument, but one at the end adds none: "a||b" makes three
// arguments, "a|" makes one. Empty text makes none.
std::vector<std::string> SplitSoxArguments(const std::string& text, char separator) {
  std::vector<std::string> arguments;
  std::istringstream stream(text);
  for (std::string word; std::getline(stream, word, separator);) arguments.push_back(word);
  return arguments;
}

}  // namespace tavrel
