#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tavrel {

/// Follows how suddenly a sound's spectrum grows (its spectral flux), frame by frame, and finds
/// the beats as the peaks of that curve.
class CaDenceAnalyzer {
 public:
  static constexpr int kFrameSamples = 1024;

  explicit CaDenceAnalyzer(int sample_rate) : sample_rate_(sample_rate) {}

  int sample_rate() const { return sample_rate_; }

  /// Takes interleaved sound, of which only the first channel counts.
  void pushSamples(std::span<const int16_t> samples, int channels);

  /// The seconds at which the frames begin whose peak is at least `ratio` of the strongest.
  /// Nothing for less than a second of sound or a negative ratio.
  std::optional<std::vector<float>> getBeatTimes(float ratio) const;

 private:
  using Spectrum = std::array<float, kFrameSamples / 2>;

  void processFrame();

  /// By how much each local maximum stands above the mean of the two seconds around it; else 0.
  std::vector<float> PeakValues() const;

  int sample_rate_;
  std::array<float, kFrameSamples> window_{};
  int filled_ = 0;
  std::array<Spectrum, 4> spectra_{};  ///< A ring; frame n is at n modulo its size.
  std::vector<float> curve_;
};

}  // namespace tavrel
