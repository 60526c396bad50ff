/*
 * Turns 16-bit samples into a curve with one value per frame, which tells how much the spectrum
 * has grown, and picks beat times from its peaks. Samples collect in a window, and each full
 * window is transformed and compared with earlier frames. Picking leaves the curve unchanged, so
 * it can be repeated with another ratio or after more samples.
 */
#include "media/analysis/onset_curve.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <numeric>

namespace tavrel {
namespace {

constexpr int kSize = CaDenceAnalyzer::kFrameSamples;
constexpr int kFirstBin = 1;
constexpr int kLastBin = kSize / 2 - 2;
constexpr float kFullScale = 32768;

using Bins = std::array<std::complex<float>, kSize>;

struct FftTables {
  std::array<int, kSize> bit_reversed{};
  std::array<std::complex<float>, kSize / 2> twiddles;

  FftTables() {
    // Each entry builds on the one for i / 2, so kSize must be a power of two. For a size of 8,
    // entry 1 is 4 and entry 3 is 4 / 2 + 4 = 6: binary 011 becomes 110.
    for (int i = 1; i < kSize; ++i) bit_reversed[i] = bit_reversed[i / 2] / 2 + i % 2 * (kSize / 2);
    for (int i = 0; i < kSize / 2; ++i) {
      twiddles[i] = std::complex<float>(std::polar(1.0, -2 * std::numbers::pi * i / kSize));
    }
  }
};

// The forward radix-2 transform, divided by its size.
Bins CaDenceFFT(const std::array<float, kSize>& window) {
  static const FftTables tables;
  Bins bins;
  for (int i = 0; i < kSize; ++i) bins[tables.bit_reversed[i]] = window[i] / kSize;
  for (int half = 1; half < kSize; half *= 2) {
    const size_t twiddle_step = kSize / (2 * half);
    for (int start = 0; start < kSize; start += 2 * half) {
      for (int i = 0; i < half; ++i) {
        const std::complex<float> odd = bins[start + half + i] * tables.twiddles[i * twiddle_step];
        bins[start + half + i] = bins[start + i] - odd;
        bins[start + i] += odd;
      }
    }
  }
  return bins;
}

}  // namespace

void CaDenceAnalyzer::pushSamples(std::span<const int16_t> samples, int channels) {
  // Only the first channel is used. A partly filled window waits for the next call, so blocks may
  // be of any length.
  for (size_t at = 0; at < samples.size(); at += channels) {
    window_[filled_] = static_cast<float>(samples[at]) / kFullScale;
    if (++filled_ == kFrameSamples) {
      processFrame();
      filled_ = 0;
    }
  }
}

void CaDenceAnalyzer::processFrame() {
  const auto frames_ago = [&](size_t age) -> Spectrum& {
    // The curve's length numbers the current frame, so the push at the end moves the ring on.
    // Adding the ring's size keeps the unsigned difference from wrapping in the first frames.
    return spectra_[(curve_.size() + spectra_.size() - age) % spectra_.size()];
  };
  const Bins bins = CaDenceFFT(window_);
  float strength = 0;
  for (int i = kFirstBin; i <= kLastBin; ++i) {
    frames_ago(0)[i] = std::sqrt(std::norm(bins[i]));
    const float recent = frames_ago(0)[i] + frames_ago(1)[i];
    const float earlier = frames_ago(2)[i] + frames_ago(3)[i];
    // Only growth counts. When a silent bin goes to 1 and stays there, its frames add 1, 2, 1 and
    // then 0.
    strength += std::max(0.0F, recent - earlier);
  }
  curve_.push_back(strength);
}

std::vector<float> CaDenceAnalyzer::PeakValues() const {
  const ptrdiff_t count = std::ssize(curve_);
  const ptrdiff_t reach = sample_rate_ / kFrameSamples;
  // Frames that are no peak keep 0, as do the first and last; a peak below its local mean goes
  // negative.
  std::vector<float> peaks(curve_.size());
  // The curve is mirrored before its start, and holds its last value after its end.
  double sum = 2 * std::accumulate(curve_.begin(), curve_.begin() + reach, 0.0);
  for (ptrdiff_t k = 1; k < count - 1; ++k) {
    sum += double{curve_[std::min(k + reach, count - 1)]} - curve_[std::abs(k - reach)];
    // A click out of silence is exactly as strong in two frames, and is still one beat.
    const bool repeats = curve_[k] > 0 && curve_[k] == curve_[k - 1];
    if (curve_[k] >= curve_[k - 1] && curve_[k] >= curve_[k + 1] && !repeats) {
      peaks[k] = curve_[k] - static_cast<float>(sum / static_cast<double>(2 * reach + 1));
    }
  }
  return peaks;
}

std::optional<std::vector<float>> CaDenceAnalyzer::getBeatTimes(float ratio) const {
  // PeakValues sums the first `reach` values, so a shorter curve must not get there.
  if (curve_.empty() || std::ssize(curve_) < sample_rate_ / kFrameSamples || ratio < 0) {
    return std::nullopt;
  }
  const std::vector<float> peaks = PeakValues();
  const float strongest = std::ranges::max(peaks);
  std::vector<float> times;
  // In silence every frame would reach any share of a strongest peak of 0.
  if (strongest <= 0 && ratio > 0) return times;
  for (size_t frame = 0; frame < peaks.size(); ++frame) {
    // With a strongest peak of 2 and a ratio of 0.25, frames from 0.5 up are beats. A ratio of 0
    // also lets in frames that are no peak.
    if (peaks[frame] >= strongest * ratio) {
      times.push_back(
          static_cast<float>(static_cast<double>(frame) * kFrameSamples / sample_rate_));
    }
  }
  return times;
}

}  // namespace tavrel
