/*
 * Makes, stores, decodes and measures interleaved 16-bit sound. The measurements read one channel
 * through ChannelOf, as fractions of full scale, and throw on an empty sound. Tones uses the same
 * scale, so the level it is given is the level that Peak and ToneLevel find. SoundFixture and
 * DecodeSound pass raw samples to and from the ffmpeg command.
 */
#include "support/sound.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <stdexcept>

#include "support/files.h"
#include "support/video.h"

namespace tavrel::test {
namespace {

constexpr double kFullScale = 32767;
constexpr double kTurn = 2 * std::numbers::pi;

// `channel` counts from 0 and must be below the channel count: in stereo, channel 1 of frame 2 is
// sample 5.
std::vector<double> ChannelOf(const Sound& sound, int channel) {
  if (sound.samples.empty()) throw std::runtime_error("the sound is empty");
  std::vector<double> values(sound.Frames());
  for (size_t i = 0; i < values.size(); ++i) {
    values[i] = sound.samples[i * sound.channels + channel] / kFullScale;
  }
  return values;
}

}  // namespace

Sound Sound::Slice(double from, double to) const {
  // Rounding to a frame before multiplying keeps the cut from splitting a frame.
  const auto first = std::lround(from * rate) * channels;
  const auto last = std::lround(to * rate) * channels;
  if (first < 0 || last > std::ssize(samples)) throw std::out_of_range("the sound is too short");
  return {channels, rate, {samples.begin() + first, samples.begin() + last}};
}

double Sound::Peak(int channel) const {
  double peak = 0;
  for (const double value : ChannelOf(*this, channel)) peak = std::max(peak, std::abs(value));
  return peak;
}

double Sound::Rms(int channel) const {
  double energy = 0;
  for (const double value : ChannelOf(*this, channel)) energy += value * value;
  return std::sqrt(energy / static_cast<double>(Frames()));
}

// The Fourier sum at one frequency, which need not fit a whole number of periods into the sound.
double Sound::ToneLevel(double hertz, int channel) const {
  const std::vector<double> values = ChannelOf(*this, channel);
  const auto count = static_cast<double>(values.size());
  std::complex<double> sum;
  for (size_t i = 0; i < values.size(); ++i) {
    const auto position = static_cast<double>(i);
    // A Hann window fades both ends, so that other tones leak less into the sum. Its mean is 1, so
    // the level needs no correction.
    const double window = 1 - std::cos(kTurn * position / count);
    sum += values[i] * window * std::polar(1.0, kTurn * hertz * position / rate);
  }
  // A real sine has half its amplitude at the negative frequency; doubling restores it.
  return 2 * std::abs(sum) / count;
}

double Sound::Pitch(int channel) const {
  // The dead band keeps noise around zero from counting as crossings.
  const double band = Peak(channel) / 4;
  int periods = 0;
  bool low = false;
  for (const double value : ChannelOf(*this, channel)) {
    // A period counts on the rise above the band after a fall below its negative. Values inside
    // the band leave `low` alone. A second of 440 Hz that starts at zero counts 439, as nothing
    // low precedes the first rise.
    if (low && value > band) ++periods;
    if (std::abs(value) > band) low = value < 0;
  }
  return periods / Seconds();
}

std::vector<double> Sound::Onsets(double threshold, int channel) const {
  const std::vector<double> values = ChannelOf(*this, channel);
  const int gap = rate / 50;
  std::vector<double> times;
  // Starting with a full gap, 882 frames at 44100 Hz, makes a sound that is loud from its first
  // frame an onset at 0.
  int quiet = gap;
  for (size_t i = 0; i < values.size(); ++i) {
    const bool loud = std::abs(values[i]) > threshold;
    if (loud && quiet >= gap) times.push_back(static_cast<double>(i) / rate);
    quiet = loud ? 0 : quiet + 1;
  }
  return times;
}

Sound Tones(const std::vector<double>& hertz, double seconds, double level, int rate) {
  Sound sound{static_cast<int>(hertz.size()), rate, {}};
  for (int i = 0; i < std::lround(seconds * rate); ++i) {
    for (const double frequency : hertz) {
      const double value = level * std::sin(kTurn * frequency * i / rate);
      // `level` must not exceed 1, or the value does not fit 16 bits.
      sound.samples.push_back(static_cast<int16_t>(std::lround(value * kFullScale)));
    }
  }
  return sound;
}

std::string SoundFixture(const Sound& sound, const std::string& extension) {
  const std::string format =
      "-f s16le -ac " + std::to_string(sound.channels) + " -ar " + std::to_string(sound.rate);
  const std::string bytes(reinterpret_cast<const char*>(sound.samples.data()),
                          sound.samples.size() * sizeof(int16_t));
  // The key holds the format and the samples, so sounds that differ in either get different keys.
  return Fixture(format + bytes, extension, [&](const std::string& path) {
    const TempDir folder;
    RunCommand("ffmpeg -nostdin -v error -y " + format + " -i " +
               Quote(WriteFile(folder / "sound.raw", bytes)) + " " + Quote(path));
  });
}

Sound DecodeSound(const std::string& path) {
  const std::string format = Probe(path, "stream=sample_rate,channels", "a:0");
  if (format.empty()) throw std::runtime_error("no sound in " + path);
  // ffprobe prints the rate first, as in "44100,2"; stoi stops at the comma.
  Sound sound{std::stoi(format.substr(format.find(',') + 1)), std::stoi(format), {}};
  const std::string bytes =
      RunCommand("ffmpeg -nostdin -v error -xerror -i " + Quote(path) + " -map 0:a:0 -f s16le -");
  sound.samples.resize(bytes.size() / sizeof(int16_t));
  // An empty vector may have a null data(), which memcpy must not be given.
  if (!bytes.empty()) std::memcpy(sound.samples.data(), bytes.data(), bytes.size());
  return sound;
}

}  // namespace tavrel::test
