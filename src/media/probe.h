#pragma once

#include <optional>
#include <string>

#include "media/geometry.h"
#include "media/input.h"
#include "media/media_type.h"
#include "media/picture/yuv_matrix.h"
#include "tavrel/types.h"

namespace tavrel {

/// What a file holds. The block of a stream that it lacks is all zero.
struct MediaInfo {
  int64_t duration_us = 0;     ///< 0 when it has none, as a still picture.
  int64_t video_start_us = 0;  ///< When the first picture is shown, from the file's start.
  MediaAudioInfo audio{};
  MediaVideoInfo video{};
  YuvMatrix video_matrix = YuvMatrix::Bt601;  ///< What the video stream is tagged with.
};

/// How long `input`, opened from `path`, plays from its start as its header states it, but
/// measured from the packets where the header gives only a guess or less than its streams hold.
/// Negative or unusable, as FFmpeg has it, where the header states nothing.
int64_t StatedDuration(const AVFormatContext& input, const std::string& path);

/// How long the sound runs before the first picture, where that is less than a frame: the lead that
/// containers give the sound, which is not part of the recording. The cuts of a clip, a track or a
/// join of the file count from after it, so that frames fall on the output's and the sound keeps
/// its offset.
int64_t SoundLead(const MediaInfo& info);
int64_t SoundLead(const AVFormatContext& input, const AVStream& video);

/// Opens the file and describes it in `info`, when that is given. Null on failure.
InputPtr GetMediaInfo(const std::string& path, MediaInfo* info = nullptr);

/// The same without the open file, and animated WebP included.
std::optional<MediaInfo> GetMediaInfoEx(const std::string& path);

struct MediaAttributes {
  MediaType type = MediaType::None;  ///< None, Picture, Audio, Video or VideoWithAudio.
  int64_t duration_us = 0;
  Size size;  ///< As displayed, after `rotate`.
  int rotate = 0;
  YuvMatrix matrix = YuvMatrix::Bt601;  ///< What a video's stream is tagged with.
};

MediaAttributes DetectMediaTypeWithAttr(const std::string& path);

}  // namespace tavrel
