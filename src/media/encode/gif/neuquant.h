#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace tavrel {

inline constexpr int kPaletteColors = 256;
inline constexpr int kBytesPerRgb = 3;

/// R, G, B of each colour.
using Palette = std::array<uint8_t, size_t{kPaletteColors} * kBytesPerRgb>;

/// Reduces one picture to a palette with the NeuQuant method: a line of neurons in colour space is
/// drawn towards sampled pixels, each winner taking its neighbours along.
class NeuQuant {
 public:
  /// Learns from one in `sample_factor` of the packed R, G, B pixels, of which there is at least
  /// one.
  NeuQuant(std::span<const uint8_t> pixels, int sample_factor);

  Palette BuildPalette() const;

  /// The index of the palette entry nearest to a colour.
  uint8_t Map(int red, int green, int blue) const;

 private:
  using Components = std::array<int, kPaletteColors>;

  void Learn(std::span<const uint8_t> pixels, int sample_factor);
  int FindWinner(int red, int green, int blue);
  void IndexByGreen();

  // One array for each component, so that the search for a winner is vectorised.
  Components red_;
  Components green_;
  Components blue_;
  Components bias_{};
  Components frequency_;

  struct Entry {
    int red;
    int green;
    int blue;
    uint8_t index;
  };
  std::array<Entry, kPaletteColors> by_green_{};
  std::array<int, 256> green_index_{};  ///< Where in `by_green_` the search for each green begins.
};

}  // namespace tavrel
