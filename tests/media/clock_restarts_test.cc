#include "media/clock_restarts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "media/input.h"
#include "support/files.h"

namespace tavrel::test {
namespace {

/// A transport stream of `length` seconds as a camera writes it, of noise with sound, some 600 kB a
/// second. Its clock starts `later_s` on.
std::string RecordingFile(const std::string& length, int later_s) {
  return FfmpegFixture(".ts", "-f lavfi -i testsrc2=s=320x180:r=25:d=" + length +
                                  " -f lavfi -i sine=440:d=" + length +
                                  " -vf noise=alls=40:allf=t+u -c:v libx264 -preset ultrafast "
                                  "-c:a aac -output_ts_offset " +
                                  std::to_string(later_s));
}

/// What this process has read from files so far, as the kernel counts it.
int64_t BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string name;
  int64_t value = 0;
  while (io >> name >> value) {
    if (name == "rchar:") return value;
  }
  ADD_FAILURE() << "no rchar in /proc/self/io";
  return 0;
}

constexpr int kVideo = 0;
constexpr int kAudio = 1;
constexpr int64_t kVideoFrameUs = 33'367;
constexpr int64_t kAudioFrameUs = 32'000;

/// The packets of a recording as a transport stream's demuxer gives them: a video and an audio
/// stream, each from its own first stamp, interleaved in the order of their times, some 600 bytes a
/// millisecond. Audio frames cut from one run of bytes but the first have no place.
struct Recording {
  int64_t video_from_us = 1'400'000;
  int64_t audio_from_us = 1'528'000;
  int64_t length_us = 4 * kSecond;
};

void Append(std::vector<PacketStamp>& packets, const Recording& recording, int64_t first_byte) {
  int64_t video_us = recording.video_from_us;
  int64_t audio_us = recording.audio_from_us;
  int audio_frame = 0;
  while (video_us < recording.video_from_us + recording.length_us ||
         audio_us < recording.audio_from_us + recording.length_us) {
    const bool video_next =
        video_us - recording.video_from_us <= audio_us - recording.audio_from_us;
    const int64_t played_us =
        video_next ? video_us - recording.video_from_us : audio_us - recording.audio_from_us;
    const int64_t byte = first_byte + played_us * 600 / kMillisecond;
    if (video_next) {
      packets.push_back({.stream = kVideo,
                         .byte = byte,
                         .decode_us = video_us,
                         .shown_us = video_us + 2 * kVideoFrameUs,
                         .length_us = kVideoFrameUs,
                         .key = (video_us - recording.video_from_us) % (12 * kVideoFrameUs) == 0});
      video_us += kVideoFrameUs;
    } else {
      packets.push_back({.stream = kAudio,
                         .byte = audio_frame++ % 6 == 0 ? byte : -1,
                         .decode_us = audio_us,
                         .shown_us = audio_us,
                         .length_us = kAudioFrameUs,
                         .key = true});
      audio_us += kAudioFrameUs;
    }
  }
}

std::shared_ptr<const ClockRestarts> Follow(const std::vector<PacketStamp>& packets) {
  ClockFollower follower;
  for (const PacketStamp& packet : packets) follower.Add(packet);
  return follower.Finish();
}

TEST(ClockRestarts, EveryStreamStartsAgainAtARestart) {
  constexpr int64_t kSeamByte = 2'400'000;
  struct Case {
    const char* name;
    Recording second;
    /// The first recording's last audio frames come after the second's first picture, as the
    /// demuxer hands them out once their run of bytes is over.
    bool late_audio = false;
  };
  const Case cases[] = {
      {"a camera's second recording, stamped as its first", {}},
      {"its audio handed out after the second's first picture", {}, true},
      {"a clock that starts an hour on", {3600'000'000 + 1'400'000, 3600'000'000 + 1'528'000}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    std::vector<PacketStamp> packets;
    Append(packets, {}, 0);
    std::vector<PacketStamp> second;
    Append(second, each.second, kSeamByte);
    if (each.late_audio) {
      // The first recording's last three audio frames follow the second's first picture.
      std::vector<PacketStamp> moved;
      for (int count = 0; count < 3; ++count) {
        const auto last = std::find_if(packets.rbegin(), packets.rend(),
                                       [](const PacketStamp& p) { return p.stream == kAudio; });
        moved.insert(moved.begin(), *last);
        packets.erase(std::next(last).base());
      }
      for (PacketStamp& audio : moved) audio.byte = -1;
      second.insert(second.begin() + 1, moved.begin(), moved.end());
    }
    packets.insert(packets.end(), second.begin(), second.end());

    const auto restarts = Follow(packets);
    ASSERT_NE(restarts, nullptr);
    ASSERT_EQ(restarts->parts.size(), 2U);
    EXPECT_EQ(restarts->parts[1].first_byte, kSeamByte);
    // The second recording's pictures follow the first's last picture.
    const int64_t first_picture_us = each.second.video_from_us + restarts->parts[1].offset_us;
    EXPECT_NEAR(static_cast<double>(first_picture_us),
                static_cast<double>(1'400'000 + 120 * kVideoFrameUs), 1000);
    // 8 s from the first recording's first packet, as the two take to decode.
    EXPECT_NEAR(static_cast<double>(restarts->end_us - 1'400'000),
                static_cast<double>(8 * kSecond + 2 * kVideoFrameUs), 0.1 * kSecond);
    EXPECT_EQ(PartAt(*restarts, kSeamByte - 1, 0), 0U);
    EXPECT_EQ(PartAt(*restarts, kSeamByte, 0), 1U);
  }
}

TEST(ClockRestarts, StampsOfOneStreamThatGoBackAreNoRestart) {
  // An Ogg's Vorbis stamps as the demuxer reports them: every other page of 0.3 s starts some 5 s
  // back, while the pictures run on. With the pictures, and without them, when the guard that the
  // file plays no longer than its packets has to tell.
  for (const bool with_pictures : {true, false}) {
    SCOPED_TRACE(with_pictures);
    std::vector<PacketStamp> packets;
    int64_t video_us = 0;
    for (int64_t audio_us = 0; audio_us < 8'340'000; audio_us += 23'220) {
      const bool back = (audio_us / 300'000) % 2 == 1;
      if (with_pictures) {
        for (; video_us <= audio_us; video_us += 40'000) {
          packets.push_back({.stream = kVideo,
                             .byte = video_us * 100 / kMillisecond,
                             .decode_us = video_us,
                             .shown_us = video_us,
                             .length_us = 40'000,
                             .key = video_us % 2'000'000 == 0});
        }
      }
      const int64_t stamp_us = back ? audio_us - 4'300'000 : audio_us;
      packets.push_back({.stream = kAudio,
                         .byte = audio_us * 100 / kMillisecond + 1,
                         .decode_us = stamp_us,
                         .shown_us = stamp_us,
                         .length_us = 23'220,
                         .key = true});
    }
    EXPECT_EQ(Follow(packets), nullptr);
  }
}

TEST(ClockRestarts, ManyRestartsAreFollowedAndFoundInLittleMoreThanLinearTime) {
  // A recording of one picture of a second and its sound, put end to end 200,000 times. Following
  // it, or finding the part of each packet, at a cost that grows with the square of the parts would
  // take hours.
  constexpr int kParts = 200'000;
  std::vector<PacketStamp> packets;
  packets.reserve(2 * kParts);
  for (int part = 0; part < kParts; ++part) {
    const int64_t byte = int64_t{part} * 752;
    packets.push_back({.stream = kVideo,
                       .byte = byte + 376,
                       .decode_us = 1'400'000,
                       .shown_us = 1'400'000,
                       .length_us = kSecond,
                       .key = true});
    packets.push_back({.stream = kAudio,
                       .byte = byte + 564,
                       .decode_us = 1'400'000,
                       .shown_us = 1'400'000,
                       .length_us = kSecond,
                       .key = true});
  }
  const auto restarts = Follow(packets);
  ASSERT_NE(restarts, nullptr);
  ASSERT_EQ(restarts->parts.size(), static_cast<size_t>(kParts));
  EXPECT_EQ(restarts->end_us - 1'400'000, int64_t{kParts} * kSecond);
  EXPECT_EQ(restarts->parts[kParts - 1].offset_us, int64_t{kParts - 1} * kSecond);

  // In the order of the file, and in any order, as after seeks.
  size_t part = 0;
  for (size_t index = 0; index < packets.size(); ++index) {
    part = PartAt(*restarts, packets[index].byte, part);
    ASSERT_EQ(part, index / 2);
  }
  std::mt19937 random(7);
  std::uniform_int_distribution<size_t> any(0, packets.size() - 1);
  for (int count = 0; count < kParts; ++count) {
    const size_t index = any(random);
    ASSERT_EQ(PartAt(*restarts, packets[index].byte, part), index / 2);
    part = index / 2;
  }
}

TEST(ClockRestarts, AFileThatRunsOnIsNotReadThrough) {
  const std::string path = RecordingFile("60", 0);
  // Beyond what an open reads, as the search opens the file once for itself.
  int64_t before = BytesRead();
  const InputPtr input = OpenInput(path, {.follows_clock_restarts = false});
  ASSERT_TRUE(input);
  const int64_t opening = BytesRead() - before;
  before = BytesRead();
  EXPECT_EQ(FindClockRestarts(path, *input), nullptr);
  const int64_t searching = BytesRead() - before - opening;
  EXPECT_LT(searching, static_cast<int64_t>(std::filesystem::file_size(path)) / 4);
}

TEST(ClockRestarts, RecordingsPutEndToEndAreFound) {
  // Together past the size from which a file is sampled before it is read through.
  constexpr int kRecordingS = 10;
  // The second starts its clock where the first did, or an hour later.
  for (const int later_s : {0, 3600}) {
    SCOPED_TRACE(later_s);
    const std::string first = RecordingFile(std::to_string(kRecordingS), 0);
    const std::string second = RecordingFile(std::to_string(kRecordingS), later_s);
    const std::string path = Fixture(first + second, ".ts", [&](const std::string& out) {
      WriteFile(out, ReadFile(first) + ReadFile(second));
    });
    const InputPtr input = OpenInput(path, {.follows_clock_restarts = false});
    ASSERT_TRUE(input);
    const auto restarts = FindClockRestarts(path, *input);
    ASSERT_NE(restarts, nullptr);
    ASSERT_EQ(restarts->parts.size(), 2U);
    // The second file's tables come before its first packet.
    const auto seam = static_cast<int64_t>(std::filesystem::file_size(first));
    EXPECT_GE(restarts->parts[1].first_byte, seam);
    EXPECT_LT(restarts->parts[1].first_byte, seam + 64 * 1024);
    EXPECT_NEAR(static_cast<double>(restarts->parts[1].offset_us),
                static_cast<double>((kRecordingS - later_s) * kSecond), 0.1 * kSecond);
    EXPECT_NEAR(static_cast<double>(restarts->end_us - InputStartTime(*input)),
                static_cast<double>(2 * kRecordingS * kSecond), 0.1 * kSecond);
  }
}

TEST(ClockRestarts, ARestartIsFoundWhereverTheSamplesFall) {
  // Files past the size from which they are sampled, whose restarts fall between the samples.
  // A recording of one picture of a second, of 752 bytes, repeated 20,000 times: every sample finds
  // the same stamp.
  const std::string second =
      FfmpegFixture(".ts", "-f lavfi -i color=c=red:s=16x16:r=1:d=1 -c:v mpeg2video");
  const std::string repeated = Fixture(second + "x20000", ".ts", [&](const std::string& out) {
    std::string bytes;
    const std::string once = ReadFile(second);
    for (int count = 0; count < 20'000; ++count) bytes += once;
    WriteFile(out, bytes);
  });
  // A recording shorter than the samples are apart, then one whose clock starts where the first's
  // did: the stamps of the samples on either side of the seam seem to run on.
  const std::string short_first = RecordingFile("0.8", 0);
  const std::string long_second = RecordingFile("20", 0);
  const std::string joined = Fixture(short_first + long_second, ".ts", [&](const std::string& out) {
    WriteFile(out, ReadFile(short_first) + ReadFile(long_second));
  });
  struct Case {
    std::string path;
    size_t parts;
    double seconds;
  };
  // The first two pictures of the repeated recording have the same stamp, as the demuxer
  // guesses the first's decoding time.
  for (const Case& each : {Case{repeated, 19'999, 19'999}, Case{joined, 2, 20.8}}) {
    SCOPED_TRACE(each.path);
    ASSERT_GE(std::filesystem::file_size(each.path), 8U << 20);
    const InputPtr input = OpenInput(each.path, {.follows_clock_restarts = false});
    ASSERT_TRUE(input);
    const auto restarts = FindClockRestarts(each.path, *input);
    ASSERT_NE(restarts, nullptr);
    EXPECT_EQ(restarts->parts.size(), each.parts);
    EXPECT_NEAR(static_cast<double>(restarts->end_us - InputStartTime(*input)) / kSecond,
                each.seconds, 0.1);
  }
}

}  // namespace
}  // namespace tavrel::test
