#include "media/picture/box_filter.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace tavrel {
namespace {

// The source pixels that each target pixel covers along one axis, with the share of each. Shares
// are counted in units of which a source pixel has `to` and a target pixel `from`, both divided by
// their greatest common divisor, so every sum is a whole number and the mean exact.
struct Axis {
  std::vector<int> first;   ///< Per target pixel.
  std::vector<int> offset;  ///< Of its shares in `shares`; one more entry ends the last.
  std::vector<uint32_t> shares;
  uint32_t units_per_target = 0;

  int Count(int index) const { return offset[index + 1] - offset[index]; }
};

Axis AxisOf(int from, int to) {
  const int divisor = std::gcd(from, to);
  const int64_t target_units = from / divisor;
  const int64_t source_units = to / divisor;
  Axis axis{.units_per_target = static_cast<uint32_t>(target_units)};
  axis.first.reserve(to);
  axis.offset.reserve(to + 1);
  for (int index = 0; index < to; ++index) {
    const int64_t start = index * target_units;
    const int64_t end = start + target_units;
    const int64_t first = start / source_units;
    axis.first.push_back(static_cast<int>(first));
    axis.offset.push_back(static_cast<int>(axis.shares.size()));
    for (int64_t pixel = first; pixel * source_units < end; ++pixel) {
      const int64_t covered =
          std::min(end, (pixel + 1) * source_units) - std::max(start, pixel * source_units);
      axis.shares.push_back(static_cast<uint32_t>(covered));
    }
  }
  axis.offset.push_back(static_cast<int>(axis.shares.size()));
  return axis;
}

// Divides by a count that is the same for the whole picture, rounding half up, at the cost of a
// multiplication. The product is within 2^-43 of the quotient, and a quotient short of a whole
// number is short by at least one in twice the count, so with a small slack the floor is exact for
// any count below 2^38: a picture of 2^38 pixels.
class RoundedQuotient {
 public:
  explicit RoundedQuotient(int64_t divisor)
      : divisor_(divisor), inverse_(1.0 / static_cast<double>(2 * divisor)) {}

  // Signed, which the processor converts in one step.
  uint8_t Of(int64_t sum) const {
    const double scaled = static_cast<double>(2 * sum + divisor_) * inverse_;
    return static_cast<uint8_t>(static_cast<int>(scaled + kSlack));
  }

 private:
  static constexpr double kSlack = 0x1p-40;
  int64_t divisor_;
  double inverse_;
};

// Apart, so that the compiler knows that the two rows do not overlap and works on many at once.
void AddRow(const uint8_t* __restrict bytes, uint32_t share, size_t count,
            uint32_t* __restrict sums) {
  for (size_t i = 0; i < count; ++i) sums[i] += share * bytes[i];
}

// Sums along the row of `sums` for each target pixel. With `kTaps` every pixel has that many
// shares, the missing ones 0, so that the loop has a fixed length; with 0 each has its own count.
template <int kChannels, int kTaps>
void SumColumns(const std::vector<uint32_t>& sums, const Axis& columns, const RoundedQuotient& mean,
                uint8_t* pixel) {
  const auto width = static_cast<int>(columns.first.size());
  for (int x = 0; x < width; ++x) {
    const uint32_t* values = &sums[static_cast<size_t>(columns.first[x]) * kChannels];
    const int taps = kTaps > 0 ? kTaps : columns.Count(x);
    const uint32_t* shares =
        &columns.shares[kTaps > 0 ? static_cast<size_t>(x) * kTaps : columns.offset[x]];
    for (int c = 0; c < kChannels; ++c) {
      int64_t total = 0;
      for (int k = 0; k < taps; ++k) total += int64_t{shares[k]} * values[k * kChannels + c];
      pixel[c] = mean.Of(total);
    }
    pixel += kChannels;
  }
}

template <int kChannels, int kTaps>
void Reduce(const ConstBytePlane& source, const BytePlane& target, const Axis& columns) {
  const Axis rows = AxisOf(source.size.height, target.size.height);
  const RoundedQuotient mean(int64_t{columns.units_per_target} * rows.units_per_target);
  const size_t row_values = static_cast<size_t>(source.size.width) * kChannels;
  // The shares past a row's end are 0, but are still read.
  std::vector<uint32_t> sums(row_values + size_t{kTaps} * kChannels);
  for (int y = 0; y < target.size.height; ++y) {
    std::fill_n(sums.begin(), row_values, 0U);
    for (int k = 0; k < rows.Count(y); ++k) {
      const uint8_t* bytes =
          source.data + static_cast<ptrdiff_t>(rows.first[y] + k) * source.stride;
      AddRow(bytes, rows.shares[rows.offset[y] + k], row_values, sums.data());
    }
    SumColumns<kChannels, kTaps>(sums, columns, mean,
                                 target.data + static_cast<ptrdiff_t>(y) * target.stride);
  }
}

// The columns' shares laid out `taps` to a pixel.
Axis Padded(const Axis& axis, int taps) {
  Axis padded{.first = axis.first, .units_per_target = axis.units_per_target};
  padded.shares.resize(axis.first.size() * taps);
  for (size_t x = 0; x < axis.first.size(); ++x) {
    std::copy_n(&axis.shares[axis.offset[x]], axis.Count(static_cast<int>(x)),
                &padded.shares[x * taps]);
  }
  return padded;
}

template <int kChannels>
void Reduce(const ConstBytePlane& source, const BytePlane& target) {
  const Axis columns = AxisOf(source.size.width, target.size.width);
  int taps = 0;
  for (int x = 0; x < target.size.width; ++x) taps = std::max(taps, columns.Count(x));
  // Shrinking by up to a half, as a picture does for a window, needs at most three.
  if (taps <= 2) return Reduce<kChannels, 2>(source, target, Padded(columns, 2));
  if (taps <= 3) return Reduce<kChannels, 3>(source, target, Padded(columns, 3));
  if (taps <= 4) return Reduce<kChannels, 4>(source, target, Padded(columns, 4));
  Reduce<kChannels, 0>(source, target, columns);
}

}  // namespace

void BoxReduce(ConstPixelView source, PixelView target) {
  Reduce<kBytesPerPixel>({source.data, source.size, source.stride},
                         {target.data, target.size, target.stride});
}

void BoxReducePlane(const ConstBytePlane& source, const BytePlane& target, int channels) {
  if (channels == 1) return Reduce<1>(source, target);
  if (channels == 2) return Reduce<2>(source, target);
  Reduce<kBytesPerPixel>(source, target);
}

}  // namespace tavrel
