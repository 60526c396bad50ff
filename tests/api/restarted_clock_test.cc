#include <cmath>
#include <cstdint>
#include <cstring>

#include "api/project_support.h"

namespace tavrel::test {
namespace {

constexpr int64_t kSeam = 2 * kSecond;
constexpr int64_t kLength = 2 * kSeam;

/// `first` and then `second`, byte by byte, as cat joins them.
std::string EndToEnd(const std::string& first, const std::string& second) {
  return Fixture(first + second, ".ts", [&](const std::string& path) {
    WriteFile(path, ReadFile(first) + ReadFile(second));
  });
}

/// Two recordings of 2 s put end to end byte by byte, as cameras that split a long take write
/// them: the second transport stream starts its clock again, or `later_s` after the first's.
/// Frames 0..49 have a tone of 440 Hz, frames 50..99 one of 880 Hz.
std::string RestartedRecording(int later_s = 0) {
  const std::string first = NumberedVideo({.extension = ".ts", .sound = "sine=440"});
  const VideoRecipe plain;
  const std::string second =
      NumberedVideo({.first_number = 50,
                     .extension = ".ts",
                     .options = plain.options + " -output_ts_offset " + std::to_string(later_s),
                     .sound = "sine=880"});
  return EndToEnd(first, second);
}

TEST(RestartedClock, TheProbedLengthRunsOverTheSeam) {
  // An hour on is no pause of a recording either.
  for (const int later_s : {0, 3600}) {
    const std::string path = RestartedRecording(later_s);
    for (const auto call : {qvVEGetMediaInfo, qvVEGetMediaInfoLite}) {
      int64_t duration = 0;
      ASSERT_EQ(call(path.c_str(), &duration, nullptr, nullptr), 1);
      EXPECT_NEAR(static_cast<double>(duration), static_cast<double>(kLength), kFrame) << later_s;
    }
  }
}

TEST(RestartedClock, AnExportPlaysOnPastTheSeamWithItsSound) {
  const std::string path = RestartedRecording();
  Project project;
  // The whole file, and a cut that begins after the seam.
  Ok(qvVESetMediaCutTime(project.AddScene(path, 0, kLength).clip, 0, kLength));
  Ok(qvVESetMediaCutTime(project.AddScene(path, kLength, kLength + kSecond).clip, kSeam + kSecond,
                         kLength));
  const std::string out = project.Export();
  std::vector<int> expected = Sequence(0, 100);
  for (const int number : Sequence(75, 25)) expected.push_back(number);
  EXPECT_EQ(FrameNumbers(out), expected);

  const Sound sound = DecodeSound(out);
  EXPECT_NEAR(sound.Slice(0.2, 1.8).Pitch(), 440, 5);
  EXPECT_NEAR(sound.Slice(2.2, 3.8).Pitch(), 880, 5);
  EXPECT_NEAR(sound.Slice(4.1, 4.9).Pitch(), 880, 5);
}

TEST(RestartedClock, StillsAfterTheSeamShowTheirFrames) {
  for (const int later_s : {0, 3600}) {
    const std::string path = RestartedRecording(later_s);
    TavrelMedia* media = MediaOpen(path.c_str());
    ASSERT_NE(media, nullptr);
    Image frame(kWidth, kHeight);
    // Forwards over the seam, then back before it and forwards again.
    for (const int number : {10, 62, 99, 30, 75}) {
      ASSERT_EQ(MediaSnapshot(media, number * kFrame, kWidth, kHeight, frame.bgra.data(), 1), 1)
          << number;
      EXPECT_EQ(ReadNumber(frame), number) << later_s;
    }
    MediaClose(media);
  }

  const std::string path = RestartedRecording();
  Project project;
  Ok(qvVESetMediaCutTime(project.AddScene(path, 0, kLength).clip, 0, kLength));
  EXPECT_EQ(ReadNumber(project.Snapshot(80 * kFrame)), 80);
  EXPECT_EQ(ReadNumber(project.Snapshot(55 * kFrame)), 55);
}

TEST(RestartedClock, AJoinKeepsBothHalvesInStep) {
  const std::string path = RestartedRecording();
  const TempDir folder;
  const std::string out = folder / "out.mp4";
  TavrelJoin* join = MediaJoinCreate();
  Ok(MediaJoinAddMediaClip(join, path.c_str(), 0, 0));
  // From after the seam to the end, which widens to the key frame numbered 62.
  Ok(MediaJoinAddMediaClip(join, path.c_str(), 64 * kFrame, 0));
  ASSERT_EQ(MediaJoinStart(join, out.c_str()), 1);
  MediaJoinClose(join);

  std::vector<int> expected = Sequence(0, 100);
  for (const int number : Sequence(62, 38)) expected.push_back(number);
  EXPECT_EQ(FrameNumbers(out), expected);
  const Sound sound = DecodeSound(out);
  EXPECT_NEAR(sound.Slice(0.2, 1.8).Pitch(), 440, 5);
  EXPECT_NEAR(sound.Slice(2.2, 3.8).Pitch(), 880, 5);
  EXPECT_NEAR(sound.Slice(4.1, 5.4).Pitch(), 880, 5);
}

TEST(RestartedClock, AReverseRunsBackOverTheSeam) {
  const std::string path = RestartedRecording();
  const TempDir folder;
  const std::string out = folder / "out.mp4";
  TavrelReverse* job = qvVEMediaReverseCreate();
  Ok(qvVEMediaReverseSetInputFile(job, path.c_str()));
  Ok(qvVEMediaReverseSetOutputPath(job, out.c_str()));
  ASSERT_EQ(qvVEMediaReverseEncode(job), 1);
  qvVEMediaReverseClose(job);

  EXPECT_EQ(FrameNumbers(out), Sequence(99, 100, -1));
  const Sound sound = DecodeSound(out);
  EXPECT_NEAR(sound.Slice(0.2, 1.8).Pitch(), 880, 5);
  EXPECT_NEAR(sound.Slice(2.2, 3.8).Pitch(), 440, 5);
}

/// The frame that the picture of `seconds` shows at `fps`: the last that starts at most half a
/// frame later.
int FrameAt(double seconds, double fps) {
  return static_cast<int>(std::floor(seconds * fps + 0.5));
}

TEST(RestartedClock, AnInterlacedCameraRecordingPlaysThroughItsSeam) {
  // A camera's take of 29.97 frames a second, coded as interlaced fields with AC3 at 48 kHz, split
  // into two transport streams of 120 frames that each start at 1.4 s as ffmpeg writes them: frames
  // 0..119 with a tone of 440 Hz, then 120..239 with one of 880 Hz.
  const std::string coding =
      "-r 30000/1001 -c:v libx264 -preset veryfast -flags +ildct+ilme -x264-params tff=1 -crf 16 "
      "-pix_fmt yuv420p -c:a ac3 -ar 48000";
  const std::string first = NumberedVideo(
      {.frames = 120, .fps = 30, .extension = ".ts", .options = coding, .sound = "sine=440"});
  const std::string second = NumberedVideo({.frames = 120,
                                            .fps = 30,
                                            .first_number = 120,
                                            .extension = ".ts",
                                            .options = coding,
                                            .sound = "sine=880"});
  const std::string path = EndToEnd(first, second);
  constexpr double kFps = 30000.0 / 1001;
  const double length = 240 / kFps;

  int64_t duration = 0;
  ASSERT_EQ(qvVEGetMediaInfo(path.c_str(), &duration, nullptr, nullptr), 1);
  EXPECT_NEAR(static_cast<double>(duration) / kSecond, length, 0.05);

  TavrelMedia* media = MediaOpen(path.c_str());
  ASSERT_NE(media, nullptr);
  Image frame(kWidth, kHeight);
  for (const int number : {30, 119, 120, 121, 200, 239, 60, 150}) {
    const auto time = static_cast<int64_t>(std::llround(number * kSecond / kFps));
    ASSERT_EQ(MediaSnapshot(media, time, kWidth, kHeight, frame.bgra.data(), 1), 1) << number;
    EXPECT_EQ(ReadNumber(frame), number);
  }
  MediaClose(media);

  Project project;
  const auto end = static_cast<int64_t>(length * kSecond);
  Ok(qvVESetMediaCutTime(project.AddScene(path, 0, end).clip, 0, end));
  const std::string out = project.Export();
  const std::vector<int> numbers = FrameNumbers(out);
  ASSERT_GE(numbers.size(), 199U);
  for (size_t index = 0; index < numbers.size(); ++index) {
    EXPECT_NEAR(numbers[index], FrameAt(static_cast<double>(index) / 25, kFps), 1) << index;
  }
  const Sound sound = DecodeSound(out);
  EXPECT_NEAR(sound.Slice(0.2, 3.8).Pitch(), 440, 5);
  EXPECT_NEAR(sound.Slice(4.2, 7.8).Pitch(), 880, 5);
}

/// A copy of an Ogg file whose every other page of Vorbis, from the second on, is stamped `back_us`
/// earlier than it plays, as FFmpeg reports the stamps of some Vorbis files: out of order, while
/// the pictures run on.
std::string WithVorbisStampsBack(const std::string& ogg, int64_t back_us) {
  std::string bytes = ReadFile(ogg);
  const auto crc = [](const std::string& page) {
    uint32_t sum = 0;
    for (const char byte : page) {
      sum ^= static_cast<uint32_t>(static_cast<uint8_t>(byte)) << 24;
      for (int bit = 0; bit < 8; ++bit)
        sum = (sum & 0x80000000U) ? (sum << 1) ^ 0x04C11DB7U : sum << 1;
    }
    return sum;
  };
  uint32_t vorbis = 0;
  int pages = 0;
  for (size_t at = 0; at + 27 <= bytes.size();) {
    if (bytes.compare(at, 4, "OggS") != 0) throw std::runtime_error("not an Ogg page in " + ogg);
    const auto segments = static_cast<uint8_t>(bytes[at + 26]);
    size_t size = 27 + segments;
    for (size_t segment = 0; segment < segments; ++segment) {
      size += static_cast<uint8_t>(bytes[at + 27 + segment]);
    }
    uint32_t serial = 0;
    std::memcpy(&serial, &bytes[at + 14], sizeof serial);
    if (bytes.compare(at + 27 + segments, 7, "\x01vorbis") == 0) vorbis = serial;
    int64_t granule = 0;
    std::memcpy(&granule, &bytes[at + 6], sizeof granule);
    if (serial == vorbis && granule > 0 && ++pages % 2 == 0) {
      // The stream's rate is 44.1 kHz.
      granule -= back_us * 44'100 / kSecond;
      std::memcpy(&bytes[at + 6], &granule, sizeof granule);
      std::memset(&bytes[at + 22], 0, 4);
      const uint32_t sum = crc(bytes.substr(at, size));
      std::memcpy(&bytes[at + 22], &sum, sizeof sum);
    }
    at += size;
  }
  return Fixture(ogg + "back" + std::to_string(back_us), ".ogg",
                 [&](const std::string& path) { WriteFile(path, bytes); });
}

TEST(RestartedClock, AnOggWhoseVorbisStampsGoBackPlaysAsTheFfmpegCommandDoes) {
  // 8.36 s of Theora with Vorbis at 44.1 kHz, in pages of 0.3 s.
  const std::string ogg = WithVorbisStampsBack(
      NumberedVideo(
          {.frames = 209,
           .extension = ".ogg",
           .options = "-c:v libtheora -q:v 8 -c:a libvorbis -ar 44100 -page_duration 300000",
           .sound = "sine=440"}),
      5 * kSecond);
  int64_t duration = 0;
  ASSERT_EQ(qvVEGetMediaInfo(ogg.c_str(), &duration, nullptr, nullptr), 1);
  EXPECT_NEAR(static_cast<double>(duration) / kSecond, std::stod(Probe(ogg, "format=duration")),
              0.001);

  TavrelMedia* media = MediaOpen(ogg.c_str());
  ASSERT_NE(media, nullptr);
  Image frame(kWidth, kHeight);
  for (const int number : {5, 19, 40, 100, 150, 208, 60}) {
    ASSERT_EQ(MediaSnapshot(media, number * kFrame, kWidth, kHeight, frame.bgra.data(), 1), 1)
        << number;
    EXPECT_EQ(ReadNumber(frame), number);
  }
  MediaClose(media);

  Project project;
  Ok(qvVESetMediaCutTime(project.AddScene(ogg, 0, 209 * kFrame).clip, 0, 209 * kFrame));
  const std::string out = project.Export();
  EXPECT_EQ(FrameNumbers(out), Sequence(0, 209));
  // The tone the whole way, in every tenth of a second, where the ffmpeg command hears it. The
  // mix spreads the one channel over two, each 3 dB lower.
  const Sound sound = DecodeSound(out);
  const Sound source = DecodeSound(ogg);
  for (int tenth = 0; tenth < 83; ++tenth) {
    const double from = tenth / 10.0;
    EXPECT_NEAR(sound.Slice(from, from + 0.1).ToneLevel(440),
                source.Slice(from, from + 0.1).ToneLevel(440) / std::sqrt(2.0), 0.01)
        << tenth;
  }
}

}  // namespace
}  // namespace tavrel::test
