/*
 * Parses a face model file into a FaceModel, or gives nothing if the content is out of bounds, cut
 * short or the parse is stopped. ParseFaceModel reads the counts, checks them before anything is
 * sized by them, reads the flat tables, and leaves the leaf values for last. Those are stored as a
 * bit stream of variable-length codes: ReadCodeTree builds a binary tree from the code list, and
 * LeafDecoder uses it to turn the stream into floats. One ModelReader moves through the file, so
 * the order of reads is the file's layout.
 */
#include "render/face/face_model.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

namespace tavrel {
namespace {

static_assert(std::endian::native == std::endian::little, "numbers are copied as they are stored");
static_assert(sizeof(Point) == 8 && sizeof(FaceSplit) == 8,
              "records are copied as they are stored");

// The usual model has 15 cascades, 120,000 leaves, 16 million leaf values and 235,000 codes.
constexpr uint64_t kMaxCascades = 256;
constexpr uint64_t kMaxDepth = 16;
constexpr uint64_t kMaxLeaves = 1 << 20;
constexpr uint64_t kMaxLeafValues = 1 << 26;
constexpr uint64_t kMaxCodes = 1 << 21;
constexpr size_t kMaxCodeTreeNodes = 2 * kMaxCodes;
// What the file's indices can reach.
constexpr uint64_t kMaxFeatures = 1 << 16;
constexpr uint64_t kMaxLandmarks = 1 << 8;

// In widths of the face's box. Within these, the predictor's sums and quotients stay finite; LAPACK
// may end the process when it is given anything else.
constexpr float kMaxDistance = 16;
constexpr float kMinShapeExtent = 0.01f;

// NaN fails both comparisons, so it is refused along with infinities and large values.
constexpr bool IsSaneDistance(float distance) {
  return distance >= -kMaxDistance && distance <= kMaxDistance;
}

// Takes numbers off the front of the file. Past its end, it yields zeros and empty lists.
class ModelReader {
 public:
  explicit ModelReader(std::string_view bytes) : rest_(bytes) {}

  bool cut_off() const { return cut_off_; }

  std::string_view ReadBytes(uint64_t count) {
    // The flag sticks: after one read too many, later ones yield nothing, even if they would fit.
    // Callers can therefore read several items and test once.
    cut_off_ = cut_off_ || count > rest_.size();
    if (cut_off_) return {};
    const std::string_view bytes = rest_.substr(0, count);
    rest_.remove_prefix(count);
    return bytes;
  }

  template <typename Number>
  Number Read() {
    Number number{};
    const std::string_view bytes = ReadBytes(sizeof number);
    if (!bytes.empty()) std::memcpy(&number, bytes.data(), sizeof number);
    return number;
  }

  template <typename Record>
  std::vector<Record> ReadList(size_t count) {
    // The bytes are claimed before the list is allocated, so its size is bounded by the file. The
    // product must not overflow, which the limits in AreSane ensure for counts from the file.
    const std::string_view bytes = ReadBytes(count * sizeof(Record));
    std::vector<Record> list(bytes.size() / sizeof(Record));
    if (!bytes.empty()) std::memcpy(list.data(), bytes.data(), bytes.size());
    return list;
  }

  // Skips the 8 bytes in front of a section without checking them.
  void BeginSection() { Read<uint64_t>(); }

 private:
  std::string_view rest_;
  bool cut_off_ = false;
};

struct ModelCounts {
  uint64_t cascades = 0;
  uint64_t trees = 0;
  uint64_t depth = 0;
  uint64_t features = 0;
  uint64_t landmarks = 0;

  uint64_t LeavesPerTree() const { return uint64_t{1} << depth; }
  // Each leaf holds an x and a y for every landmark. With 500 trees of depth 4 and 68 landmarks,
  // that is 500 * 16 * 136 = 1,088,000 values.
  uint64_t ValuesPerCascade() const { return trees * LeavesPerTree() * 2 * landmarks; }
};

ModelCounts ReadCounts(ModelReader& reader) {
  ModelCounts counts;
  reader.BeginSection();
  // This value and the two after the counts are not used, but have to be read to keep the reader
  // in step.
  reader.Read<uint64_t>();
  for (uint64_t* count :
       {&counts.cascades, &counts.trees, &counts.depth, &counts.features, &counts.landmarks}) {
    *count = reader.Read<uint64_t>();
  }
  reader.Read<uint64_t>();
  reader.Read<uint32_t>();
  return counts;
}

// The order of the tests matters. Depth is limited before LeavesPerTree shifts by it, and the
// single counts before they are multiplied, so that no product wraps round 64 bits and slips under
// its limit.
bool AreSane(const ModelCounts& counts) {
  const auto within = [](uint64_t count, uint64_t limit) { return count >= 1 && count <= limit; };
  return within(counts.cascades, kMaxCascades) && within(counts.trees, kMaxLeaves) &&
         within(counts.landmarks, kMaxLandmarks) && counts.depth <= kMaxDepth &&
         counts.features <= kMaxFeatures &&
         counts.cascades * counts.trees * counts.LeavesPerTree() <= kMaxLeaves &&
         counts.cascades * counts.ValuesPerCascade() <= kMaxLeafValues;
}

// The sections that are stored flat: everything but the leaves.
FaceModel ReadTables(ModelReader& reader, const ModelCounts& counts) {
  FaceModel model{.trees_per_cascade = counts.trees,
                  .leaves_per_tree = counts.LeavesPerTree(),
                  .cascades = std::vector<FaceCascade>(counts.cascades)};
  reader.BeginSection();
  model.initial_shape = reader.ReadList<float>(2 * counts.landmarks);
  reader.BeginSection();
  // Each table is stored for all cascades before the next table begins, hence a loop per table
  // instead of one over the cascades. If the file ends here, the lists stay empty, and the length
  // test in ReadLeaves refuses the model.
  for (auto& cascade : model.cascades) cascade.anchors = reader.ReadList<uint8_t>(counts.features);
  reader.BeginSection();
  for (auto& cascade : model.cascades) cascade.deltas = reader.ReadList<Point>(counts.features);
  reader.BeginSection();
  for (auto& cascade : model.cascades) {
    cascade.splits = reader.ReadList<FaceSplit>(counts.trees * (counts.LeavesPerTree() - 1));
  }
  return model;
}

bool IsSaneShape(const std::vector<float>& shape) {
  float extent = 0;
  for (size_t i = 0; i < shape.size(); ++i) {
    if (!IsSaneDistance(shape[i])) return false;
    // Measures how far any landmark lies from the first along one axis, as i % 2 picks the first x
    // or y. Landmarks at (0.2, 0.3) and (0.7, 0.4) give 0.5. Several landmarks on nearly one spot
    // are refused.
    extent = std::max(extent, std::abs(shape[i] - shape[i % 2]));
  }
  const bool single_landmark = shape.size() == 2;
  return single_landmark || extent >= kMinShapeExtent;
}

bool IsSaneCascade(const FaceCascade& cascade, const ModelCounts& counts) {
  const auto sane_anchor = [&](uint8_t anchor) { return anchor < counts.landmarks; };
  const auto sane_delta = [](Point to) { return IsSaneDistance(to.x) && IsSaneDistance(to.y); };
  const auto sane_split = [&](const FaceSplit& split) {
    // Both features index the anchors and deltas. A model without features thus passes only at
    // depth 0, where trees have one leaf and no splits.
    return std::max(split.feature1, split.feature2) < counts.features &&
           std::isfinite(split.threshold);
  };
  return std::ranges::all_of(cascade.anchors, sane_anchor) &&
         std::ranges::all_of(cascade.deltas, sane_delta) &&
         std::ranges::all_of(cascade.splits, sane_split);
}

struct BitStream {
  std::string_view bytes;
  // Counted in bits. A code sets its own length, since its last byte may be only partly used.
  size_t length = bytes.size() * 8;
  size_t position = 0;

  bool AtEnd() const { return position >= length; }

  // The next 1 to 24 bits, without taking them; zeros past the end.
  uint32_t Peek(int count) const {
    const size_t first = position / 8;
    uint32_t word = 0;
    if (first + sizeof word <= bytes.size()) {
      std::memcpy(&word, bytes.data() + first, sizeof word);
    } else if (first < bytes.size()) {
      std::memcpy(&word, bytes.data() + first, bytes.size() - first);
    }
    // The swap puts the first byte on top, the left shift drops bits already taken, and the right
    // shift keeps `count` of them. Up to 7 bits are dropped, so 24 are sure to remain. For a first
    // byte of 10100101, position 2 and count 3, the result is binary 100, or 4.
    return __builtin_bswap32(word) << position % 8 >> (32 - count);
  }

  // Takes the highest bit of a byte first, to match Peek. It does not test for the end, so callers
  // ask AtEnd beforehand.
  unsigned Take() {
    const size_t bit = position++;
    return (static_cast<uint8_t>(bytes[bit / 8]) >> (7 - bit % 8)) & 1U;
  }
};

// The root is node 0 and nobody's child, so 0 also stands for a missing child.
struct CodeTreeNode {
  std::array<uint32_t, 2> children{};
  float value = 0;

  bool IsValue() const { return (children[0] | children[1]) == 0; }
};
using CodeTree = std::vector<CodeTreeNode>;

void AddCode(CodeTree& tree, BitStream code, float value) {
  uint32_t node = 0;
  while (!code.AtEnd()) {
    const unsigned bit = code.Take();
    if (tree[node].children[bit] == 0) {
      // The index is stored before the node is added, because emplace_back may move the whole
      // tree. Adding the codes 0 and 10 to a bare root creates node 1 for 0, node 2 for 1 and node
      // 3 for 10.
      tree[node].children[bit] = static_cast<uint32_t>(tree.size());
      tree.emplace_back();
    }
    node = tree[node].children[bit];
  }
  tree[node].value = value;
}

std::optional<CodeTree> ReadCodeTree(ModelReader& reader, const std::stop_token& stop) {
  reader.BeginSection();
  const auto scale = reader.Read<float>();
  const auto count = reader.Read<uint64_t>();
  if (count > kMaxCodes) return std::nullopt;

  std::map<int32_t, BitStream> codes;  // A later entry replaces an earlier one of its value.
  for (uint64_t i = 0; i < count; ++i) {
    const auto value = reader.Read<int32_t>();
    const size_t length = reader.Read<uint8_t>();
    // The length is in bits and rounded up to whole bytes, so 9 bits take 2 bytes. The view points
    // into the file's bytes, which must outlive the map.
    codes[value] = {reader.ReadBytes((length + 7) / 8), length};
    // A code that was cut off has a length but no bytes, so it must be caught here, before AddCode
    // takes bits from it.
    if (reader.cut_off() || stop.stop_requested()) return std::nullopt;
  }

  CodeTree tree(1);
  for (const auto& [value, code] : codes) {
    const float distance = static_cast<float>(value) * scale;
    if (!IsSaneDistance(distance) || tree.size() > kMaxCodeTreeNodes) return std::nullopt;
    AddCode(tree, code, distance);
  }
  return tree;
}

// Walking the tree bit by bit would take seconds, so a table takes the first steps of each code.
class LeafDecoder {
 public:
  explicit LeafDecoder(CodeTree tree)
      : tree_(std::move(tree)),
        table_bits_(std::min(static_cast<int>(std::bit_width(tree_.size())), kMaxTableBits)),
        table_(size_t{1} << table_bits_) {
    for (size_t bits = 0; bits < table_.size(); ++bits) {
      Walk& walk = table_[bits];
      do {
        // The highest bit of the index is the first step. With codes 0 and 10 the tree has 4 nodes
        // and the table 3 bits: entries 000 to 011 reach the value of 0 after 1 bit, 100 and 101
        // that of 10 after 2, and 110 and 111 end at node 0, meaning no such code.
        walk.node = tree_[walk.node].children[bits >> (table_bits_ - ++walk.length) & 1];
      } while (Continues(walk.node) && walk.length < table_bits_);
    }
  }

  bool Decode(BitStream& stream, std::vector<float>& values) const {
    BitStream bits = stream;  // A local copy stays in registers.
    for (float& value : values) {
      auto [node, length] = table_[bits.Peek(table_bits_)];
      // Only the bits that the walk used are consumed, not all those peeked at. Codes longer than
      // the table's index go on bit by bit from the node reached.
      bits.position += length;
      while (Continues(node)) node = bits.AtEnd() ? 0 : tree_[node].children[bits.Take()];
      if (node == 0) return false;
      value = tree_[node].value;
    }
    stream = bits;
    // Peek supplies zeros past the end, which can look like a code, so a stream that was overrun
    // is refused here.
    return stream.position <= stream.length;
  }

 private:
  static constexpr int kMaxTableBits = 17;

  struct Walk {
    uint32_t node = 0;
    int length = 0;
  };

  bool Continues(uint32_t node) const { return node != 0 && !tree_[node].IsValue(); }

  // These three are initialised in this order, each from the one before it, so they must stay
  // declared this way round.
  CodeTree tree_;
  int table_bits_;
  std::vector<Walk> table_;
};

bool ReadLeaves(ModelReader& reader, const ModelCounts& counts, const std::stop_token& stop,
                FaceModel& model) {
  std::optional<CodeTree> tree = ReadCodeTree(reader, stop);
  reader.BeginSection();
  BitStream stream{reader.ReadBytes(reader.Read<uint64_t>())};
  // Each value takes a bit at least, so a small file cannot claim much memory.
  if (!tree || counts.cascades * counts.ValuesPerCascade() > stream.length) return false;

  const LeafDecoder decoder(std::move(*tree));
  for (FaceCascade& cascade : model.cascades) {
    cascade.leaf_values.resize(counts.ValuesPerCascade());
    // The stream carries its position from one cascade to the next, as their codes follow each
    // other without padding.
    if (stop.stop_requested() || !decoder.Decode(stream, cascade.leaf_values)) return false;
  }
  return true;
}

}  // namespace

// The model is returned whole or not at all. A stop is noticed between codes and between cascades,
// and gives the same empty result as a damaged file.
std::optional<FaceModel> ParseFaceModel(std::string_view bytes, const std::stop_token& stop) {
  ModelReader reader(bytes);
  const ModelCounts counts = ReadCounts(reader);
  if (!AreSane(counts)) return std::nullopt;

  FaceModel model = ReadTables(reader, counts);
  const auto sane = [&](const FaceCascade& cascade) { return IsSaneCascade(cascade, counts); };
  if (!IsSaneShape(model.initial_shape) || !std::ranges::all_of(model.cascades, sane) ||
      !ReadLeaves(reader, counts, stop, model)) {
    return std::nullopt;
  }
  return model;
}

}  // namespace tavrel
