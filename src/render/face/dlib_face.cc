/*
 * Wraps dlib's face detector and shape predictor behind two classes that trade in plain pixels,
 * boxes and points. FrontalFaceFinder loads its filters once, on construction, while
 * ShapePredictor starts empty and has its tables written directly by Fill from a parsed FaceModel.
 * Both look at an RgbImage through ViewOf, which copies no pixels.
 */
#include "render/face/dlib_face.h"

#include <dlib/image_processing/object_detector.h>
#include <dlib/image_processing/scan_fhog_pyramid.h>
#include <dlib/image_processing/shape_predictor.h>

#include <sstream>
#include <tuple>
#include <utility>

#include "render/face/frontal_faces.h"

namespace tavrel {
namespace {

using Forest = std::vector<dlib::impl::regression_tree>;

// A shape_predictor's tables are private. Its constructor chooses the anchors anew and holds the
// leaves twice, and its deserialiser wants them spelt out in 100 MB. An explicit instantiation may
// name private members, and so gives a checked way to fill them in place.
using Tables = std::tuple<dlib::matrix<float, 0, 1>&, std::vector<Forest>&,
                          std::vector<std::vector<unsigned long>>&,
                          std::vector<std::vector<dlib::vector<float, 2>>>&>;
// The result holds references into the predictor, so writing through them changes it. This
// declaration is needed at namespace scope, as an ordinary call would not find a friend that is
// declared only inside the template.
Tables TablesOf(dlib::shape_predictor& predictor);

template <auto... kMembers>
struct TableAccess {
  friend Tables TablesOf(dlib::shape_predictor& predictor) { return {predictor.*kMembers...}; }
};
template struct TableAccess<&dlib::shape_predictor::initial_shape, &dlib::shape_predictor::forests,
                            &dlib::shape_predictor::anchor_idx, &dlib::shape_predictor::deltas>;

auto ViewOf(const RgbImage& image) {
  // The cast below reads one pixel type as the other, so their sizes must agree. The last argument
  // is the row stride in pixels, equal to the width because rows are packed.
  static_assert(sizeof(RgbPixel) == sizeof(dlib::rgb_pixel));
  return dlib::sub_image(reinterpret_cast<const dlib::rgb_pixel*>(image.pixels.data()),
                         image.size.height, image.size.width, image.size.width);
}

// Walks the cascade's flat arrays once. Neither cursor is reset between trees, so the arrays must
// be ordered by tree, then by node or leaf. With 500 trees of 16 leaves and 68 landmarks, it takes
// 7,500 splits and 8,000 leaves of 136 values each.
Forest MakeForest(const FaceModel& model, const FaceCascade& cascade) {
  const auto shape_length = static_cast<long>(model.initial_shape.size());
  const FaceSplit* split = cascade.splits.data();
  const float* values = cascade.leaf_values.data();

  Forest forest(model.trees_per_cascade);
  for (dlib::impl::regression_tree& tree : forest) {
    tree.splits.resize(model.leaves_per_tree - 1);
    for (dlib::impl::split_feature& node : tree.splits) {
      node = {split->feature1, split->feature2, split->threshold};
      ++split;
    }
    tree.leaf_values.resize(model.leaves_per_tree);
    for (auto& leaf : tree.leaf_values) {
      leaf = dlib::mat(values, shape_length);
      values += shape_length;
    }
  }
  return forest;
}

}  // namespace

struct FrontalFaceFinder::Dlib {
  dlib::object_detector<dlib::scan_fhog_pyramid<dlib::pyramid_down<6>>> detector;
};

FrontalFaceFinder::FrontalFaceFinder() : dlib_(std::make_unique<Dlib>()) {
  std::istringstream filters{std::string(SerializedFrontalFaces())};
  deserialize(dlib_->detector, filters);
}

FrontalFaceFinder::~FrontalFaceFinder() = default;

std::vector<FaceBox> FrontalFaceFinder::Find(const RgbImage& image) {
  std::vector<FaceBox> boxes;
  for (const dlib::rectangle& found : dlib_->detector(ViewOf(image))) {
    // dlib's right and bottom edges lie inside the rectangle, as FaceBox's do, so they pass over
    // without adding or taking 1.
    boxes.push_back({static_cast<int>(found.left()), static_cast<int>(found.top()),
                     static_cast<int>(found.right()), static_cast<int>(found.bottom())});
  }
  return boxes;
}

struct ShapePredictor::Dlib {
  dlib::shape_predictor predictor;
};

ShapePredictor::ShapePredictor() : dlib_(std::make_unique<Dlib>()) {}

ShapePredictor::~ShapePredictor() = default;

void ShapePredictor::Fill(FaceModel model) {
  // The tables are built in a fresh predictor and swapped in at the end, so an exception on the
  // way leaves the previous one in use.
  auto filled = std::make_unique<Dlib>();
  auto [initial_shape, forests, anchors, deltas] = TablesOf(filled->predictor);
  initial_shape = dlib::mat(model.initial_shape);
  for (FaceCascade& cascade : model.cascades) {
    forests.push_back(MakeForest(model, cascade));
    anchors.emplace_back(cascade.anchors.begin(), cascade.anchors.end());
    deltas.emplace_back();
    for (const Point delta : cascade.deltas) deltas.back().emplace_back(delta.x, delta.y);
    cascade = {};  // So that the leaves are never all held twice.
  }
  dlib_ = std::move(filled);
}

std::vector<Point> ShapePredictor::Predict(const RgbImage& image, const FaceBox& box) const {
  const dlib::full_object_detection face =
      dlib_->predictor(ViewOf(image), {box.left, box.top, box.right, box.bottom});
  std::vector<Point> points;
  for (unsigned long i = 0; i < face.num_parts(); ++i) {
    points.push_back({static_cast<float>(face.part(i).x()), static_cast<float>(face.part(i).y())});
  }
  return points;
}

}  // namespace tavrel
