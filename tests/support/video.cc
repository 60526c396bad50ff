/*
 * Makes test videos with the ffmpeg command, alters some of them, and reads videos back as images,
 * numbers, times or ffprobe fields. NumberedVideo is the base: each frame shows its own number,
 * and most other makers call it with their own encoder options. Builders run through Fixture under
 * a key made of what the file depends on. Decode turns a video into images, from which
 * FrameNumbers reads the numbers again, so a test can tell which frames came through and in what
 * order.
 */
#include "support/video.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "support/files.h"

namespace tavrel::test {
namespace {

using std::to_string;

// The numbers must stay below 1024, up to first_number + frames - 1.
std::string RawFrames(const VideoRecipe& recipe) {
  std::string bytes;
  for (int i = 0; i < recipe.frames; ++i) {
    const Image frame = NumberedImage(recipe.first_number + i, recipe.width, recipe.height);
    bytes.append(reinterpret_cast<const char*>(frame.bgra.data()), frame.bgra.size());
  }
  return bytes;
}

// Each frame comes as a PAM picture, whose header gives the size after the turn.
std::vector<Image> Decode(const std::string& path, const std::string& options) {
  // Passthrough keeps ffmpeg from repeating or dropping frames to even out the rate, and -xerror
  // makes a decoding error fail the command.
  const std::string bytes =
      RunCommand("ffmpeg -nostdin -v error -xerror -i " + Quote(path) + " -map 0:v:0 " + options +
                 " -fps_mode passthrough -enc_time_base -1 -c:v pam -pix_fmt rgba -f image2pipe -");
  constexpr std::string_view kHeaderEnd = "ENDHDR\n";
  std::vector<Image> frames;
  for (size_t at = 0; at < bytes.size();) {
    const size_t pixels = bytes.find(kHeaderEnd, at) + kHeaderEnd.size();
    std::istringstream header(bytes.substr(at, pixels - at));
    std::string word;
    int width = 0;
    int height = 0;
    // The header reads "P7", "WIDTH", a number, "HEIGHT", a number; the rest is fixed by the
    // command.
    header >> word >> word >> width >> word >> height;
    Image& frame =
        frames.emplace_back(width, height, reinterpret_cast<const uint8_t*>(&bytes[pixels]));
    // PAM has R first and Image has B first.
    for (size_t i = 0; i < frame.bgra.size(); i += 4) std::swap(frame.bgra[i], frame.bgra[i + 2]);
    // The next header starts right after the pixels, so header text that occurs among pixel bytes
    // is never searched for.
    at = pixels + frame.bgra.size();
  }
  return frames;
}

}  // namespace

std::string NumberedVideo(const VideoRecipe& recipe) {
  if (recipe.rotate != 0) {
    // The upright video is made by the same function, and the turn is added as metadata in a
    // stream copy, so the coded pictures stay the same. A turn of 90 is written as 270.
    VideoRecipe plain = recipe;
    plain.rotate = 0;
    // The option counts counter-clockwise.
    return FfmpegFixture(recipe.extension,
                         "-i " + Quote(NumberedVideo(plain)) +
                             " -c copy -metadata:s:v rotate=" + to_string(360 - recipe.rotate));
  }
  const std::string input = "-f rawvideo -pix_fmt bgra -r " + to_string(recipe.fps) + " -s " +
                            to_string(recipe.width) + "x" + to_string(recipe.height);
  // Whole milliseconds, rounded down: 25 frames at 30 a second give 833.
  const int length_ms = recipe.frames * 1000 / recipe.fps;
  const std::string sound = recipe.sound.empty() ? " "
                                                 : " -f lavfi -t " + to_string(length_ms) +
                                                       "ms -i " + Quote(recipe.sound) + " ";
  // Holds the size and rate too, through `input`. Anything new that shapes the file must go in
  // here.
  const std::string name = to_string(recipe.first_number) + "+" + to_string(recipe.frames) + input +
                           sound + recipe.options;
  return Fixture(name, recipe.extension, [&](const std::string& path) {
    const TempDir folder;
    const std::string raw = WriteFile(folder / "frames.raw", RawFrames(recipe));
    RunCommand("ffmpeg -nostdin -v error -y " + input + " -i " + Quote(raw) + sound +
               recipe.options + " " + Quote(path));
  });
}

// Frames after the first move by up to 6 ms either way from a grid of 33.3 ms, so neighbours stay
// at least 21 ms apart and in order. The time base of 1/90000 is fine enough to keep such shifts.
VideoRecipe JitteredVideo(const std::string& extension, int frames, const std::string& codec) {
  return {.frames = frames,
          .fps = 30,
          .extension = extension,
          .options =
              "-vf 'settb=1/90000,setpts=(N/30+if(N\\,0.006*(2*random(0)-1)\\,0))/TB' "
              "-fps_mode passthrough -enc_time_base 1:90000 " +
              codec};
}

// The two streams differ in entropy coding, which the picture parameter set declares. The second
// one's sets come once, between the two parts, so a decoder that keeps the first sets cannot read
// the later pictures.
std::string ParameterSetsInBand() {
  const std::string coding =
      "-c:v libx264 -preset veryfast -g 12 -bf 0 -crf 16 -pix_fmt yuv420p -x264-params cabac=";
  const std::string first = NumberedVideo({.extension = ".h264", .options = coding + "0"});
  const std::string second =
      NumberedVideo({.first_number = 50, .extension = ".h264", .options = coding + "1"});
  return Fixture(first + second, ".mkv", [&](const std::string& path) {
    const TempDir folder;
    const std::string units =
        "ffmpeg -nostdin -v error -i " + Quote(second) + " -c copy -bsf:v filter_units=";
    const std::string sets = folder / "sets.h264";
    const std::string pictures = folder / "pictures.h264";
    // NAL unit types 7 and 8 are the sequence and picture parameter sets; one frame is enough to
    // get them.
    RunCommand(units + "pass_types=7-8 -frames:v 1 " + Quote(sets));
    RunCommand(units + "remove_types=7-8 " + Quote(pictures));
    const std::string joined =
        WriteFile(folder / "joined.h264", ReadFile(first) + ReadFile(sets) + ReadFile(pictures));
    // Raw H.264 has no container times, so the rate is given here.
    RunCommand("ffmpeg -nostdin -v error -r 25 -i " + Quote(joined) + " -c copy " + Quote(path));
  });
}

std::string OldX264Video(const std::string& extension) {
  // Noise gives the colour planes the detail that the difference is in.
  const std::string made =
      NumberedVideo({.frames = 100,
                     .extension = extension,
                     .options = "-vf noise=alls=24:allf=t -c:v libx264 -preset veryfast -crf 20 "
                                "-pix_fmt yuv444p -g 1"});
  return Fixture(made, extension, [&](const std::string& path) {
    std::string bytes = ReadFile(made);
    constexpr std::string_view kVersion = "x264 - core ";
    const size_t at = bytes.find(kVersion);
    if (at == std::string::npos) throw std::runtime_error("no version message in " + made);
    // Three digits replace three, so sizes and offsets in the container still hold. Only the first
    // message changes, and the coded pictures do not.
    bytes.replace(at + kVersion.size(), 3, "142");
    WriteFile(path, bytes);
  });
}

std::string NumberedWebp(int frames, int delay_ms, int width, int height) {
  return NumberedVideo({.frames = frames,
                        .fps = 1000 / delay_ms,
                        .width = width,
                        .height = height,
                        .extension = ".webp",
                        .options = "-c:v libwebp_anim -lossless 1"});
}

std::string WithAsfPlayDuration(const std::string& asf, int64_t duration_us) {
  // The file properties: after their GUID and size, a file GUID, a size, a date, a packet count,
  // and the play duration in 100 ns, which counts the preroll in milliseconds too.
  constexpr std::string_view kFileProperties =
      "\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65";
  // Both offsets count from the start of the GUID: 16 + 8 + 16 + 8 + 8 + 8 is 64, and two
  // durations of 8 bytes bring the preroll to 80.
  constexpr size_t kPlayDurationAt = 64;
  constexpr size_t kPrerollAt = 80;
  std::string bytes = ReadFile(asf);
  const size_t properties = bytes.find(kFileProperties);
  if (properties == std::string::npos) throw std::runtime_error("no ASF header in " + asf);
  uint64_t preroll_ms = 0;
  std::memcpy(&preroll_ms, &bytes[properties + kPrerollAt], sizeof preroll_ms);
  // For 2 s and a preroll of 3000 ms: (2000000 + 3000000) * 10 is 50000000.
  const uint64_t play_duration = (duration_us + preroll_ms * 1000) * 10;
  std::memcpy(&bytes[properties + kPlayDurationAt], &play_duration, sizeof play_duration);
  return Fixture(asf + to_string(duration_us), ".wmv",
                 [&](const std::string& path) { WriteFile(path, bytes); });
}

std::string Probe(const std::string& path, const std::string& entries, const std::string& streams) {
  const std::string selection = streams.empty() ? "" : " -select_streams " + streams;
  const std::string text = RunCommand("ffprobe -v error" + selection + " -show_entries " + entries +
                                      " -of csv=p=0 " + Quote(path));
  // A frame with side data ends its line with an empty field.
  std::string lines;
  for (std::string_view rest = text; !rest.empty();) {
    const std::string_view line = rest.substr(0, rest.find('\n'));
    rest.remove_prefix(std::min(line.size() + 1, rest.size()));
    // A line of commas alone becomes empty, as npos + 1 is 0.
    lines.append(line.substr(0, line.find_last_not_of(',') + 1)).append("\n");
  }
  // Without the last newline, a single value can be compared or parsed as it is.
  lines.erase(lines.find_last_not_of(",\n") + 1);
  return lines;
}

std::vector<Image> DecodeFrames(const std::string& path) { return Decode(path, ""); }

// Throws when nothing was decoded, as at(0) checks the range.
Image DecodeImage(const std::string& path) { return Decode(path, "-frames:v 1").at(0); }

std::vector<Image> DecodeFramesExactly(const std::string& path) {
  // These flags make the scaler's colour conversion round accurately and repeatably, for comparing
  // pixels closely.
  return Decode(path, "-sws_flags accurate_rnd+full_chroma_int+bitexact");
}

std::vector<int> FrameNumbers(const std::string& path) {
  std::vector<int> numbers;
  // A frame without a readable number gives -1, so the list keeps one entry a frame.
  for (const Image& frame : DecodeFrames(path)) numbers.push_back(ReadNumber(frame));
  return numbers;
}

std::vector<double> FrameTimes(const std::string& path) {
  std::string text = Probe(path, "frame=best_effort_timestamp_time", "v:0");
  std::ranges::replace(text, ',', ' ');
  std::istringstream lines(text);
  std::vector<double> times;
  // Reading stops at the first word that is not a number.
  for (double time = 0; lines >> time;) times.push_back(time);
  return times;
}

// First 10, count 3 and step -2 give 10, 8, 6; a count of 0 gives an empty list.
std::vector<int> Sequence(int first, int count, int step) {
  std::vector<int> numbers;
  for (int i = 0; i < count; ++i) numbers.push_back(first + i * step);
  return numbers;
}

}  // namespace tavrel::test
