#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

#include "media/geometry.h"

// The landmark model, an ensemble of regression trees, and its compact file "face_small.dat".
//
// The file is little-endian. Each section begins with a uint64 that readers ignore.
//
//   header   uint64: reserved, C cascades, T trees in each, D depth, P features in each cascade,
//            L landmarks, reserved; uint32 reserved
//   shape    2L float: the mean face, as x and y in the unit square of the face's box
//   anchors  C x P uint8: the landmark that each feature lies beside
//   deltas   C x P x 2 float: its offset from that landmark
//   splits   C x T x (2^D - 1) of: uint16 feature, uint16 feature, float threshold
//   codes    float scale, uint64 K, then K of: int32 value, uint8 n, n bits in whole bytes
//   leaves   uint64 N, then N bytes that hold C x T x 2^D x 2L codes, each for value x scale
//
// Bits run from the most significant of each byte.

namespace tavrel {

/// A tree's branch: it compares the difference in brightness of two features with a threshold.
struct FaceSplit {
  uint16_t feature1 = 0;
  uint16_t feature2 = 0;
  float threshold = 0;
};

/// One stage of the regression. The splits and the leaves of its trees follow one another.
struct FaceCascade {
  std::vector<uint8_t> anchors;
  std::vector<Point> deltas;
  std::vector<FaceSplit> splits;
  std::vector<float> leaf_values;  ///< Each leaf is as long as the initial shape.
};

struct FaceModel {
  size_t trees_per_cascade = 0;
  size_t leaves_per_tree = 0;
  std::vector<float> initial_shape;
  std::vector<FaceCascade> cascades;
};

/// Decodes a model file's bytes. Nothing when they are damaged or cut off, or after `stop`. In a
/// model that is returned, every index is in range and every number is finite.
std::optional<FaceModel> ParseFaceModel(std::string_view bytes, const std::stop_token& stop = {});

}  // namespace tavrel
