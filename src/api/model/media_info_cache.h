#pragma once

#include <optional>
#include <string>

#include "media/probe.h"

namespace tavrel {

/// The duration that a JPEG, PNG or BMP picture is given.
inline constexpr int64_t kPictureDurationUs = 10'000;

/// What a file holds, from the process-wide cache where it can. A file that has changed on disk is
/// probed again; one that has gone is still described. Failures are not cached. Any thread may ask.
std::optional<MediaInfo> GetMediaInfoLite(const std::string& path);

}  // namespace tavrel
