#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace tavrel {

/// How limited-range YUV stands for red, green and blue. Untagged video counts as BT.601.
enum class YuvMatrix { Bt601, Bt709, Bt2020 };

/// The levels of 8-bit limited-range video: black, the span from black to white, chroma's middle
/// and the span of chroma.
inline constexpr int kLimitedBlack = 16;
inline constexpr double kLimitedLumaLevels = 219;
inline constexpr int kNoChroma = 128;
inline constexpr double kLimitedChromaLevels = 224;

/// What U and V, each from -0.5 to 0.5, add to a luma from 0 to 1.
struct ChromaWeights {
  float red_v;
  float green_u;
  float green_v;
  float blue_u;
};

/// The matrix that pictures tagged `tag` are decoded with.
constexpr YuvMatrix NearestMatrix(AVColorSpace tag) {
  if (tag == AVCOL_SPC_BT709 || tag == AVCOL_SPC_SMPTE240M) return YuvMatrix::Bt709;
  if (tag == AVCOL_SPC_BT2020_NCL || tag == AVCOL_SPC_BT2020_CL) return YuvMatrix::Bt2020;
  return YuvMatrix::Bt601;
}

constexpr ChromaWeights WeightsOf(YuvMatrix matrix) {
  if (matrix == YuvMatrix::Bt709) return {1.5748F, -0.187324F, -0.468124F, 1.8556F};
  if (matrix == YuvMatrix::Bt2020) return {1.4746F, -0.164553F, -0.571353F, 1.8814F};
  return {1.402F, -0.344136F, -0.714136F, 1.772F};
}

}  // namespace tavrel
