#include "media/stream_ends.h"

#include <gtest/gtest.h>

#include <cmath>

#include "media/probe.h"
#include "support/files.h"
#include "support/video.h"

namespace tavrel::test {
namespace {

constexpr int kFrames = 50;

double Seconds(const std::string& text) { return text.empty() ? 0 : std::stod(text); }

/// How long the file plays, from its start to where its last picture or sound ends, as ffmpeg
/// decodes it: its last picture is shown for an interval, as every picture before it.
int64_t DecodedLength(const std::string& path, double frame_rate) {
  const std::vector<int> numbers = FrameNumbers(path);
  EXPECT_EQ(numbers, Sequence(0, kFrames));
  const double pictures_end = Seconds(Probe(path, "stream=start_time", "v:0")) +
                              static_cast<double>(numbers.size()) / frame_rate;
  const std::string packets = Probe(path, "packet=pts_time,duration_time", "a:0");
  double sound_end = 0;
  if (const size_t last = packets.rfind('\n') + 1; !packets.empty()) {
    const size_t comma = packets.find(',', last);
    sound_end = Seconds(packets.substr(last, comma - last)) + Seconds(packets.substr(comma + 1));
  }
  const double start = Seconds(Probe(path, "format=start_time"));
  return std::llround((std::max(pictures_end, sound_end) - start) * kSecond);
}

TEST(StreamEnds, AProgramOrTransportStreamLastsUntilItsLastPictureEnds) {
  // Small pictures, as these are, share the container's packets, and only the first that begins in
  // one is stamped.
  const std::pair<const char*, const char*> codecs[] = {
      {"mpeg1", "-c:v mpeg1video -q:v 2 -bf 2 -g 12"},
      {"mpeg2", "-c:v mpeg2video -q:v 2 -bf 2 -g 12"},
      {"h264", "-c:v libx264 -preset veryfast -bf 2 -g 12 -crf 16 -pix_fmt yuv420p"}};
  const std::pair<const char*, double> rates[] = {
      {"", 25}, {"-vf settb=1/30000,setpts=N*1001 -r 30000/1001 ", 30000.0 / 1001}};
  for (const auto& [codec, coding] : codecs) {
    for (const char* extension : {".mpg", ".ts"}) {
      for (const char* sound : {"", "sine=440:d=1.5"}) {
        for (const auto& [retimed, frame_rate] : rates) {
          const std::string path = NumberedVideo(
              {.extension = extension, .options = retimed + std::string(coding), .sound = sound});
          SCOPED_TRACE(std::string(codec) + extension + " " + sound + " " + retimed);
          const int64_t length_us = DecodedLength(path, frame_rate);
          const auto info = GetMediaInfoEx(path);
          ASSERT_TRUE(info);
          EXPECT_NEAR(static_cast<double>(info->duration_us), static_cast<double>(length_us),
                      1'000);
          EXPECT_EQ(DetectMediaTypeWithAttr(path).duration_us, info->duration_us);
        }
      }
    }
  }
}

}  // namespace
}  // namespace tavrel::test
