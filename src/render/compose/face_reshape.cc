/*
 * Slims a face and enlarges its eyes in a layer's stored picture. The landmarks come from the
 * layer's own callback if it has one, otherwise from a search in a turned and shrunk RGB copy of
 * the frame. Twelve means of landmark runs then become uniforms of a single shader pass over the
 * flattened picture. Landmarks are fractions of the picture as stored, with y running downward,
 * whichever way they were found.
 */
#include "render/compose/face_reshape.h"

#include <libyuv/convert_argb.h>

#include <array>

#include "media/picture/pixel_ops.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "render/compose/effects.h"
#include "render/face/face_tracker.h"

namespace tavrel {
namespace {

constexpr int kSearchSide = 640;
constexpr int kMaxSearchPixels = 640 * 360;

// The uniforms "location0" and on are each the mean of a run of landmarks.
struct LandmarkRun {
  int first;
  // The last landmark is part of the run, so {8, 8} is a single point.
  int last;
};
// The place in this list is the number in the uniform's name: the run from 36 to 41 becomes
// "location4". Reordering the list would move the wrong parts of the face.
constexpr std::array<LandmarkRun, 12> kLocations = {{
    {2, 3},    // The left cheek.
    {8, 8},    // The chin.
    {13, 14},  // The right cheek.
    {30, 30},  // The tip of the nose.
    {36, 41},  // The eyes.
    {42, 47},
    {0, 0},  // The temples.
    {16, 16},
    {4, 4},  // The corners of the jaw.
    {12, 12},
    {5, 6},  // The jaw beside the chin.
    {10, 11},
}};

// For the run from 36 to 41 the count is 6, and each point adds a sixth of itself.
Point MeanOf(const FacePoints& points, LandmarkRun run) {
  const auto count = static_cast<float>(run.last - run.first + 1);
  Point mean;
  for (int i = run.first; i <= run.last; ++i) {
    mean.x += points[i].x / count;
    mean.y += points[i].y / count;
  }
  return mean;
}

void SetLocations(ShaderProgram& program, const FacePoints& points) {
  std::array<Point, kLocations.size()> at;
  for (size_t i = 0; i < at.size(); ++i) {
    at[i] = MeanOf(points, kLocations[i]);
    program.Set("location" + std::to_string(i), ToTextureCoordinates(at[i]));
  }
  LogDebug("FaceDetector cx0:%.3f cy0:%.3f cx1:%.3f cy1:%.3f cx2:%.3f cy2:%.3f cx3:%.3f cy3:%.3f",
           at[0].x, at[0].y, at[1].x, at[1].y, at[2].x, at[2].y, at[3].x, at[3].y);
}

// The pixel count decides whether to shrink, and the longer side alone decides how far. 1920x1080
// is over the limit and becomes 640x360, while 480x480 is just at it and stays. The sides are kept
// at 1 or more, so that a very thin picture does not vanish. The product is taken in 64 bits
// because large sides could overflow an int.
Size SearchSize(Size size) {
  if (int64_t{size.width} * size.height <= kMaxSearchPixels) return size;
  const int longer = std::max(size.width, size.height);
  return {std::max(1, size.width * kSearchSide / longer),
          std::max(1, size.height * kSearchSide / longer)};
}

// The tracker looks at shapes, so BT.601 is near enough for any video.
Picture ToRgba(const Picture& nv12) {
  Picture rgba = AllocPicture(KernelPixFmt::Rgba, nv12.size);
  if (rgba) {
    // libyuv names formats by the little-endian word, so its ABGR is R, G, B, A in memory.
    libyuv::NV12ToABGR(nv12.pixels.get(), nv12.pitch, nv12.Chroma(), nv12.pitch, rgba.pixels.get(),
                       rgba.pitch, rgba.size.width, rgba.size.height);
  }
  return rgba;
}

// The tracker finds upright faces only, so it is given the frame turned as it is shown.
bool SearchFrame(const Picture& frame, int angle, FacePoints& points) {
  const Stopwatch preparing;
  const bool nv12 = frame.fmt == KernelPixFmt::Nv12;
  const Picture converted = nv12 ? ToRgba(frame) : Picture{};
  const Picture& full = nv12 ? converted : frame;
  if (!full) return false;
  Picture small = AllocPicture(full.fmt, SearchSize(Turned(frame.size, angle)));
  if (!small || StretchRGB32AndRotate(full.View(), angle, 0, small.View()) != kOk) return false;
  LogDebug("face NV12ToARGB + ARGBRotate + ARGBScale time:%ld", preparing.ElapsedMs());

  const Stopwatch searching;
  // The converted picture is in RGBA order and other frames keep their own, so each needs its
  // matching search.
  const auto search = nv12 ? qvVEDlibFaceBuffRGBAGetPoint : qvVEDlibFaceBuffGetPoint;
  const bool found = search(small.View(), points) > 0;
  LogDebug("face qvVEDlibFaceBuffRGBAGetPoint size:%dx%d time:%ld", small.size.width,
           small.size.height, searching.ElapsedMs());
  // The points were found in the turned picture, but the shader works on the stored one.
  for (FacePoint& point : points) point = BeforeTurn(point, angle);
  return found;
}

}  // namespace

std::optional<Canvas> ReshapeFace(Painter& painter, const FrameLayer& layer, const Source& source) {
  const auto* face = FindFilterData<DlibFaceParam>(layer.filter, VFT_ID_DLIB_FACE);
  if (!face) return std::nullopt;
  FacePoints points{};
  if (!(face->fnLoadDlibFaceData ? face->fnLoadDlibFaceData(points)
                                 : SearchFrame(*layer.picture, layer.angle, points))) {
    LogDebug("face no detect!");
    return std::nullopt;
  }

  // The canvas has the stored picture's size, so the caller can still apply the layer's crop, turn
  // and flip to the result.
  Canvas picture = Flatten(painter, {source}, layer.picture->size);
  ShaderProgram* program = painter.UseEffect(VFT_ID_DLIB_FACE);
  if (!program) return std::nullopt;
  program->Set("inputImageTexture", picture.texture());
  program->Set("resolution", picture.size());
  SetLocations(*program, points);
  program->Set("thinface", static_cast<float>(face->thin_face));
  program->Set("bigeye", static_cast<float>(face->big_eye));
  RunPass(picture);
  return picture;
}

}  // namespace tavrel
