#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "api/project_support.h"
#include "support/file_shapes.h"

namespace tavrel::test {
namespace {

/// The pictures of a file as the ffmpeg command decodes them, with their times in seconds from the
/// file's start.
struct Shown {
  std::vector<int> numbers;
  std::vector<double> times;
};

Shown ShownFrames(const std::string& path) {
  const std::string log = RunCommand("ffmpeg -nostdin -hide_banner -copyts -i " + Quote(path) +
                                     " -map 0:v:0 -vf showinfo -fps_mode passthrough -f null - "
                                     "2>&1 >/dev/null");
  Shown shown{FrameNumbers(path), {}};
  const double start = std::stod(Probe(path, "format=start_time"));
  constexpr std::string_view kTime = "pts_time:";
  for (size_t at = log.find(kTime); at != std::string::npos; at = log.find(kTime, at + 1)) {
    shown.times.push_back(std::stod(log.substr(at + kTime.size(), 20)) - start);
  }
  if (shown.times.size() != shown.numbers.size()) throw std::runtime_error("frames differ");
  return shown;
}

/// Where two runs of frame numbers differ, as "index: number, not expected".
std::string Differences(const std::vector<int>& numbers, const std::vector<int>& expected) {
  std::string text;
  for (size_t index = 0; index < std::max(numbers.size(), expected.size()); ++index) {
    const auto at = [&](const std::vector<int>& run) {
      return index < run.size() ? std::to_string(run[index]) : std::string("none");
    };
    if (at(numbers) != at(expected))
      text += std::to_string(index) + ": " + at(numbers) + ", not " + at(expected) + "; ";
  }
  return text;
}

/// What the streams of one recording last by ffprobe: from the file's start to the end of its
/// latest packet.
double StreamsLength(const std::string& path) {
  std::string text = Probe(path, "packet=pts_time,duration_time");
  std::ranges::replace(text, ',', ' ');
  std::istringstream lines(text);
  double end = 0;
  for (std::string pts, duration; lines >> pts >> duration;) {
    if (pts != "N/A" && duration != "N/A")
      end = std::max(end, std::stod(pts) + std::stod(duration));
  }
  return end - std::stod(Probe(path, "format=start_time"));
}

/// The pictures of a shape. In a joined file the second recording's pictures follow on from the
/// first one's, as the ffmpeg command reads them.
Shown ShownFrames(const FileShape& shape) {
  Shown shown = ShownFrames(ShapedPart(shape, 0));
  if (!shape.joined) return shown;
  const Shown second = ShownFrames(ShapedPart(shape, 1));
  const double interval = shown.times.back() - shown.times[shown.times.size() - 2];
  const double seam = shown.times.back() + interval;
  shown.numbers.insert(shown.numbers.end(), second.numbers.begin(), second.numbers.end());
  for (const double time : second.times) shown.times.push_back(seam + time - second.times.front());
  return shown;
}

/// The sound from the file's start, where a late first sample is preceded by silence.
Sound SoundFromTheStart(const std::string& path) {
  const std::string bytes = RunCommand("ffmpeg -nostdin -v error -i " + Quote(path) +
                                       " -map 0:a:0 -af aresample=async=1:first_pts=0 -ac 2 "
                                       "-ar 48000 -f s16le -");
  Sound sound{2, 48'000, std::vector<int16_t>(bytes.size() / sizeof(int16_t))};
  std::memcpy(sound.samples.data(), bytes.data(), bytes.size());
  return sound;
}

/// When the beeps of a shape begin. Each recording of a joined file keeps its sound with its
/// pictures, which follow on from the first one's.
std::vector<double> BeepTimes(const FileShape& shape) {
  std::vector<double> beeps = SoundFromTheStart(ShapedPart(shape, 0)).Onsets(0.3);
  if (!shape.joined) return beeps;
  const Shown first = ShownFrames(ShapedPart(shape, 0));
  const Shown second = ShownFrames(ShapedPart(shape, 1));
  const double seam =
      first.times.back() + (first.times.back() - first.times[first.times.size() - 2]);
  for (const double beep : SoundFromTheStart(ShapedPart(shape, 1)).Onsets(0.3)) {
    beeps.push_back(seam + beep - second.times.front());
  }
  return beeps;
}

/// The number of the frame that starts nearest to `seconds`, the earlier of two as near.
int NearestNumber(const Shown& shown, double seconds) {
  size_t best = 0;
  for (size_t index = 1; index < shown.times.size(); ++index) {
    if (std::abs(shown.times[index] - seconds) < std::abs(shown.times[best] - seconds) - 1e-7) {
      best = index;
    }
  }
  return shown.numbers[best];
}

/// The times at which the pictures numbered 5 and 30 of each recording first appear.
std::vector<double> FlashTimes(const Shown& shown) {
  std::vector<double> flashes;
  for (size_t i = 0; i < shown.numbers.size(); ++i) {
    const bool flash = shown.numbers[i] % 25 == 5;
    if (flash && (i == 0 || shown.numbers[i - 1] != shown.numbers[i])) {
      flashes.push_back(shown.times[i]);
    }
  }
  return flashes;
}

const std::string kX264 = "-c:v libx264 -preset veryfast -bf 2 -g 12 -crf 16 ";
const std::string kBt709 = " -colorspace bt709 -color_primaries bt709 -color_trc bt709";
const std::string kBt601 = " -colorspace smpte170m -color_primaries smpte170m -color_trc smpte170m";
const std::string kMpeg2 = "-c:v mpeg2video -q:v 2 -bf 2 -g 12 -c:a mp2";

const FileShape kShapes[] = {
    {.name = "Mp4", .extension = ".mp4", .options = kX264 + "-pix_fmt yuv420p -c:a aac" + kBt709},
    {.name = "MovBt601",
     .extension = ".mov",
     .options = kX264 + "-pix_fmt yuv420p -c:a pcm_s16le" + kBt601},
    {.name = "MkvFullRange", .extension = ".mkv", .options = kX264 + "-pix_fmt yuvj420p -c:a aac"},
    {.name = "WebmVp9",
     .extension = ".webm",
     .options = "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 1M -g 12 -c:a libopus"},
    {.name = "Ts", .extension = ".ts", .options = kX264 + "-pix_fmt yuv420p -c:a mp2" + kBt709},
    {.name = "Mpg", .extension = ".mpg", .options = kMpeg2},
    {.name = "OggTheoraVorbis",
     .extension = ".ogg",
     .options = "-c:v libtheora -q:v 8 -c:a libvorbis"},
    {.name = "Flv", .extension = ".flv", .options = kX264 + "-pix_fmt yuv420p -c:a aac"},
    {.name = "Asf", .extension = ".wmv", .options = kAsf},
    // ffmpeg's ASF writer puts the sound 43 ms ahead of the pictures, more than a frame; 36 ms
    // earlier pictures leave a lead of 7 ms, which a clip starts after.
    {.name = "AsfSoundAheadByLessThanAFrame",
     .extension = ".wmv",
     .options = kAsf,
     .picture_early_s = 0.036},
    {.name = "Mp4VariableRate",
     .extension = ".mp4",
     .options = kX264 + "-pix_fmt yuv420p -c:a aac",
     .frame_times = "(N*40+10*mod(N,2))/1000"},
    {.name = "Mp4JitteredAt90kHz",
     .extension = ".mp4",
     .options = kX264 + "-pix_fmt yuv420p -c:a aac -video_track_timescale 90000",
     .frame_times = "N/25+0.002*sin(N*1.7)"},
    {.name = "Mp4TenBit", .extension = ".mp4", .options = kX264 + "-pix_fmt yuv420p10le -c:a aac"},
    {.name = "TsInterlaced",
     .extension = ".ts",
     .options = kX264 + "-pix_fmt yuv420p -flags +ildct+ilme -x264-params tff=1 -c:a ac3"},
    {.name = "MkvOpenGop",
     .extension = ".mkv",
     .options = kX264 + "-pix_fmt yuv420p -x264-params open-gop=1 -c:a aac"},
    {.name = "Mp4HeadersInBand",
     .extension = ".mp4",
     .options = kX264 + "-pix_fmt yuv420p -x264-params repeat-headers=1 -c:a aac"},
    {.name = "Mp4SoundLate",
     .extension = ".mp4",
     .options = kX264 + "-pix_fmt yuv420p -c:a aac",
     .sound_late_s = 0.3},
    {.name = "TsJoined",
     .extension = ".ts",
     .options = kX264 + "-pix_fmt yuv420p -c:a mp2",
     .joined = true},
    {.name = "MpgJoined", .extension = ".mpg", .options = kMpeg2, .joined = true},
};

class FileShapes : public testing::TestWithParam<FileShape> {
 protected:
  const FileShape& shape() const { return GetParam(); }
  std::string Path() const { return ShapedVideo(shape()); }
};

TEST_P(FileShapes, TheProbedLengthIsWhatTheStreamsLast) {
  double length = StreamsLength(ShapedPart(shape(), 0));
  if (shape().joined) length += StreamsLength(ShapedPart(shape(), 1));
  const std::string path = Path();
  int64_t duration = 0;
  ASSERT_EQ(qvVEGetMediaInfo(path.c_str(), &duration, nullptr, nullptr), 1);
  EXPECT_NEAR(static_cast<double>(duration) / kSecond, length, 0.04);
  TavrelMedia* media = MediaOpen(path.c_str());
  ASSERT_NE(media, nullptr);
  EXPECT_NEAR(static_cast<double>(MediaGetDuration(media)) / kSecond, length, 0.04);
  MediaClose(media);
}

TEST_P(FileShapes, StillsShowTheFrameThatStartsNearest) {
  const std::string path = Path();
  const Shown shown = ShownFrames(shape());
  const int last = static_cast<int>(shown.times.size()) - 1;
  std::vector<int> indices = {1, 12, 25, last - 1, last, 7};
  if (shape().joined) indices.insert(indices.begin() + 3, {kShapeFrames, kShapeFrames + 1});
  TavrelMedia* media = MediaOpen(path.c_str());
  ASSERT_NE(media, nullptr);
  // A still asked for at or past the length that the video stream states is that of 25 ms before
  // it. A joined file's stated length knows nothing of its second recording, and a program
  // stream's leaves out the frames that it does not stamp, so neither counts.
  const std::string stated = Probe(ShapedPart(shape(), 0), "stream=duration", "v:0");
  const bool counts = !shape().joined && shape().extension != ".mpg" && stated != "N/A";
  const double end = counts ? std::stod(stated) : 1e9;
  const auto expected = [&](double seconds) {
    return NearestNumber(shown, seconds < end ? seconds : end - 0.025);
  };
  Image frame(kWidth, kHeight);
  for (const int index : indices) {
    // At the frame's own start, a quarter of the way back to the one before it, and nearly half
    // the way on to the next.
    const double start = shown.times[index];
    std::vector<double> times = {start, start - (start - shown.times[index - 1]) / 4};
    if (index < last) times.push_back(start + (shown.times[index + 1] - start) * 0.45);
    for (const double seconds : times) {
      const auto time = static_cast<int64_t>(std::llround(seconds * kSecond));
      ASSERT_EQ(MediaSnapshot(media, time, kWidth, kHeight, frame.bgra.data(), 1), 1) << time;
      EXPECT_EQ(ReadNumber(frame), expected(seconds)) << "at " << time << " us";
    }
  }
  MediaClose(media);
}

TEST_P(FileShapes, AnExportHasEveryFrameInStepWithItsSound) {
  const std::string path = Path();
  int64_t duration = 0;
  ASSERT_EQ(qvVEGetMediaInfo(path.c_str(), &duration, nullptr, nullptr), 1);
  Project project;
  Ok(qvVESetMediaCutTime(project.AddScene(path, 0, duration).clip, 0, duration));
  const std::string out = project.Export();

  // A clip starts at its first picture where the sound leads it by less than a frame, a lead that
  // the container gave the sound.
  const Shown source = ShownFrames(shape());
  const std::string part = ShapedPart(shape(), 0);
  const double lead = std::stod(Probe(part, "stream=start_time", "v:0")) -
                      std::stod(Probe(part, "format=start_time"));
  const double first = lead < 1.0 / kFps ? lead : 0;
  const auto output_frames = (duration * kFps + kSecond - 1) / kSecond;
  std::vector<int> expected;
  for (int index = 0; index < output_frames; ++index) {
    expected.push_back(NearestNumber(source, first + static_cast<double>(index) / kFps));
  }
  const Shown exported = ShownFrames(out);
  EXPECT_EQ(Differences(exported.numbers, expected), "");

  // The tone wherever the source has it, in every tenth of a second.
  const Sound sound = SoundFromTheStart(out);
  const Sound original = SoundFromTheStart(path);
  for (double from = 0; from + 0.1 < std::min(sound.Seconds(), original.Seconds() - first);
       from += 0.1) {
    EXPECT_NEAR(sound.Slice(from, from + 0.1).ToneLevel(440),
                original.Slice(first + from, first + from + 0.1).ToneLevel(440), 0.02)
        << "at " << from << " s";
  }

  // Each beep where the source has it, and each flash on the export's frame nearest to where the
  // source shows it, which is the frame of the beep's own start where the export's frames meet
  // the source's. After a seam, the sound keeps to the pictures of its own recording.
  const std::vector<double> beeps = sound.Onsets(0.3);
  const std::vector<double> source_beeps = BeepTimes(shape());
  ASSERT_EQ(beeps.size(), source_beeps.size());
  for (size_t i = 0; i < beeps.size(); ++i) {
    EXPECT_NEAR(beeps[i], source_beeps[i] - first, 0.001) << "beep " << i;
  }
  const std::vector<double> flashes = FlashTimes(exported);
  const std::vector<double> source_flashes = FlashTimes(source);
  ASSERT_EQ(flashes.size(), source_flashes.size());
  for (size_t i = 0; i < flashes.size(); ++i) {
    EXPECT_NEAR(flashes[i], std::round((source_flashes[i] - first) * kFps) / kFps, 0.001)
        << "flash " << i;
  }
}

std::string ShapeName(const testing::TestParamInfo<FileShape>& shape) { return shape.param.name; }

INSTANTIATE_TEST_SUITE_P(, FileShapes, testing::ValuesIn(kShapes), ShapeName);

// An AVI's B-frames come packed, and its pictures decode a frame later than the container counts
// them: the last one starts where the stream's stated length ends, so that a still there is one
// past the end.
INSTANTIATE_TEST_SUITE_P(PackedBFrames, FileShapes,
                         testing::Values(FileShape{
                             .name = "Avi",
                             .extension = ".avi",
                             .options = "-c:v mpeg4 -q:v 2 -bf 2 -g 12 -c:a libmp3lame"}),
                         ShapeName);

}  // namespace
}  // namespace tavrel::test
