/*
 * Finds 256 colours that suit one picture and then matches single colours to them. The constructor
 * does all the learning: neurons start evenly along the grey diagonal, sampled pixels drag them
 * through FindWinner and Pull, and the outcome is sorted by green. After that nothing changes.
 * BuildPalette and Map read the same sorted entries, whose stored index ties a mapped pixel to its
 * place in the palette. Learning works on colours times 16, so 255 is held as 4080.
 */
#include "media/encode/gif/neuquant.h"

#include <algorithm>
#include <cstdlib>

namespace tavrel {
namespace {

// All learning is in fixed point.
constexpr int kColorShift = 4;
constexpr int kFrequencyOne = 1 << 16;
constexpr int kFrequencyDecayShift = 10;
constexpr int kBiasToDistanceShift = 12;
constexpr int kAlphaOne = 1024;
constexpr int kRadiusOne = 64;
constexpr int kWeightOne = 256;

constexpr int kStartRadius = 32;
constexpr int kCycles = 100;
constexpr int kShrinkDivisor = 30;
// Three components differ by at most 3 * 255 = 765, so the first entry that Map looks at is taken.
constexpr int kBeyondAnyDistance = 1000;

// Stepping by a prime that does not divide the length spreads the samples over the whole picture.
constexpr size_t kStepPrimes[] = {499, 491, 487};
constexpr size_t kLastStepPrime = 503;
constexpr size_t kSmallestSampledLength = kLastStepPrime * kBytesPerRgb;

size_t SampleStep(size_t length) {
  if (length < kSmallestSampledLength) return kBytesPerRgb;
  for (const size_t prime : kStepPrimes) {
    if (length % prime != 0) return prime * kBytesPerRgb;
  }
  return kLastStepPrime * kBytesPerRgb;
}

// How far the winner and its neighbours move towards a sample. Both shrink from cycle to cycle.
class Pull {
 public:
  // A weight is at most 1024 * 256 and a difference at most 4080, so their product of
  // 1,069,547,520 still fits an int.
  static constexpr int kOne = kAlphaOne * kWeightOne;

  explicit Pull(int sample_factor) : alpha_divisor_(kShrinkDivisor + (sample_factor - 1) / 3) {
    Weigh();
  }

  void Shrink() {
    alpha_ -= alpha_ / alpha_divisor_;
    radius_ -= radius_ / kShrinkDivisor;
    Weigh();
  }

  /// The distance of the farthest neighbour that moves.
  int Reach() const { return std::max(radius_ / kRadiusOne - 1, 0); }
  int At(int distance) const { return weights_[distance]; }

 private:
  void Weigh() {
    // Weights fall with the square of the distance, from full alpha at the winner. At the first
    // reach of 31, squared is 1024 and the farthest neighbour gets 63 * 256 / 1024 = 15 parts of
    // 256.
    const int squared = (Reach() + 1) * (Reach() + 1);
    for (int i = 0; i <= Reach(); ++i) {
      weights_[i] = alpha_ * ((squared - i * i) * kWeightOne / squared);
    }
  }

  int alpha_divisor_;
  int alpha_ = kAlphaOne;
  int radius_ = kStartRadius * kRadiusOne;
  std::array<int, kStartRadius> weights_{};
};

}  // namespace

NeuQuant::NeuQuant(std::span<const uint8_t> pixels, int sample_factor) {
  for (int i = 0; i < kPaletteColors; ++i) red_[i] = green_[i] = blue_[i] = i << kColorShift;
  frequency_.fill(kFrequencyOne / kPaletteColors);
  // Fewer than 503 pixels are all learned from: 16 pixels divided by a factor of 25 would leave no
  // sample.
  Learn(pixels, pixels.size() < kSmallestSampledLength ? 1 : sample_factor);
  IndexByGreen();
}

void NeuQuant::Learn(std::span<const uint8_t> pixels, int sample_factor) {
  const size_t samples = pixels.size() / kBytesPerRgb / sample_factor;
  // 640 x 480 pixels at a factor of 25 give 12288 samples, so the pull shrinks after every 122.
  // The lower limit of 1 keeps the modulo below from dividing by zero.
  const size_t samples_per_cycle = std::max<size_t>(samples / kCycles, 1);
  const size_t step = SampleStep(pixels.size());
  Pull pull(sample_factor);

  // The step and the length are both multiples of three bytes, so `at` stays on a red byte even
  // after it wraps round.
  for (size_t sample = 1, at = 0; sample <= samples; ++sample, at = (at + step) % pixels.size()) {
    const int red = pixels[at] << kColorShift;
    const int green = pixels[at + 1] << kColorShift;
    const int blue = pixels[at + 2] << kColorShift;
    const int winner = FindWinner(red, green, blue);
    const int last = std::min(winner + pull.Reach(), kPaletteColors - 1);
    for (int i = std::max(winner - pull.Reach(), 0); i <= last; ++i) {
      const int weight = pull.At(std::abs(i - winner));
      red_[i] += weight * (red - red_[i]) / Pull::kOne;
      green_[i] += weight * (green - green_[i]) / Pull::kOne;
      blue_[i] += weight * (blue - blue_[i]) / Pull::kOne;
    }
    if (sample % samples_per_cycle == 0) pull.Shrink();
  }
}

// The bias favours neurons that are seldom the nearest, so that none is left unused.
int NeuQuant::FindWinner(int red, int green, int blue) {
  // A distance and its neuron's index share one word, so that the least word names the neuron.
  int nearest = INT32_MAX;
  int winner = INT32_MAX;
  for (int i = 0; i < kPaletteColors; ++i) {
    const int distance =
        std::abs(red_[i] - red) + std::abs(green_[i] - green) + std::abs(blue_[i] - blue);
    nearest = std::min(nearest, distance * kPaletteColors + i);
    // The low 8 bits give the index even when the bias makes the word negative: -3 * 256 + 7 is
    // -761, and -761 & 255 is 7. Equal distances go to the lower index.
    winner = std::min(winner, (distance - (bias_[i] >> kBiasToDistanceShift)) * kPaletteColors + i);
    const int decay = frequency_[i] >> kFrequencyDecayShift;
    frequency_[i] -= decay;
    bias_[i] += decay << kFrequencyDecayShift;
  }
  constexpr int kIndexMask = kPaletteColors - 1;
  // The nearest neuron pays, even when the bias made another one the winner. Its bias falls by
  // 65536, which adds 65536 >> 12 = 16, one colour level, to its later distances.
  frequency_[nearest & kIndexMask] += kFrequencyOne >> kFrequencyDecayShift;
  bias_[nearest & kIndexMask] -= kFrequencyOne;
  return winner & kIndexMask;
}

void NeuQuant::IndexByGreen() {
  for (int i = 0; i < kPaletteColors; ++i) {
    by_green_[i] = {red_[i] >> kColorShift, green_[i] >> kColorShift, blue_[i] >> kColorShift,
                    static_cast<uint8_t>(i)};
  }
  std::ranges::stable_sort(by_green_, {}, &Entry::green);
  for (int green = 0; green < std::ssize(green_index_); ++green) {
    const auto run = std::ranges::equal_range(by_green_, green, {}, &Entry::green);
    // A run at places 10 to 13 gives 12; an empty run gives the place where the green would go,
    // 256 if it is above them all. Entries from here up have at least this green and those before
    // it at most this green, so Map can stop early in both directions.
    green_index_[green] = static_cast<int>(run.begin() - by_green_.begin() + std::ssize(run) / 2);
  }
}

Palette NeuQuant::BuildPalette() const {
  Palette palette;
  for (const Entry& entry : by_green_) {
    // The entries lie in green order, so each is put back at its neuron's index, the number that
    // Map returns.
    uint8_t* color = &palette[size_t{entry.index} * kBytesPerRgb];
    color[0] = static_cast<uint8_t>(entry.red);
    color[1] = static_cast<uint8_t>(entry.green);
    color[2] = static_cast<uint8_t>(entry.blue);
  }
  return palette;
}

uint8_t NeuQuant::Map(int red, int green, int blue) const {
  int best_distance = kBeyondAnyDistance;
  uint8_t best = 0;
  // False once green alone puts this entry, and so all behind it, too far away.
  const auto consider = [&](int at) {
    if (at < 0 || at >= kPaletteColors) return false;
    const Entry& entry = by_green_[at];
    const int green_distance = std::abs(entry.green - green);
    if (green_distance >= best_distance) return false;
    const int distance = green_distance + std::abs(entry.red - red) + std::abs(entry.blue - blue);
    if (distance < best_distance) {
      best_distance = distance;
      best = entry.index;
    }
    return true;
  };
  const int start = green_index_[green];
  bool upward = true;
  bool downward = true;
  for (int offset = 0; upward || downward; ++offset) {
    upward = upward && consider(start + offset);
    downward = downward && consider(start - 1 - offset);
  }
  return best;
}

}  // namespace tavrel
