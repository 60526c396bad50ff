#pragma once

#include "media/face_points.h"
#include "media/picture/picture.h"

namespace tavrel {

/// Starts building the process's one tracker in the background. Later calls do nothing.
void StartLoadingFaceDetector();

/// Waits for the loading to end, and tells whether the tracker was built. False at once when the
/// loading was never started. Exports wait, so that their first frames are reshaped like the rest.
bool WaitForFaceDetector();

/// Finds the landmarks of the first face, as fractions of the picture's width and height. Returns
/// 1 when they were found, -1 when there is no face or no usable model, and 0 while the tracker is
/// not built; `points` is written only with 1. Any thread may call: searches take turns.
int qvVEDlibFaceBuffGetPoint(ConstPixelView bgra, FacePoints& points);
int qvVEDlibFaceBuffRGBAGetPoint(ConstPixelView rgba, FacePoints& points);

}  // namespace tavrel
