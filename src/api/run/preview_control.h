#pragma once

#include "api/model/virtual_video.h"

// The caller of these holds the project's lock, except where one says otherwise.

namespace tavrel {

/// Takes the window, and fits the project's picture size into it.
int SetPreviewWindow(VirtualVideo& project, WindowId id);

int InitPreview(VirtualVideo& project);
int StartPreview(VirtualVideo& project);
int PausePreview(VirtualVideo& project);
int ContinuePreview(VirtualVideo& project);
int SeekPreview(VirtualVideo& project, int64_t time_us, bool precise);

/// Returns when nothing is drawn or played any more. An end that the host has not been told of yet
/// is forgotten.
void StopPreview(VirtualVideo& project);

/// Ends a preview that has played out, and tells the host. Takes the lock itself.
void FinishPreview(VirtualVideo& project);

/// Releases the lock while a finish callback is under way on another thread.
void AwaitFinishCallback(VirtualVideo& project);

/// Where the picture lies in the window, over the picture's size; nothing without a window.
std::optional<Rect> ValidShowRect(const VirtualVideo& project);

}  // namespace tavrel
