#pragma once

#include <string>
#include <vector>

#include "support/image.h"

namespace tavrel::test {

struct VideoRecipe {
  int frames = 50;
  int fps = 25;
  int width = 192;
  int height = 108;
  int first_number = 0;
  std::string extension = ".mp4";
  /// ffmpeg's output options. By default H.264 with B-frames and a key frame every 12 frames.
  std::string options = "-c:v libx264 -preset veryfast -bf 2 -g 12 -crf 16 -pix_fmt yuv420p";
  /// A lavfi source such as "sine=440"; empty for a file without sound.
  std::string sound;
  /// Clockwise degrees by which players are to turn the frames.
  int rotate = 0;
};

/// A shared fixture whose frames are numbered images.
std::string NumberedVideo(const VideoRecipe& recipe = {});

/// A variable-rate video of 30 frames a second whose stamps, on a clock of 90 kHz, are each up to
/// 6 ms early or late, as a phone's are. From 3 s on, its base rate is no frame rate but that
/// clock's, 90000/1. The `codec` options are ffmpeg's.
VideoRecipe JitteredVideo(const std::string& extension, int frames = 60,
                          const std::string& codec =
                              "-video_track_timescale 90000 -c:v libx264 "
                              "-preset veryfast -bf 2 -g 12 -crf 16 "
                              "-pix_fmt yuv420p");

/// Options for NumberedVideo that write an ASF with sound.
inline constexpr const char* kAsf = "-c:v wmv2 -q:v 2 -c:a wmav2";

/// A copy of an ASF file whose header states that it plays for `duration_us`.
std::string WithAsfPlayDuration(const std::string& asf, int64_t duration_us);

/// A shared fixture: two numbered H.264 recordings of 50 frames joined in one Matroska file, coded
/// with different picture parameter sets under the same number. The second recording carries its
/// parameter sets once, in band, before its first picture, so that its later key frames decode
/// only after those, and not from what the file's header holds.
std::string ParameterSetsInBand();

/// A shared fixture: 100 numbered frames at 25 fps in 4:4:4 H.264, each a key frame, whose version
/// message says that x264 build 142 wrote them. FFmpeg then decodes them as that build wrote 4:4:4,
/// which is not how they were written, but only once it has read that message, in the first frame.
std::string OldX264Video(const std::string& extension);

/// A shared fixture: an animated WebP of numbered images.
std::string NumberedWebp(int frames, int delay_ms, int width = 192, int height = 108);

/// What ffprobe shows for `entries`, such as "stream=width,height", with commas between the values
/// and a line for each stream. `streams` is a stream specifier.
std::string Probe(const std::string& path, const std::string& entries,
                  const std::string& streams = "");

/// Every frame as the ffmpeg command decodes it, turned upright. Throws on any decoding error.
std::vector<Image> DecodeFrames(const std::string& path);

/// As DecodeFrames, with the exact arithmetic of the colour conversion: the quick one is itself up
/// to two levels off.
std::vector<Image> DecodeFramesExactly(const std::string& path);

/// The first frame, or the still picture.
Image DecodeImage(const std::string& path);

/// The number of each frame.
std::vector<int> FrameNumbers(const std::string& path);

/// The presentation time of each frame, in seconds.
std::vector<double> FrameTimes(const std::string& path);

/// `count` numbers from `first` on.
std::vector<int> Sequence(int first, int count, int step = 1);

}  // namespace tavrel::test
