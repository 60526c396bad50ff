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

/// How long the sound runs before the first picture, where that is less than a frame: the lead that
/// containers give the sound, which is not part of the recording. The clock of a clip or a track of
/// the file starts after it, so that frames fall on the output's and the sound keeps its offset.
int64_t SoundLead(const MediaInfo& info);

}  // namespace tavrel
