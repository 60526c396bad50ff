/*
 * Makes test videos with unusual clocks by running ffmpeg over a plain numbered video. ShapedPart
 * writes one recording, and ShapedVideo returns it alone or joins two.
 */
#include "support/file_shapes.h"

#include "support/files.h"
#include "support/video.h"

namespace tavrel::test {
namespace {

// The factors are 2π times 440 and 2π times 1000; the bar separates the two channels.
constexpr const char* kFlashAndTone =
    "aevalsrc='0.1*sin(2764.6*t)+0.5*sin(6283.2*t)*between(mod(t,1),0.2,0.3)|"
    "0.1*sin(2764.6*t)+0.5*sin(6283.2*t)*between(mod(t,1),0.2,0.3)':s=48000";

}  // namespace

std::string ShapedPart(const FileShape& shape, int part) {
  std::string options = shape.options;
  if (!shape.frame_times.empty()) {
    // setpts counts in units of the time base, hence the division by TB. With vfr, ffmpeg keeps
    // these uneven times instead of evening them out.
    options =
        "-vf " + Quote("setpts='(" + shape.frame_times + ")/TB'") + " -fps_mode vfr " + options;
  }
  std::string made = NumberedVideo({.frames = kShapeFrames,
                                    .first_number = part * kShapeFrames,
                                    .extension = shape.extension,
                                    .options = options,
                                    .sound = kFlashAndTone});
  if (shape.sound_late_s == 0 && shape.picture_early_s == 0) return made;
  const auto offset = [](double seconds) {
    return seconds == 0 ? std::string() : "-itsoffset " + std::to_string(seconds) + " ";
  };
  // -itsoffset moves a whole input, so the file is opened twice, for its picture and for its
  // sound, and each gets its own offset.
  return FfmpegFixture(shape.extension, offset(-shape.picture_early_s) + "-i " + Quote(made) + " " +
                                            offset(shape.sound_late_s) + "-i " + Quote(made) +
                                            " -map 0:v -map 1:a -c copy");
}

std::string ShapedVideo(const FileShape& shape) {
  if (!shape.joined) return ShapedPart(shape, 0);
  const std::string first = ShapedPart(shape, 0);
  const std::string second = ShapedPart(shape, 1);
  return Fixture(first + second, shape.extension, [&](const std::string& path) {
    WriteFile(path, ReadFile(first) + ReadFile(second));
  });
}

}  // namespace tavrel::test
