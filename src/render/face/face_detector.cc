/*
 * Finds faces in video frames and places landmarks on them, using the previous frame's boxes to
 * save work. Each search copies the frame into frame_ as packed RGB, then Detect tries Track on
 * the faces in faces_ and falls back on the whole frame. Track searches a reduced crop and maps
 * the box back, while landmarks are predicted on the full frame. faces_ is thus both the result of
 * one search and the starting point of the next.
 */
#include "render/face/face_detector.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/log.h"
#include "platform/path.h"

namespace tavrel {
namespace {

constexpr size_t kMaxModelBytes = 64 << 20;

// Larger faces are reduced to this for tracking: a little more than the finder's window.
constexpr int kTrackedFaceSide = 96;

// A part of the frame, and how many of its pixels make one pixel of the picture that is searched.
struct Crop {
  int left = 0;
  int top = 0;
  Size size;
  float scale = 1;
};

// Twice the face's size, as far as the frame goes.
Crop CropAround(const FaceBox& face, Size frame) {
  const int left = std::max(face.left - face.Width() / 2, 0);
  const int top = std::max(face.top - face.Height() / 2, 0);
  const int right = std::min(face.right + face.Width() / 2, frame.width);
  const int bottom = std::min(face.bottom + face.Height() / 2, frame.height);
  // The shorter side decides the scale, and never falls below 1, so small faces are not enlarged.
  // A face of 192 by 240 pixels gives 192 / 96 = 2, one of 80 by 80 gives 1.
  const int side = std::max(std::min(face.Width(), face.Height()), kTrackedFaceSide);
  return {left, top, {right - left, bottom - top}, static_cast<float>(side) / kTrackedFaceSide};
}

// For each column or row of a reduced crop, the nearest one of the frame.
std::vector<int> NearestSources(int start, int length, double scale) {
  constexpr double kUnderHalf = 0.499999;  // A scale of 1 then maps every pixel to itself.
  std::vector<int> sources;
  for (int i = 0; i < std::lround(length / scale); ++i) {
    // Takes the middle of each reduced pixel. For a length of 10 and a scale of 2, the five
    // sources are 1, 3, 5, 7 and 9 past the start.
    const auto nearest = static_cast<int>((i + kUnderHalf) * scale + kUnderHalf);
    sources.push_back(start + std::min(nearest, length - 1));
  }
  return sources;
}

RgbImage Resample(const RgbImage& frame, const Crop& crop) {
  const std::vector<int> columns = NearestSources(crop.left, crop.size.width, crop.scale);
  const std::vector<int> rows = NearestSources(crop.top, crop.size.height, crop.scale);
  RgbImage reduced{.size = {static_cast<int>(columns.size()), static_cast<int>(rows.size())}};
  reduced.pixels.reserve(columns.size() * rows.size());
  for (const int y : rows) {
    const RgbPixel* row = &frame.pixels[static_cast<size_t>(y) * frame.size.width];
    for (const int x : columns) reduced.pixels.push_back(row[x]);
  }
  return reduced;
}

// Undoes the crop and its reduction: with a scale of 1.5 and a crop starting at column 40, column
// 20 becomes 40 + 30 = 70.
FaceBox InFrame(const FaceBox& box, const Crop& crop) {
  const auto enlarged = [&](int at) {
    return static_cast<int>(static_cast<float>(at) * crop.scale);
  };
  return {crop.left + enlarged(box.left), crop.top + enlarged(box.top),
          crop.left + enlarged(box.right), crop.top + enlarged(box.bottom)};
}

}  // namespace

bool LoadFaceSmallModel(ShapePredictor& predictor, const std::string& path,
                        const std::stop_token& stop) {
  const std::optional<std::string> bytes = ReadWholeFile(path, kMaxModelBytes);
  if (!bytes) return false;
  std::optional<FaceModel> model = ParseFaceModel(*bytes, stop);
  if (!model) return false;
  predictor.Fill(std::move(*model));
  return true;
}

FaceDetector::FaceDetector(const std::string& model_path, const std::stop_token& stop) {
  // Being stopped is no damage, so it is not logged as such. Without a model, faces are still
  // found, but have no points.
  if (!LoadFaceSmallModel(predictor_, model_path, stop) && !stop.stop_requested()) {
    LogWarning("the face model %s is missing or damaged", model_path.c_str());
  }
}

const std::vector<Face>& FaceDetector::DetectBGR(ConstPixelView bgra) {
  StoreFrame(bgra, /*red_byte=*/2, /*blue_byte=*/0);
  return Detect();
}

const std::vector<Face>& FaceDetector::DetectRGB(ConstPixelView rgba) {
  StoreFrame(rgba, /*red_byte=*/0, /*blue_byte=*/2);
  return Detect();
}

std::optional<FacePoints> FaceDetector::FirstFacePoints() const {
  FacePoints points;
  // A model may place more landmarks than FacePoints holds, in which case the first ones are used.
  if (faces_.empty() || faces_.front().points.size() < points.size()) return std::nullopt;
  for (size_t i = 0; i < points.size(); ++i) {
    const Point pixel = faces_.front().points[i];
    points[i] = {pixel.x / static_cast<float>(frame_.size.width),
                 pixel.y / static_cast<float>(frame_.size.height)};
  }
  return points;
}

void FaceDetector::StoreFrame(ConstPixelView source, int red_byte, int blue_byte) {
  // The old boxes are in pixels of the old size and would point at the wrong places, so a new size
  // forces a search of the whole frame.
  if (source.size != frame_.size) {
    faces_.clear();
    frame_.pixels.resize(static_cast<size_t>(source.size.width) * source.size.height);
    frame_.size = source.size;
  }
  RgbPixel* target = frame_.pixels.data();
  for (int y = 0; y < source.size.height; ++y) {
    const uint8_t* pixel = source.Row(y);
    for (int x = 0; x < source.size.width; ++x, pixel += kBytesPerPixel) {
      *target++ = {pixel[red_byte], pixel[1], pixel[blue_byte]};
    }
  }
}

std::optional<FaceBox> FaceDetector::Track(const FaceBox& last) {
  const Crop crop = CropAround(last, frame_.size);
  // A face that has left the frame can give a crop of no or negative extent: one of width 100
  // starting at column 700 of a 640-wide frame yields 640 - 650 = -10.
  if (IsEmpty(crop.size)) return std::nullopt;
  const std::vector<FaceBox> found = finder_.Find(Resample(frame_, crop));
  // Two or more finds leave it open which one was followed, so they count as a loss too.
  if (found.size() != 1) return std::nullopt;
  return InFrame(found.front(), crop);
}

const std::vector<Face>& FaceDetector::Detect() {
  std::vector<FaceBox> boxes;
  for (const Face& face : faces_) {
    if (const std::optional<FaceBox> box = Track(face.box)) boxes.push_back(*box);
  }
  // One face still tracked is enough to skip the whole frame, so others are not looked for until
  // all are lost.
  if (boxes.empty()) boxes = finder_.Find(frame_);

  faces_.clear();
  for (const FaceBox& box : boxes) faces_.push_back({box, predictor_.Predict(frame_, box)});
  return faces_;
}

}  // namespace tavrel
