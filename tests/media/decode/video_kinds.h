/*
 * Describes videos that differ in codec, container, key frames and timestamps, and gives what a
 * test needs to check seeking in them. A test makes the file from a recipe, asks FrameStarts for
 * the times that really ended up in it, and visits the frames in the sequence of EveryOrder.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "support/video.h"

namespace tavrel::test {

/// A kind of video that is hard to seek in for a reason of its own.
struct VideoKind {
  // Becomes part of the test's name through PrintToStringParamName, so it must be unique and hold
  // only letters, digits and underscores.
  std::string name;
  VideoRecipe recipe;

  friend void PrintTo(const VideoKind& kind, std::ostream* out) { *out << kind.name; }
};

inline auto VideoKinds() {
  const std::string x264 = "-c:v libx264 -preset veryfast -crf 16 -pix_fmt yuv420p ";
  const std::string vpx = "-deadline realtime -cpu-used 8 -b:v 1M -g 12 -auto-alt-ref 0 ";
  // Frames of 20 and 80 ms, and a standstill of two seconds.
  const std::string uneven =
      "-vf 'settb=1/1000,setpts=N*60+mod(N\\,3)*20+2000*gte(N\\,30)' -fps_mode passthrough "
      "-enc_time_base 1:1000 ";
  // With `uneven`, frames 0 to 3 start at 0, 80, 160 and 180 ms. Frame 29 starts at 1780 ms and
  // frame 30 at 3800 ms, which makes the standstill.
  return testing::ValuesIn(std::vector<VideoKind>{
      {"H264", {.sound = "sine=440"}},
      {"H264OpenGop", {.options = x264 + "-g 12 -x264-params open-gop=1:b-adapt=0:bframes=3"}},
      {"H264InMkvAt30", {.fps = 30, .extension = ".mkv"}},
      {"H264InTs", {.extension = ".ts", .sound = "sine=440"}},
      {"H264InFlv", {.extension = ".flv"}},
      {"Hevc",
       {.options = "-c:v libx265 -preset ultrafast -pix_fmt yuv420p -x265-params "
                   "keyint=12:crf=16:log-level=none"}},
      {"Vp9WithAlpha",
       {.extension = ".webm", .options = vpx + "-c:v libvpx-vp9 -pix_fmt yuva420p"}},
      {"Vp8", {.extension = ".webm", .options = vpx + "-c:v libvpx"}},
      {"Vp9OfOddSize",
       {.width = 191, .height = 107, .extension = ".webm", .options = vpx + "-c:v libvpx-vp9"}},
      {"Mpeg2InTs", {.extension = ".ts", .options = "-c:v mpeg2video -q:v 2 -bf 2 -g 12"}},
      {"Mpeg2InPs", {.extension = ".mpg", .options = "-c:v mpeg2video -q:v 2 -bf 2 -g 12"}},
      {"Mpeg4InAvi", {.extension = ".avi", .options = "-c:v mpeg4 -q:v 2 -g 12"}},
      {"VariableRate", {.options = uneven + x264 + "-g 12 -x264-params b-adapt=0:bframes=2"}},
      {"Interlaced", {.options = x264 + "-g 12 -flags +ildct+ilme"}},
      {"Gif", {.extension = ".gif", .options = ""}},
  });
}

/// When each frame starts, in microseconds from the start of the file.
inline std::vector<int64_t> FrameStarts(const std::string& path) {
  // Some containers, such as MPEG-TS, do not start at zero, so the file's own start is taken off
  // each time.
  const double file_start = std::stod(Probe(path, "format=start_time"));
  std::vector<int64_t> starts;
  for (const double time : FrameTimes(path)) {
    // Rounded, since a product just below a whole number would lose a microsecond if it were cut
    // off.
    starts.push_back(std::llround((time - file_start) * kSecond));
  }
  return starts;
}

/// The numbers below `count` forwards, then backwards, then in a fixed random order.
inline std::vector<int> EveryOrder(int count) {
  // The result holds each number three times. For 3 it begins 0 1 2 2 1 0, so the last frame is
  // also asked for twice running.
  std::vector<int> order = Sequence(0, count);
  const std::vector<int> backwards = Sequence(count - 1, count, -1);
  std::vector<int> shuffled = order;
  // Seeded with the count, so a failure comes back on the next run.
  std::ranges::shuffle(shuffled, std::mt19937(count));
  order.insert(order.end(), backwards.begin(), backwards.end());
  order.insert(order.end(), shuffled.begin(), shuffled.end());
  return order;
}

}  // namespace tavrel::test
