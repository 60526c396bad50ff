#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "media/face_points.h"
#include "media/picture/picture.h"

namespace tavrel {

/// Ids below 256 select a shader program or a geometric effect; the others adjust colours. On a
/// whole-picture filter, an id from 12 to 255 without data is the number of a listed filter. Each
/// id's comment names its data.
enum VideoFilterType : int {
  VFT_ID_SHADER = 1,           ///< The path of a definition or of a fragment shader.
  VFT_ID_TRANSITION_FROM = 2,  ///< None. Marks the outgoing group of a shader transition.
  VFT_ID_TRANSITION = 3,       ///< As VFT_ID_SHADER. Marks the incoming group.
  VFT_ID_MASK = 4,             ///< None. Blurs the layer.
  VFT_ID_MOSAIC = 5,           ///< A Rect, in fractions of the show rectangle; none for all of it.
  VFT_ID_BEAUTY = 6,           ///< BeautyParam.
  VFT_ID_DELOGO = 7,           ///< A Rect, as for the mosaic.
  VFT_ID_BLEND = 8,            ///< An int: the blend mode.
  VFT_ID_CHROMA_KEY = 9,       ///< ChromaKeyParam.
  VFT_ID_DLIB_FACE = 10,       ///< DlibFaceParam.
  VFT_ID_ANIMATION = 11,       ///< The path of a definition.
  VFT_ID_ZOOM = 12,            ///< ZoomItem.
  VFT_ID_GRAY = 256,           ///< None, as the next two.
  VFT_ID_DARK = 257,
  VFT_ID_BOX_BLUR = 258,
  VFT_ID_BRIGHT = 259,  ///< An int, as the other adjustments.
  VFT_ID_CONTRAST = 260,
  VFT_ID_SATURATION = 261,
  VFT_ID_LOOKUP = 262,  ///< A PictureRef of kLookupSize.
  VFT_ID_VIGNETTE = 264,
  VFT_ID_SHARP = 265,
  VFT_ID_WHITE_BALANCE = 266,
};

/// Whether the id of a whole-picture filter is the number of a listed filter.
constexpr bool IsListedFilter(int id) { return id >= VFT_ID_ZOOM && id < VFT_ID_GRAY; }

inline constexpr Size kLookupSize{512, 512};

/// Each from 0 to 100.
struct BeautyParam {
  int blur = 0;
  int bright = 0;
  int tone = 0;
};

struct ChromaKeyParam {
  std::array<uint8_t, 3> key_rgb1{};
  std::array<uint8_t, 3> key_rgb2{};
  double alpha_lower = 0;
  double alpha_upper = 0;
  double edge_size = 0;
};

struct DlibFaceParam {
  /// The landmarks of a still picture as it is stored, before any turn; false without a face. It
  /// runs on the render thread. Empty for a moving picture, whose frames the renderer searches.
  std::function<bool(FacePoints&)> fnLoadDlibFaceData;
  double thin_face = 0;
  double big_eye = 0;
};

/// Zooms into `rect`, in fractions of the show rectangle, and out again.
struct ZoomItem {
  int64_t scene_start = 0;
  int64_t start = 0;  ///< From `scene_start`.
  int64_t duration = 0;
  Rect rect;
};

/// One effect setting of a clip.
struct FilterItem {
  VideoFilterType id{};
  std::variant<std::monostate, int, std::string, Rect, PictureRef, BeautyParam, ChromaKeyParam,
               DlibFaceParam, ZoomItem>
      data;
  double start = 0;  ///< An animation's window, in seconds on the timeline.
  double end = 0;
};

using FilterItemList = std::vector<FilterItem>;

/// The first item with that id, or null.
inline const FilterItem* FilterItemListFind(const FilterItemList& list, VideoFilterType id) {
  const auto found = std::ranges::find(list, id, &FilterItem::id);
  return found == list.end() ? nullptr : &*found;
}

/// The data of the first item with that id; null without the item, or when it holds no such data.
template <typename Data>
const Data* FindFilterData(const FilterItemList& list, VideoFilterType id) {
  const FilterItem* item = FilterItemListFind(list, id);
  return item ? std::get_if<Data>(&item->data) : nullptr;
}

}  // namespace tavrel
