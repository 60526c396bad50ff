/*
 * Exports small timelines through the C interface and inspects the written files with probes and
 * decoders: codecs, sizes, rates, picture numbers, colours and sound. Numbered sources make a
 * lost, repeated or shifted frame show up as a wrong sequence. Where frames may be passed on as
 * decoded, composed or reused, the result is held against the source, a snapshot or fixed colours.
 * The failure tests share a fixture that collects what the error callback is told; a project there
 * needs an output path before an export can get as far as its other faults.
 */
#include <filesystem>
#include <functional>
#include <future>
#include <string_view>
#include <thread>

#include "api/project_support.h"
#include "support/host_folder.h"
#include "support/playing.h"

namespace tavrel::test {
namespace {

using namespace std::string_view_literals;

using testing::ElementsAre;
using testing::Pair;

// The 440 Hz tone is the pitch that the sound checks look for.
std::string VideoWithSound() { return NumberedVideo({.sound = "sine=440"}); }

// Calls the C functions directly and gives the project only a scene and a path, so the file shows
// the defaults. One second at the default 24 frames a second makes 24 frames.
TEST(Export, AProjectWithoutSettingsWritesH264AndAacAt640By360) {
  const TempDir folder;
  const std::string path = folder / "default.mp4";
  TavrelProject* project = qvVEVirtualVideoCreate();
  TavrelScene* scene = qvVECreateScene(0, kSecond);
  qvVESceneAddMedia(scene, VideoWithSound().c_str());
  Ok(qvVEAddScene(project, scene));
  Ok(qvVESetOutPath(project, path.c_str()));
  Ok(qvVEEditMedia(project));
  EXPECT_EQ(qvVEEditProgress(project), 100);
  EXPECT_EQ(qvVEEditProgressEx(project), 100);
  Ok(qvVEVirtualVideoDestory(project));

  EXPECT_EQ(Probe(path, "stream=codec_name,width,height,r_frame_rate,nb_frames", "v"),
            "h264,640,360,24/1,24");
  EXPECT_EQ(Probe(path, "stream=codec_name,sample_rate,channels", "a"), "aac,44100,2");
  EXPECT_TRUE(Near(BoundsOf(DecodeImage(path)), {}));
  const std::string bytes = ReadFile(path);
  // `find` returns npos, the largest value, for an absent moov, so a file without that index fails
  // as well.
  EXPECT_LT(bytes.find("moov"), bytes.find("mdat")) << "it can be played while it is downloaded";
}

// Names are matched whatever their case, and some are translated: `photo - jpeg` gives mjpeg and
// `wma8x` gives wmav2. One project runs through the table, so each pair of names has to replace
// the previous one.
TEST(Export, CodecNamesChooseTheEncoders) {
  struct Case {
    const char* extension;
    const char* video;
    const char* audio;
    // One codec a line, video first; only the start of the probe's answer is compared.
    const char* written;
  };
  const Case cases[] = {{".mov", "H264", "aac", "h264\naac"},
                        {".mkv", "HEVC", "Vorbis", "hevc\nvorbis"},
                        {".avi", "photo - jpeg", "mp3", "mjpeg\nmp3"},
                        {".wmv", "WMV1X", "wma8x", "wmv1\nwmav2"},
                        {".ts", "MPEG4", "AC3", "mpeg4\nac3"}};
  Project project;
  project.AddScene(VideoWithSound(), 0, 10 * kFrame);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.video);
    Ok(qvVESetVideoCodec(project, test.video));
    Ok(qvVESetAudioCodec(project, test.audio));
    const std::string path = project.Export(test.extension);
    EXPECT_THAT(Probe(path, "stream=codec_name"), testing::StartsWith(test.written));
    EXPECT_EQ(FrameNumbers(path), Sequence(0, 10));
  }
}

TEST(Export, SizeBordersRateProfileAndSoundFormatReachTheFile) {
  Project project;
  project.AddScene(VideoWithSound(), 0, kSecond);
  // Odd sides are rounded up: 159 by 89 becomes 160 by 90. The borders, given as left, top, right
  // and bottom, make that 30 + 160 + 10 = 200 by 10 + 90 + 0 = 100.
  Ok(qvVESetFrameSize(project, 159, 89));
  Ok(qvVESetFrameAppendBlackSize(project, 30, 10, 10, 0));
  Ok(qvVESetFPS(project, 10));
  Ok(qvVESetVideoKeyFrame(project, 0.5));
  Ok(qvVESetAudioSamples(project, 22050));
  Ok(qvVESetAudioChannels(project, 1));
  const std::string path = project.Export();

  EXPECT_EQ(Probe(path, "stream=width,height,r_frame_rate", "v"), "200,100,10/1");
  EXPECT_EQ(Probe(path, "stream=sample_rate,channels", "a"), "22050,1");
  // Ten frames with a key frame every half second make two groups of five.
  EXPECT_EQ(std::ranges::count(Probe(path, "packet=flags", "v"), 'K'), 2);
  EXPECT_NEAR(DecodeSound(path).Slice(0.2, 0.8).Pitch(), 440, 5);
  constexpr Region kInside{0.15, 0.1, 0.95, 1};
  // Frame 4 at 10 frames a second is at 0.4 s, where the source, at 25 a second, shows number 10.
  const Image frame = DecodeFrames(path).at(4);
  EXPECT_TRUE(Near(BoundsOf(frame), kInside));
  EXPECT_EQ(ReadNumber(frame, kInside), 10);

  Ok(qvVESetVideoProfile(project, "main"));
  EXPECT_EQ(Probe(project.Export(), "stream=profile", "v"), "Main");

  // No video encoder takes odd sides.
  Ok(qvVESetFrameAppendBlackSize(project, 1, 3, 0, 0));
  // 1 + 160 = 161 becomes 162 and 3 + 90 = 93 becomes 94, so one spare pixel is left at the right
  // and one at the bottom.
  const Image bordered = DecodeFrames(project.Export()).at(4);
  EXPECT_EQ(bordered.width, 162);
  EXPECT_EQ(bordered.height, 94);
  EXPECT_TRUE(Near(BoundsOf(bordered), {1 / 162.0, 3 / 94.0, 161 / 162.0, 93 / 94.0}));
}

// A frame that is one plain clip goes to the encoder as it was decoded, one with a
// picture-in-picture is drawn: neither a frame nor a shade may change where the one gives way to
// the other.
TEST(Export, AFrameWrittenAsDecodedMatchesADrawnOneAcrossTheirCuts) {
  constexpr Region kInset{0.3, 0.65, 0.7, 0.95};
  constexpr int kInsetFirst = 15;
  // The end is exclusive: the inset is on frames 15 to 29.
  constexpr int kInsetEnd = 30;
  constexpr double kLargestDifference = 1.5;
  const std::string source = NumberedVideo();
  Project project;
  project.AddScene(source);
  project.AddPip(PlainPicture(kGreen), kInset, kInsetFirst * kFrame, kInsetEnd * kFrame);
  const std::string out = project.Export();
  EXPECT_EQ(FrameNumbers(out), Sequence(0, 50));

  const std::vector<Image> expected = DecodeFrames(source);
  std::vector<Image> frames = DecodeFrames(out);
  ASSERT_EQ(frames.size(), expected.size());
  for (size_t index = 0; index < frames.size(); ++index) {
    const bool inset = index >= kInsetFirst && index < kInsetEnd;
    // The point is the centre of kInset.
    EXPECT_EQ(Near(frames[index].AtFraction(0.5, 0.8), kGreen), inset) << index;
    // The source has no inset, so the same area is blacked out in both images and the rest of the
    // frame decides.
    Image outside = expected[index];
    outside.Fill(kInset, kBlack);
    frames[index].Fill(kInset, kBlack);
    EXPECT_LT(MeanDifference(frames[index], outside), kLargestDifference) << index;
  }
}

// Cameras and phones tag their video BT.709. The file takes the matrix of its first video, so that
// such frames still go to the encoder as decoded; a drawn frame must then be converted to the same
// matrix, or saturated colours change at the cut to the picture-in-picture.
TEST(Export, TheFirstVideoChoosesTheMatrixOfFramesWrittenAsDecodedAndOfDrawnOnes) {
  struct Case {
    const char* coding;
    // Matrix, primaries and transfer, in the order in which the probe prints them.
    const char* written;
  };
  const Case cases[] = {
      {"", "smpte170m,unknown,unknown"},
      {" -vf scale=out_color_matrix=bt709:out_range=tv -colorspace bt709 -color_primaries bt709 "
       "-color_trc bt709",
       "bt709,bt709,bt709"}};
  constexpr Region kInset{0.3, 0.65, 0.7, 0.95};
  constexpr int kInsetFirst = 15;
  constexpr int kInsetEnd = 30;
  // Decoding with the other matrix moves pure red or blue by 20 levels and more.
  constexpr int kTolerance = 8;
  // The red, blue and green quadrants, away from the inset and the number.
  constexpr std::pair<double, double> kPoints[] = {{0.15, 0.2}, {0.15, 0.8}, {0.85, 0.2}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.written);
    // Setting `.options` replaces the default, so the recipe's own options are repeated in front
    // of the extra ones.
    const std::string source = NumberedVideo({.options = VideoRecipe{}.options + test.coding});
    Project project;
    project.AddScene(source);
    project.AddPip(PlainPicture(kGreen), kInset, kInsetFirst * kFrame, kInsetEnd * kFrame);
    const std::string out = project.Export();
    EXPECT_EQ(Probe(out, "stream=color_space,color_primaries,color_transfer", "v"), test.written);
    EXPECT_EQ(FrameNumbers(out), Sequence(0, 50));

    const std::vector<Image> expected = DecodeFrames(source);
    const std::vector<Image> frames = DecodeFrames(out);
    // Frames up to number 30 are indexed below, so a short file has to end the test here.
    ASSERT_EQ(frames.size(), expected.size());
    // Both sides of both cuts: 14 is written as decoded, 15 and 29 are drawn, 30 is as decoded
    // again.
    for (const int index : {kInsetFirst - 1, kInsetFirst, kInsetEnd - 1, kInsetEnd}) {
      for (const auto& [x, y] : kPoints) {
        EXPECT_TRUE(
            Near(frames[index].AtFraction(x, y), expected[index].AtFraction(x, y), kTolerance))
            << index << " at " << x << "," << y;
      }
    }
  }
}

// A caption whose colour and see-through parts change across it, `scale` times the size it is
// shown.
Image SeeThroughCaption(int scale) {
  Image caption(96 * scale, 24 * scale);
  for (int y = 0; y < caption.height; ++y) {
    for (int x = 0; x < caption.width; ++x) {
      // Dividing by the width less one lets the last column reach 255.
      const int across = x * 255 / (caption.width - 1);
      // The upper half goes from clear at the left to opaque at the right, the lower half from
      // opaque to 128, so blending is tested at full, partial and no cover.
      const int alpha = y < caption.height / 2 ? across : 255 - across / 2;
      caption.Set(x, y, {across, 255 - across, y * 255 / caption.height, alpha});
    }
  }
  return caption;
}

// A frame that only places pictures over a plain clip, a video shrunk into a corner and a caption
// that lets the clip through in part, is composed without the renderer, in the clip's own YUV: the
// export runs with no OpenGL at all. Each frame must still look as the renderer draws it in a
// snapshot.
TEST(Export, PicturesPlacedOverAClipAreComposedWithoutTheRendererAsTheyAreDrawn) {
  struct Case {
    const char* coding;
    int caption_scale;
  };
  const Case cases[] = {
      {"", 1},
      {"", 2},
      {" -vf scale=out_color_matrix=bt709:out_range=tv -colorspace bt709 -color_primaries bt709 "
       "-color_trc bt709",
       1}};
  // The inset is a third of the frame, on even pixels; so is the caption.
  constexpr Region kInset{2 / 3.0, 0, 1, 1 / 3.0};
  // Rows 72 to 96 of 108 are the 24 rows that the caption has at scale 1.
  constexpr Region kCaption{0.25, 72 / 108.0, 0.75, 96 / 108.0};
  constexpr int kFrames = 25;
  // The snapshot is drawn and converted to RGB once; the export is coded and decoded.
  constexpr double kLargestMeanDifference = 1.5;
  constexpr double kLargestMeanDifferenceInAPlace = 3.5;
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << test.coding << " caption at 1/" << test.caption_scale);
    const std::string video = NumberedVideo({.options = VideoRecipe{}.options + test.coding});
    // Numbers from 100 on tell the inset's pictures from those of the clip beneath it.
    const std::string inset =
        NumberedVideo({.first_number = 100, .options = VideoRecipe{}.options + test.coding});
    const std::string caption = ImageFixture(SeeThroughCaption(test.caption_scale));
    // Both projects are built by this one function, so a difference comes from how the frames are
    // made and not from the timeline.
    const auto build = [&](Project& project) {
      project.AddScene(video, 0, kFrames * kFrame);
      project.AddPip(inset, kInset, 0, kFrames * kFrame);
      project.AddCaption(caption, kCaption, 0, kFrames * kFrame);
    };
    const HostFolder host;
    const std::string out = host / "out.mp4";
    ASSERT_TRUE(host.Run([&] {
      // libglvnd takes its EGL drivers from the files listed in this variable, and a path that
      // does not exist leaves it none. It has to be set before anything in the run loads EGL.
      setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/none.json", 1);
      Project project;
      build(project);
      Ok(qvVESetOutPath(project, out.c_str()));
      Ok(qvVEEditMedia(project));
    }));

    // The reference project is built outside that run, because its snapshots need the renderer.
    Project project;
    build(project);
    const std::vector<Image> frames = DecodeFrames(out);
    ASSERT_EQ(frames.size(), size_t{kFrames});
    for (int index = 0; index < kFrames; index += 6) {
      const Image drawn = project.Snapshot(index * kFrame);
      EXPECT_LT(MeanDifference(frames[index], drawn), kLargestMeanDifference) << index;
      for (const Region& place : {kInset, kCaption}) {
        Image outside_frame = frames[index];
        Image outside_drawn = drawn;
        // Only the place itself is compared, so that its differences are not averaged away.
        for (Region rest : {Region{0, 0, 1, place.top}, Region{0, place.bottom, 1, 1},
                            Region{0, place.top, place.left, place.bottom},
                            Region{place.right, place.top, 1, place.bottom}}) {
          // The four strips lie above, below, left and right of the place and together cover all
          // the rest of the frame.
          outside_frame.Fill(rest, kBlack);
          outside_drawn.Fill(rest, kBlack);
        }
        // The blacked-out pixels count as equal in a mean over the whole frame. Either place
        // covers 1/9 of it, so a mean of 0.3 stands for 2.7 inside the place; without the division
        // the limit would be nine times too lenient.
        const double share = (place.right - place.left) * (place.bottom - place.top);
        EXPECT_LT(MeanDifference(outside_frame, outside_drawn) / share,
                  kLargestMeanDifferenceInAPlace)
            << index << " at " << place.left << "," << place.top;
      }
    }
  }
}

// Still scenes under a wipe and a filter that ignores the clock are kept, and frames that show
// them unchanged are written again without drawing. What the next export shows follows an edit.
TEST(Export, FramesOfStillScenesRepeatUntilTheyChangeAndFollowAnEdit) {
  const TempDir folder;
  // The factor 0.8 turns a full 255 into the 204 that is checked below, which shows that the
  // filter reached kept frames too.
  const std::string dim = WriteFile(
      folder / "dim.frag",
      "varying vec2 textureCoordinate; uniform sampler2D inputImageTexture;\n"
      "void main() { gl_FragColor = texture2D(inputImageTexture, textureCoordinate) * 0.8; }");
  Project project;
  TavrelScene* earlier = project.AddScene(PlainPicture(kRed), 0, kSecond).scene;
  const Shot later = project.AddScene(QuadrantsPicture(), kSecond, 2 * kSecond);
  // The wipe takes the 10 frames before the cut at 25, so frames 0 to 14 show red alone and 25 to
  // 49 the quadrants alone. The frames between are not checked.
  Ok(qvVESetSceneTransitionMode(project, earlier, TAVREL_TRANSITION_BEFORE_CUT));
  Ok(qvVESetSceneTransitionWithGrayImage(project, earlier, ImageFixture(Ramp(), ".jpg").c_str(),
                                         10 * kFrame));
  ASSERT_NE(qvVEAddFilter(project, dim.c_str(), 0, 2 * kSecond), nullptr);

  // The flip at the end of the loop edits the project after the first export has been checked, so
  // the second pass fails if a kept frame of the old picture is written.
  for (const char* corners : {"RGBY", "GRYB"}) {
    SCOPED_TRACE(corners);
    const std::vector<Image> frames = DecodeFrames(project.Export());
    ASSERT_EQ(frames.size(), 50U);
    for (int frame = 0; frame < 15; ++frame) {
      EXPECT_TRUE(Near(frames[frame].AtFraction(0.5, 0.5), {204, 0, 0}, 6)) << frame;
    }
    for (int frame = 25; frame < 50; ++frame) {
      EXPECT_EQ(Corners(frames[frame]), corners) << frame;
      // This point lies in the top left quadrant, which the flip turns from red to green.
      EXPECT_TRUE(Near(frames[frame].AtFraction(0.2, 0.2),
                       corners[0] == 'R' ? Color{204, 0, 0} : Color{0, 204, 0}, 8))
          << frame;
    }
    Ok(qvVESetMediaFlip(later.clip, TAVREL_FLIP_HORIZONTAL));
  }
}

TEST(Export, BitRatesSetTheSizeOfEachStream) {
  Project project;
  // Noise in picture and sound compresses badly, so the encoders have a use for the bits they are
  // allowed and the limits show in the file.
  project.AddScene(FfmpegFixture(".mp4",
                                 "-f lavfi -i testsrc2=192x108:d=2,noise=alls=60:allf=t "
                                 "-f lavfi -i anoisesrc=d=2 -pix_fmt yuv420p"));
  // Rates are set in kilobits a second, while the probe answers in bits.
  const auto kilobits = [](const std::string& path, const char* stream) {
    return std::stod(Probe(path, "stream=bit_rate", stream)) / 1000;
  };
  const std::string usual = project.Export();
  Ok(qvVESetVideoBitrate(project, 100));
  Ok(qvVESetAudioBitrate(project, 48));
  // A refused value must leave the 48 set before it in force, which the small file confirms below.
  EXPECT_TRUE(FailsWith(qvVESetAudioBitrate(project, 700), TAVREL_ERROR_BAD_ARGUMENT));
  const std::string small = project.Export();
  // Rate control is far off in the first seconds.
  EXPECT_LT(kilobits(small, "v"), kilobits(usual, "v") / 2);
  EXPECT_NEAR(kilobits(usual, "a"), 128, 20);
  EXPECT_NEAR(kilobits(small, "a"), 48, 10);
}

TEST(Export, TheExtensionChoosesSoundAloneAGifOrVideo) {
  Project project;
  // The first 0.4 s have numbered pictures and sound, the next 0.4 s a silent still.
  project.AddScene(VideoWithSound(), 0, 10 * kFrame);
  project.AddScene(QuadrantsPicture(), 10 * kFrame, 20 * kFrame);
  project.Snapshot();
  for (const char* extension : {".MP3", ".aac", ".m4a", ".m4r", ".wav", ".wma", ".flac"}) {
    SCOPED_TRACE(extension);
    const std::string path = project.Export(extension);
    EXPECT_EQ(Probe(path, "stream=codec_type"), "audio");
    const Sound sound = DecodeSound(path);
    EXPECT_NEAR(sound.Slice(0.1, 0.3).Pitch(), 440, 5);
    EXPECT_NEAR(sound.Seconds(), 0.8, 0.07) << "as long as the timeline, to its silent end";
  }
  // Ten numbered frames are followed by ten of the still, which read as -1 because they carry no
  // number.
  std::vector<int> numbers = Sequence(0, 10);
  numbers.resize(20, -1);
  EXPECT_EQ(FrameNumbers(project.Export(".gif")), numbers);
  EXPECT_EQ(FrameNumbers(project.Export(".mp4")), numbers);
}

// The rate that an MPEG-1 or MPEG-2 video stream states in its headers.
double StatedRate(const std::string& stream) {
  // Indexed by the frame rate code less one: code 3 is 25.
  constexpr double kRates[] = {24000 / 1001.0, 24, 25, 30000 / 1001.0, 30, 50, 60000 / 1001.0, 60};
  // Reading past the end yields 0, so a header cut off before its rate gives code 0 and is
  // refused.
  const auto byte = [&](size_t at) { return at < stream.size() ? uint8_t(stream[at]) : 0; };
  // The `sv` suffix keeps the zero bytes; as a plain C string the pattern would end before its
  // first byte.
  const size_t sequence = stream.find("\0\0\1\xB3"sv);
  // The code is the low half of the eighth byte, counting the start code. If no header was found,
  // `sequence + 7` wraps round to 6, and the next line discards what was read there.
  const int code = byte(sequence + 7) & 0xF;
  if (sequence == std::string::npos || code < 1 || code > 8) return 0;
  double rate = kRates[code - 1];
  // A sequence extension scales it by (n + 1) / (d + 1).
  const size_t extension = stream.find("\0\0\1\xB5"sv, sequence);
  // The upper half of the byte after the start code tells the kind of extension; 1 is a sequence
  // extension. MPEG-1 has none, so its rate stays as the table gives it.
  if (extension != std::string::npos && byte(extension + 4) >> 4 == 1) {
    const uint8_t scale = byte(extension + 9);
    // With n = 0 and d = 1, a stated 25 means 12.5.
    rate = rate * (((scale >> 5) & 3) + 1) / ((scale & 0x1F) + 1);
  }
  return rate;
}

// MPEG-1 and MPEG-2 state one of a few rates and no time for a picture: a player shows one picture
// a frame. A GIF counts hundredths, and players take fewer than 2 for 10.
TEST(Export, AFileOfAnyRateThatCanBeSetPlaysEveryPictureAtItsTime) {
  struct Case {
    const char* extension;
    const char* codec;  ///< The container's own when null.
  };
  // One project runs all the cases and nothing takes a codec back, so the null cases of .mpg and
  // .vob have to come before any name is set. The .gif at the end runs with mpeg1video still set
  // and must not be affected by it.
  const Case cases[] = {{".mpg", nullptr},
                        {".vob", nullptr},
                        {".ts", "mpeg2video"},
                        {".mpg", "mpeg1video"},
                        {".gif", nullptr}};
  constexpr double kSeconds = 2;
  Project project;
  project.AddScene(VideoWithSound(), 0, static_cast<int64_t>(kSeconds * kSecond));
  for (const auto& [extension, codec] : cases) {
    if (codec) Ok(qvVESetVideoCodec(project, codec));
    for (const double fps : {1.0, 7.5, 13.0, 24000 / 1001.0, 30000 / 1001.0, 33.0, 50.0, 60.0}) {
      SCOPED_TRACE(testing::Message() << extension << " " << (codec ? codec : "") << " " << fps);
      Ok(qvVESetFPS(project, fps));
      const std::string path = project.Export(extension);
      ASSERT_TRUE(Plays(path));
      const std::vector<int> numbers = FrameNumbers(path);
      ASSERT_FALSE(numbers.empty());
      std::vector<double> times;
      // A view is compared because `==` on two `const char*` would compare addresses.
      if (std::string_view(extension) == ".gif") {
        times = FrameTimes(path);
        ASSERT_EQ(times.size(), numbers.size());
        for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 0.02 - 1e-6);
      } else {
        // The bare stream is copied out without coding it again, and picture i is then placed at i
        // / rate, as a player that goes by the headers alone would do.
        const std::string stream = path + ".m2v";
        RunCommand("ffmpeg -v quiet -i " + Quote(path) + " -c copy -f mpeg2video " + Quote(stream));
        const double rate = StatedRate(ReadFile(stream));
        ASSERT_GT(rate, 0);
        for (size_t i = 0; i < numbers.size(); ++i) times.push_back(static_cast<double>(i) / rate);
      }
      // A picture is the source's at its time, or at most one frame of the rate set before it.
      for (size_t i = 0; i < times.size(); ++i) {
        // At 7.5 frames a second the limit is 25 / 7.5 + 1 = 4.3 source numbers, at 50 it is 1.5.
        EXPECT_LE(std::abs(numbers[i] - (times[i] - times[0]) * kFps), kFps / fps + 1) << i;
      }
      // A lone picture has no interval of its own and counts for the whole timeline.
      const double interval = times.size() > 1 ? times[1] - times[0] : kSeconds;
      // The last picture counts as shown for one interval: 100 pictures at 50 a second start at 0
      // to 1.98 s and make 2 s, inside the limits of 1.96 and 2.02.
      const double shown = times.back() - times[0] + interval;
      EXPECT_GE(shown, kSeconds - 2 * interval - 1e-3);
      EXPECT_LE(shown, kSeconds + interval);
    }
  }
}

TEST(Export, AStopLeavesAFileThatPlaysAndTheNextExportIsWhole) {
  Project project;
  // Repeating the short source over an hour keeps the export busy long enough for the stop to
  // arrive before its end.
  const Shot shot = project.AddScene(VideoWithSound(), 0, 3600 * kSecond);
  Ok(qvVESetMediaRepeat(shot.clip, 1));
  const std::string path = project.SetOutput();
  // The call returns only when the export is over, so it runs on a thread of its own while this
  // one watches the progress and stops it.
  auto result = std::async(std::launch::async, [&] { return qvVEEditMedia(project); });
  // The wait in the condition paces the polling and also ends the loop if the export returns
  // early, when the progress might never rise.
  while (qvVEEditProgressEx(project) <= 0 &&
         result.wait_for(std::chrono::milliseconds(2)) == std::future_status::timeout) {
  }
  Ok(qvVEEditStop(project));
  // A stopped export counts as a success. `get` also waits for it to finish before the project is
  // used again.
  Ok(result.get());
  EXPECT_LT(qvVEEditProgress(project), 100);
  EXPECT_EQ(ReadNumber(DecodeImage(path)), 0);

  // A stop with no export running must not cancel the next one, which has to come out whole below.
  Ok(qvVEEditStop(project));
  Ok(qvVEUpdateSceneTimeline(shot.scene, 0, 5 * kFrame));
  EXPECT_THAT(project.NumbersAt({3}), ElementsAre(3));
  EXPECT_EQ(FrameNumbers(project.Export()), Sequence(0, 5));
}

// Gathers the error callback's reports from exports that have to fail, and gives each test a
// folder of its own for inputs that come and go.
class ExportFailure : public testing::Test {
 protected:
  using Reports = std::vector<std::pair<int, std::string>>;

  /// What the error callback is told by an export, which must fail.
  static Reports ReportsOf(Project& project) {
    // The callback is a plain function pointer with no user argument, so the lambda can capture
    // nothing and reaches the list only because it is static. All calls share the list, hence the
    // clearing.
    static Reports reports;
    reports.clear();
    // A null path is recorded as an empty string, so an expected "" stands for either.
    Ok(qvVESetErrorNotifyCB(
        project, [](int code, const char* path) { reports.emplace_back(code, path ? path : ""); }));
    const int result = qvVEEditMedia(project);
    // The returned code and the last error have to name the same kind of failure.
    EXPECT_LT(result, 0);
    EXPECT_EQ(LastErrorKind(), TAVREL_ERROR_KIND(result));
    return reports;
  }

  TempDir folder;
};

TEST_F(ExportFailure, EveryKindOfInputIsReportedWithItsPathAndTheProjectRecovers) {
  struct Input {
    std::string name;
    // A file that works; its bytes are written at the start and put back at the end.
    std::string good;
    // Adds the file at the given path to a project that already has the shot.
    std::function<void(Project&, Shot, const char*)> use;
  };
  const auto as_clip = [](Project&, Shot shot, const char* path) {
    EXPECT_TRUE(qvVESceneAddMedia(shot.scene, path));
  };
  // A transition needs a second scene. This one overlaps the first on frames 2 and 3, which is the
  // length of the transition.
  const auto as_transition = [](auto set) {
    return [set](Project& project, Shot shot, const char* path) {
      project.AddScene(PlainPicture(kRed), 2 * kFrame, 6 * kFrame);
      Ok(set(project, shot.scene, path, 2 * kFrame));
    };
  };
  const Input inputs[] = {
      {"video.mp4", VideoWithSound(), as_clip},
      {"picture.png", QuadrantsPicture(), as_clip},
      {"animation.webp", NumberedWebp(7, 40), as_clip},
      {"caption.png", QuadrantsPicture(),
       [](Project& p, Shot, auto path) { p.AddCaption(path, {}, 0, kFrame); }},
      {"overlay.mp4", NumberedVideo(),
       [](Project& p, Shot, auto path) { qvVEAddOverlay(p, path, 0, kFrame); }},
      {"mask.png", QuadrantsPicture(),
       [](Project&, Shot s, auto path) { qvVESetMediaMaskImg(s.clip, path); }},
      {"mask.mp4", NumberedVideo(),
       [](Project&, Shot s, auto path) { qvVESetMediaMaskVideo(s.clip, path); }},
      {"grey.jpg", ImageFixture(Ramp(), ".jpg"),
       as_transition(qvVESetSceneTransitionWithGrayImage)},
      {"music.wav", SoundFixture(Tones({440}, 1)),
       [](Project& p, Shot, auto path) { qvVEAddAudioMedia(p, path, 1, 0, 0, 0, kFrame); }},
  };
  for (const Input& input : inputs) {
    SCOPED_TRACE(input.name);
    // The fixture is copied, so removing and overwriting the file leave the original alone.
    const std::string path = WriteFile(folder / input.name, ReadFile(input.good));
    Project project;
    input.use(project, project.AddScene(PlainPicture(kBlue), 0, 4 * kFrame), path.c_str());
    project.SetOutput();

    // The input is taken away, spoilt and restored without another call that names it, so each
    // export has to look at the file afresh. ElementsAre demands exactly one report for each
    // failure.
    std::filesystem::remove(path);
    EXPECT_THAT(ReportsOf(project), ElementsAre(Pair(TAVREL_NOTIFY_INPUT_MISSING, path)));
    WriteFile(path, "These are not the bytes that were there.");
    EXPECT_THAT(ReportsOf(project), ElementsAre(Pair(TAVREL_NOTIFY_INPUT_UNUSABLE, path)));
    WriteFile(path, ReadFile(input.good));
    Ok(qvVEEditMedia(project));
  }
}

TEST_F(ExportFailure, AnInputThatGoesAfterItsBuildIsReportedToo) {
  const std::string path = WriteFile(folder / "video.mp4", ReadFile(VideoWithSound()));
  Project project;
  project.AddScene(path, 0, 4 * kFrame);
  // A successful export comes first, so whatever the project keeps from it must not hide that the
  // file is gone.
  project.Export();
  std::filesystem::remove(path);
  EXPECT_THAT(ReportsOf(project), ElementsAre(Pair(TAVREL_NOTIFY_INPUT_MISSING, path)));
}

TEST_F(ExportFailure, OutputsThatCannotBeWrittenAreReported) {
  Project project;
  project.AddScene(VideoWithSound(), 0, 4 * kFrame);
  EXPECT_THAT(ReportsOf(project), ElementsAre(Pair(TAVREL_NOTIFY_BAD_ARGUMENT, "")))
      << "no output is a bad argument";
  // The folder `missing` is not created, so the output cannot even be opened.
  for (const char* name : {"missing/out.mp4", "missing/out.mp3", "missing/out.gif"}) {
    Ok(qvVESetOutPath(project, (folder / name).c_str()));
    EXPECT_THAT(ReportsOf(project), ElementsAre(Pair(TAVREL_NOTIFY_OUTPUT_SETUP, ""))) << name;
  }
  // On Linux /dev/full opens normally but fails writes for lack of space, so the export gets past
  // its setup and breaks while writing.
  std::filesystem::create_symlink("/dev/full", folder / "full.mkv");
  Ok(qvVESetOutPath(project, (folder / "full.mkv").c_str()));
  EXPECT_THAT(ReportsOf(project), ElementsAre(Pair(TAVREL_NOTIFY_WRITE, "")));

  // A usable path replaces the full device, which leaves the encoder as the only cause of failure.
  project.SetOutput();
  Ok(qvVESetVideoCodec(project, "h263"));  // It has only a few frame sizes.
  EXPECT_THAT(ReportsOf(project), ElementsAre(Pair(TAVREL_ERROR_VIDEO_ENCODER, "")));
}

TEST_F(ExportFailure, AMissingShaderIsAMissingInput) {
  const std::string path = folder / "missing.json";
  // What these calls return is not checked; the report has to come from the export.
  const std::function<void(Project&, Shot)> uses[] = {
      [&](Project& p, Shot) { qvVEAddFilter(p, path.c_str(), 0, kFrame); },
      [&](Project&, Shot s) { qvVESetMediaAnimation(s.clip, path.c_str(), 0, 0, 0); },
      [&](Project& p, Shot s) {
        qvVESetSceneTransitionWithShader(p, s.scene, path.c_str(), kSecond);
      }};
  for (const auto& use : uses) {
    Project project;
    project.AddScene(PlainPicture(kRed), kFrame, 3 * kFrame);
    use(project, project.AddScene(PlainPicture(kBlue), 0, 2 * kFrame));
    project.SetOutput();
    EXPECT_THAT(ReportsOf(project), ElementsAre(Pair(TAVREL_NOTIFY_INPUT_MISSING, path)));
  }
}

TEST_F(ExportFailure, TheLibrarysOwnShadersAreReported) {
  const HostFolder host;
  // The body is not closed, so the shader cannot compile. The report is expected without a path,
  // since no input of the project is at fault.
  WriteFile(host / "resource/shader/General.fsh", "void main() {");
  host.Run([&] {
    Project project;
    project.AddScene(PlainPicture(kBlue), 0, 2 * kFrame);
    project.AddPip(QuadrantsPicture(), {0, 0, 0.5, 0.5}, 0, 2 * kFrame);
    project.SetOutput();
    EXPECT_THAT(ReportsOf(project), ElementsAre(Pair(TAVREL_NOTIFY_SHADER, "")));
  });
}

TEST_F(ExportFailure, AnInputIsNeverOverwritten) {
  const std::string path = WriteFile(folder / "video.mp4", ReadFile(NumberedVideo()));
  Project project;
  project.AddScene(path);
  // The extra `./` spells the same file differently, so comparing the two paths as strings would
  // not find the clash.
  Ok(qvVESetOutPath(project, (folder / "./video.mp4").c_str()));
  EXPECT_TRUE(FailsWith(qvVEEditMedia(project), TAVREL_ERROR_BAD_ARGUMENT));
  // Comparing inside EXPECT_TRUE keeps the bytes of both files out of the message when the check
  // fails.
  EXPECT_TRUE(ReadFile(path) == ReadFile(NumberedVideo()));
}

}  // namespace
}  // namespace tavrel::test
