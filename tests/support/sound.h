#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavrel::test {

/// Interleaved 16-bit sound. Levels are fractions of full scale; times are seconds.
struct Sound {
  int channels = 2;
  int rate = 44100;
  std::vector<int16_t> samples;

  size_t Frames() const { return samples.size() / channels; }
  double Seconds() const { return static_cast<double>(Frames()) / rate; }

  /// Throws when the sound does not reach that far.
  Sound Slice(double from, double to) const;

  double Peak(int channel = 0) const;
  double Rms(int channel = 0) const;

  /// The amplitude of one frequency in the sound.
  double ToneLevel(double hertz, int channel = 0) const;

  /// The pitch of a single tone, from its zero crossings.
  double Pitch(int channel = 0) const;

  /// The times at which the level rises above `threshold` after 20 ms or more below it.
  std::vector<double> Onsets(double threshold = 0.1, int channel = 0) const;
};

/// A sine wave on each channel, at the frequency given for it.
Sound Tones(const std::vector<double>& hertz, double seconds, double level = 0.5, int rate = 44100);

/// The sound as a shared fixture, in the format that the extension names.
std::string SoundFixture(const Sound& sound, const std::string& extension = ".wav");

/// The file's first audio stream as the ffmpeg command decodes it. Throws on any decoding error.
Sound DecodeSound(const std::string& path);

}  // namespace tavrel::test
