#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tavrel::test {

/// A face model of two landmarks and one tree, which asks whether the picture is brighter beside
/// the first.
struct TinyModel {
  struct Split {
    uint16_t feature1 = 0;
    uint16_t feature2 = 0;
    float threshold = 0;
  };

  uint64_t cascades = 1;
  uint64_t trees = 1;
  uint64_t depth = 1;
  uint64_t features = 2;
  uint64_t landmarks = 2;
  std::vector<float> shape{0.25f, 0.5f, 0.75f, 0.5f};
  std::vector<uint8_t> anchors{0, 1};
  std::vector<float> deltas{0, -0.25f, 0, -0.25f};
  std::vector<Split> splits{{0, 1, 10}};
  float scale = 0.05f;
  // The first code for 2 is replaced by the second.
  std::vector<std::pair<int32_t, std::string>> codes{
      {2, "01"}, {0, "0"}, {-3, "110000001"}, {2, "10"}};
  std::string leaves = std::string("0") + "110000001" + "10" + "0" + "10" + "0" + "0" + "110000001";

  std::string File() const;
};

}  // namespace tavrel::test
