/*
 * Makes sound effects as functions that own their state: filter memory, wave phase or delay lines
 * sit inside the returned closure and change with each sample. One shaper therefore serves one
 * stream, fed in order, and copying it copies that state. Both filters come from one second-order
 * section, while the echo and the room are built on the same delay ring.
 */
#include "platform/sound_shaping.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace tavrel {
namespace {

constexpr double kTurn = 2 * std::numbers::pi;

// Keeps what dies away in a feedback loop from becoming denormal, and slow.
constexpr float kFloor = 1e-18F;

// A ring as long as the delay, silent at first. The oldest sample lies in the slot that Push
// overwrites, so Oldest has to be read before Push. At 48000 Hz, 0.0113 s is 542.4, hence 542
// samples; at least one is kept, so the index stays valid.
class DelayLine {
 public:
  DelayLine(double seconds, int sample_rate)
      : samples_(std::max(std::lround(seconds * sample_rate), 1L)) {}

  float Oldest() const { return samples_[next_]; }
  void Push(float sample) {
    samples_[next_] = sample + kFloor;
    if (++next_ == samples_.size()) next_ = 0;
  }

 private:
  std::vector<float> samples_;
  size_t next_ = 0;
};

// A Butterworth filter of the second order.
SampleShaper Butterworth(double hertz, int sample_rate, bool high_pass) {
  // The tangent runs to infinity at half the sample rate, so the corner stops short of it: at most
  // 21600 Hz at 48000.
  constexpr double kHighestCorner = 0.45;
  const double k = std::tan(std::numbers::pi * std::min(hertz / sample_rate, kHighestCorner));
  const double norm = 1 / (1 + std::numbers::sqrt2 * k + k * k);
  // For the low pass the numerator sums to 4 * k * k * norm, as the denominator does, so a
  // constant level passes unchanged. For the high pass it sums to zero.
  const double b0 = high_pass ? norm : k * k * norm;
  const double b1 = high_pass ? -2 * b0 : 2 * b0;
  const double a1 = 2 * (k * k - 1) * norm;
  const double a2 = (1 - std::numbers::sqrt2 * k + k * k) * norm;
  return [=, z1 = 0.0, z2 = 0.0](float in) mutable {
    const double out = b0 * in + z1 + kFloor;
    // Needs z2 from the previous sample, so it must come before the next line.
    z1 = b1 * in - a1 * out + z2;
    z2 = b0 * in - a2 * out;
    return static_cast<float>(out);
  };
}

// Schroeder's reverberator: combs side by side for the decay, then all-passes for density.
class Room {
 public:
  Room(ReverbParams params, int channel, int sample_rate) : strength_(params.strength) {
    const double spread = channel * kChannelSpread;
    for (const double seconds : kCombSeconds) {
      // A trip round the comb takes seconds + spread, so longer combs lose more per trip and all
      // reach a thousandth after `decay` seconds. With a decay of 1 s, 0.0251 s gives about 0.84.
      const double feedback = std::pow(kSixtyDecibelsDown, (seconds + spread) / params.decay);
      // Scaled so that all combs together carry about the power of their input.
      const double gain = std::sqrt((1 - feedback * feedback) / kCombSeconds.size());
      combs_.push_back({DelayLine(seconds + spread, sample_rate), static_cast<float>(feedback),
                        static_cast<float>(gain)});
    }
    for (const double seconds : kAllPassSeconds) all_passes_.emplace_back(seconds, sample_rate);
  }

  float operator()(float in) {
    float wet = 0;
    for (Comb& comb : combs_) {
      const float out = comb.line.Oldest();
      // Mixes three quarters of the new sample with a quarter of the last value, so high tones
      // fade faster than low ones.
      comb.damped = out + (comb.damped - out) * kDamping;
      comb.line.Push(in + comb.damped * comb.feedback);
      wet += out * comb.gain;
    }
    for (DelayLine& line : all_passes_) {
      const float fed = wet + line.Oldest() * kDiffusion;
      // Subtracting the fed share evens out the gain at all frequencies, so only the timing is
      // smeared.
      wet = line.Oldest() - fed * kDiffusion;
      line.Push(fed);
    }
    return in + (wet - in) * strength_;
  }

 private:
  // No two lengths have a small common multiple, so that their repeats do not coincide.
  static constexpr std::array kCombSeconds = {0.0251, 0.0277, 0.0307, 0.0331, 0.0373, 0.0419};
  static constexpr std::array kAllPassSeconds = {0.0113, 0.0053, 0.0017};
  static constexpr double kChannelSpread = 0.0005;
  static constexpr double kSixtyDecibelsDown = 0.001;
  static constexpr float kDamping = 0.25F;
  static constexpr float kDiffusion = 0.6F;

  struct Comb {
    DelayLine line;
    float feedback;
    float gain;
    float damped = 0;
  };

  float strength_;
  std::vector<Comb> combs_;
  std::vector<DelayLine> all_passes_;
};

}  // namespace

SampleShaper LowPass(double hertz, int sample_rate) {
  return Butterworth(hertz, sample_rate, false);
}

SampleShaper HighPass(double hertz, int sample_rate) {
  return Butterworth(hertz, sample_rate, true);
}

SampleShaper Modulator(double hertz, float depth, int sample_rate) {
  return [depth, step = kTurn * hertz / sample_rate, phase = 0.0](float in) mutable {
    const auto wave = static_cast<float>(std::cos(phase));
    // Wrapping keeps the phase small, and so precise, however long the sound runs.
    phase = std::fmod(phase + step, kTurn);
    return in * (1 - depth + depth * wave);
  };
}

SampleShaper Overdrive(float gain) {
  constexpr float kCeiling = 0.5F;
  // Dividing by the ceiling inside keeps the slope for quiet samples at `gain`, while loud ones
  // approach 0.5.
  return [gain](float in) { return kCeiling * std::tanh(in * gain / kCeiling); };
}

SampleShaper Echo(EchoParams params, int sample_rate) {
  // The repeats add power, which is taken off again.
  const float level = std::sqrt(1 - params.strength * params.strength);
  return [=, line = DelayLine(params.delay, sample_rate)](float in) mutable {
    // The line stores the output, so repeats shrink by powers: 0.6, 0.36 and so on. `level` (0.8
    // here) stays outside the loop, or it would shorten the echo. Strength must stay below 1.
    const float out = in + line.Oldest() * params.strength;
    line.Push(out);
    return out * level;
  };
}

SampleShaper Reverb(ReverbParams params, int channel, int sample_rate) {
  return Room(params, channel, sample_rate);
}

}  // namespace tavrel
