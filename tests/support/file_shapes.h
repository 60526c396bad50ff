#pragma once

#include <string>

namespace tavrel::test {

/// How a numbered video of two seconds is written: its container, its coding and how its clock
/// runs. Its sound is a quiet tone of 440 Hz on both channels with a beep of 1 kHz from 0.2 s into
/// each second of the sound for 0.1 s, as the pictures numbered 5 and 30 appear.
struct FileShape {
  std::string name;
  std::string extension;
  /// ffmpeg's output options for the coding.
  std::string options;
  /// A setpts expression for each picture's time in seconds, from N, its index; empty for a
  /// picture every 40 ms.
  std::string frame_times;
  /// Seconds by which the sound's stamps start after the picture's, as a recording that was muxed
  /// with an offset has them.
  double sound_late_s = 0;
  /// Seconds by which the pictures' stamps are moved earlier, as a recording muxed with an offset
  /// on its video has them.
  double picture_early_s = 0;
  /// Two recordings written alike and put end to end byte by byte, as cat joins them: the second
  /// starts its clock again, and its frames are numbered from 50.
  bool joined = false;
};

/// The pictures of each recording of a shape.
inline constexpr int kShapeFrames = 50;

/// A shared fixture in that shape.
std::string ShapedVideo(const FileShape& shape);

/// One recording of a joined shape: the first, or the second whose frames are numbered from 50.
std::string ShapedPart(const FileShape& shape, int part);

}  // namespace tavrel::test
