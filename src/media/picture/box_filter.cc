#include "media/picture/box_filter.h"

#include <algorithm>
#include <array>
#include <vector>

namespace tavrel {
namespace {

// The source pixels that one target pixel covers along one axis, and the share that each has in it.
// Only the two at its ends may be covered in part.
struct Box {
  int first = 0;
  int last = 0;
  float first_share = 0;
  float inner_share = 0;
  float last_share = 0;

  float ShareOf(int at) const {
    if (at == first) return first_share;
    return at == last ? last_share : inner_share;
  }
};

// Counts in units of which a source pixel has `to` and a target pixel `from`, so all is exact.
Box BoxOf(int index, int64_t from, int64_t to) {
  const int64_t start = index * from;
  const int64_t end = start + from;
  const int64_t first = start / to;
  const int64_t last = (end - 1) / to;
  const auto share = [from](int64_t units) {
    return static_cast<float>(units) / static_cast<float>(from);
  };
  return {static_cast<int>(first), static_cast<int>(last), share((first + 1) * to - start),
          share(to), share(end - last * to)};
}

void AverageRows(const ConstBytePlane& source, const Box& rows, std::vector<float>& means) {
  std::ranges::fill(means, 0.0F);
  for (int y = rows.first; y <= rows.last; ++y) {
    const uint8_t* bytes = source.data + static_cast<ptrdiff_t>(y) * source.stride;
    const float share = rows.ShareOf(y);
    for (size_t i = 0; i < means.size(); ++i) means[i] += share * static_cast<float>(bytes[i]);
  }
}

template <int kChannels>
void AverageColumns(const std::vector<float>& row, const Box& columns, uint8_t* pixel) {
  std::array<float, kChannels> means{};
  for (int x = columns.first; x <= columns.last; ++x) {
    const float* values = &row[static_cast<size_t>(x) * kChannels];
    const float share = columns.ShareOf(x);
    for (int i = 0; i < kChannels; ++i) means[i] += share * values[i];
  }
  // A count of half levels rounds to the nearest without a call into the maths library.
  for (int i = 0; i < kChannels; ++i) {
    pixel[i] = static_cast<uint8_t>(std::min((static_cast<int>(2 * means[i]) + 1) / 2, UINT8_MAX));
  }
}

template <int kChannels>
void Reduce(const ConstBytePlane& source, const BytePlane& target) {
  std::vector<Box> columns(target.size.width);
  for (int x = 0; x < target.size.width; ++x) {
    columns[x] = BoxOf(x, source.size.width, target.size.width);
  }
  std::vector<float> row(static_cast<size_t>(source.size.width) * kChannels);
  for (int y = 0; y < target.size.height; ++y) {
    AverageRows(source, BoxOf(y, source.size.height, target.size.height), row);
    uint8_t* pixel = target.data + static_cast<ptrdiff_t>(y) * target.stride;
    for (const Box& box : columns) {
      AverageColumns<kChannels>(row, box, pixel);
      pixel += kChannels;
    }
  }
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
