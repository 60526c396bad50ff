#pragma once

#include <optional>
#include <string>

#include "api/model/virtual_video.h"
#include "tavrel/project.h"

// The caller of these holds the project's lock, except where one says otherwise.

namespace tavrel {

/// Ends any preview, builds the project and writes its output file. Tries a second time, with less
/// memory and fewer threads, before it gives up.
int ExportProject(VirtualVideo& project);

/// From any thread, without the lock.
void StopExport(VirtualVideo& project);

struct ErrorReport {
  TavrelNotifyCode code;
  std::string path;
};

/// What the host's error callback is told about a failed export; nothing for some kinds.
std::optional<ErrorReport> DescribeFailure(VirtualVideo& project, int failure);

/// The exported frame of a time, as B,G,R,A.
int RenderSnapshot(VirtualVideo& project, int64_t time_us, PixelView target);

/// The picture of the first clip on screen, as R,G,B,A.
int QuickSnapshot(VirtualVideo& project, int64_t time_us, PixelView target);

}  // namespace tavrel
