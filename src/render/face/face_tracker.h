#pragma once

#include "media/face_points.h"
#include "media/picture/picture.h"

namespace tavrel {

/// Starts building the process's one tracker in the background. Later calls do nothing.
void StartLoadingFaceDetector();

/// Waits for the loading to end, and tells whether the tracker was built. False at once when the
/// loading was never started. Exports wait, so that their first frames are reshaped like the rest.
bool WaitForFaceDetector();

/// Finds the landmarks of a face. Returns 1 when one was found, -1 when none was, and 0 while the
/// tracker is not built; `points` is written only with 1. Searches take turns.
int qvVEDlibFaceBuffGetPoint(ConstPixelView bgra, FacePoints& points);
int qvVEDlibFaceBuffRGBAGetPoint(ConstPixelView rgba, FacePoints& points);

}  // namespace tavrel
