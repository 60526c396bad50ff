/*
 * Probes generated media files and compares type, displayed size, rotation, duration and stream
 * details with what the files were made to contain. The short probe, DetectMediaTypeWithAttr, and
 * the full one, GetMediaInfoEx, are run on the same paths and must mostly agree; a GIF of several
 * frames is the exception pinned down here. Further tests cover lengths that a header omits or
 * understates, and inputs that must be refused silently. Durations are in microseconds throughout.
 */
#include "media/probe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "media/decode/audio_reader.h"
#include "support/files.h"
#include "support/sound.h"
#include "support/video.h"

namespace tavrel::test {
namespace {

constexpr Size kWide{192, 108};
constexpr Size kTall{108, 192};

std::string Gif(int frames) {
  return NumberedVideo({.frames = frames, .fps = 10, .extension = ".gif", .options = ""});
}

TEST(Probe, TellsTypeSizeRotationAndDuration) {
  struct Case {
    std::string path;
    MediaAttributes expected;
    // Zero demands the exact duration. Files with sound get some slack, since audio comes in whole
    // frames that rarely end where the picture does.
    int64_t tolerance_us = 0;
  };
  using enum MediaType;
  const TempDir folder;
  const Image still = Quadrants(kWide.width, kWide.height);
  const std::string mp3 = SoundFixture(Tones({440}, 1), ".mp3");
  // Sizes are given as displayed, so a turn by 90 or 270 swaps the sides while 180 does not. An
  // MP3 with an attached cover stays Audio, an animated WebP stays a Picture despite its duration,
  // and an animated PNG counts as Video. The last frame of a single-frame GIF has no successor to
  // time it, and 20 ms is what both probes report. A WebP under a .png name must be told by its
  // content. The name with %d guards against ffmpeg taking it for the pattern of an image
  // sequence.
  const Case cases[] = {
      {NumberedVideo(), {Video, 2'000'000, kWide}},
      {NumberedVideo({.rotate = 90}), {Video, 2'000'000, kTall, 90}},
      {NumberedVideo({.rotate = 180}), {Video, 2'000'000, kWide, 180}},
      {NumberedVideo({.rotate = 270}), {Video, 2'000'000, kTall, 270}},
      {NumberedVideo({.extension = ".mkv", .sound = "sine=440"}),
       {VideoWithAudio, 2'000'000, kWide},
       30'000},
      {NumberedVideo({.extension = ".ts", .sound = "sine=440"}),
       {VideoWithAudio, 2'000'000, kWide},
       30'000},
      {NumberedVideo({.extension = ".webm", .options = "-c:v libvpx -pix_fmt yuv420p -live 1"}),
       {Video, 2'000'000, kWide}},
      {mp3, {Audio, 1'000'000}, 60'000},
      {FfmpegFixture(".mp3", "-i " + Quote(mp3) + " -i " + Quote(ImageFixture(still)) +
                                 " -map 0 -map 1 -c copy"),
       {Audio, 1'000'000},
       60'000},
      {Gif(1), {Video, 20'000, kWide}},
      {NumberedWebp(5, 100), {Picture, 500'000, kWide}},
      {ImageFixture(still, ".webp"), {Picture, 40'000, kWide}},
      {ImageFixture(still), {Picture, 0, kWide}},
      {WriteFile(folder / "50%d.JPEG", ReadFile(ImageFixture(still, ".jpg"))), {Picture, 0, kWide}},
      {OrientedPicture(Quadrants(kTall.width, kTall.height), 8), {Picture, 0, kTall}},
      {WriteFile(folder / "photo.jfif",
                 ReadFile(OrientedPicture(Quadrants(kTall.width, kTall.height), 6))),
       {Picture, 0, kTall}},
      {WriteFile(folder / "webp.png",
                 ReadFile(OrientedPicture(Quadrants(kTall.width, kTall.height), 8, ".webp"))),
       {Picture, 40'000, kTall}},
      {NumberedVideo({.frames = 10, .fps = 10, .extension = ".png", .options = "-f apng"}),
       {Video, 1'000'000, kWide}},
  };
  for (const auto& [path, expected, tolerance_us] : cases) {
    SCOPED_TRACE(path);
    const MediaAttributes found = DetectMediaTypeWithAttr(path);
    EXPECT_EQ(found.type, expected.type);
    EXPECT_EQ(found.size, expected.size);
    EXPECT_EQ(found.rotate, expected.rotate);
    EXPECT_LE(std::abs(found.duration_us - expected.duration_us), tolerance_us)
        << found.duration_us;

    const auto info = GetMediaInfoEx(path);
    ASSERT_TRUE(info);
    EXPECT_EQ((Size{info->video.width, info->video.height}), expected.size);
    EXPECT_EQ(info->video.rotate, expected.rotate);
    EXPECT_EQ(info->duration_us, found.duration_us);
    // Zero channels is how the full probe says that there is no sound.
    EXPECT_EQ(info->audio.channels > 0, expected.type == Audio || expected.type == VideoWithAudio);
  }
}

TEST(Probe, AGifsTypeComesWithTheTimeOfItsLastFrame) {
  // Five frames at 10 per second start at 0, 100, 200, 300 and 400 ms. The short probe stops at
  // the start of the last one; the full probe adds the 100 ms for which it is shown.
  const MediaAttributes found = DetectMediaTypeWithAttr(Gif(5));
  EXPECT_EQ(found.type, MediaType::Video);
  EXPECT_EQ(found.duration_us, 400'000);
  EXPECT_EQ(GetMediaInfoEx(Gif(5)).value().duration_us, 500'000);
}

TEST(Probe, AWebpLastsAsLongAsItsUnevenDelays) {
  const TempDir folder;
  // The delays add up to 30 + 700 = 730 ms. Taking either delay for both frames would give 60 or
  // 1400 ms, so each one has to be read.
  RunCommand("img2webp -d 30 " + Quote(ImageFixture(Image(8, 8, kRed))) + " -d 700 " +
             Quote(ImageFixture(Image(8, 8, kBlue))) + " -o " + Quote(folder / "a.webp") + " 2>&1");
  EXPECT_EQ(DetectMediaTypeWithAttr(folder / "a.webp").duration_us, 730'000);
}

/// Twenty seconds of VBR MP3 without the header that states its length: a quiet tone that needs
/// few bits, then noise that needs many.
std::string VbrMp3WithoutLength() {
  // The quiet half comes first on purpose: a length estimated from the file size and the low bit
  // rate at the start comes out too long.
  return FfmpegFixture(".mp3",
                       "-f lavfi -i \"aevalsrc='0.3*sin(6283*t)*lt(t,10)+0.3*(2*random(0)-1)*gte(t,"
                       "10)':s=44100:d=20\" -c:a libmp3lame -q:a 4 -write_xing 0");
}

TEST(Probe, MeasuresALengthThatTheHeaderOnlyGuessesOrUnderstates) {
  // 100 frames at 25 per second last 4 s, while the header is rewritten to claim 2 s, so the
  // packets have to be believed over it.
  const std::string asf =
      NumberedVideo({.frames = 100, .extension = ".wmv", .options = kAsf, .sound = "sine=440"});
  const std::pair<std::string, int64_t> cases[] = {
      {VbrMp3WithoutLength(), 20'000'000}, {WithAsfPlayDuration(asf, 2'000'000), 4'000'000}};
  for (const auto& [path, duration] : cases) {
    SCOPED_TRACE(path);
    // The audio reader must arrive at the same length as both probes, within 60 ms.
    EXPECT_NEAR(static_cast<double>(DetectMediaTypeWithAttr(path).duration_us), duration, 60'000);
    EXPECT_NEAR(static_cast<double>(GetMediaInfoEx(path).value().duration_us), duration, 60'000);
    EXPECT_NEAR(static_cast<double>(AudioLoad2(path)->duration), duration, 60'000);
  }
}

TEST(Probe, DescribesBothStreamsAsDisplayed) {
  const MediaInfo info =
      GetMediaInfoEx(NumberedVideo({.options = "-c:v libx264 -pix_fmt yuv420p -vf setsar=2",
                                    .sound = "sine=440:r=48000",
                                    .rotate = 90}))
          .value();
  EXPECT_STREQ(info.audio.codec_name, "aac");
  EXPECT_EQ(info.audio.sample_rate, 48000);
  EXPECT_STREQ(info.video.codec_name, "h264");
  EXPECT_EQ(info.video.frame_rate, 25);
  // Each stored pixel is twice as wide as high, so 192 x 108 is shown as 384 x 108. The quarter
  // turn makes that 108 x 384, and the ratio has to be inverted along with the sides.
  EXPECT_DOUBLE_EQ(info.video.display_aspect, 108.0 / (2 * 192));
}

TEST(Probe, AVideoStreamWithoutABitRateGetsWhatTheSoundLeaves) {
  MediaInfo info;
  const InputPtr input =
      GetMediaInfo(NumberedVideo({.extension = ".ts", .sound = "sine=440"}), &info);
  ASSERT_TRUE(input);
  EXPECT_GT(info.audio.bit_rate, 0);
  // The transport stream states no rate for the video, so it is the container's total less the
  // sound's share. The input has to stay open for its total to be read here.
  EXPECT_EQ(info.video.bit_rate, input->bit_rate - info.audio.bit_rate);
  EXPECT_EQ(info.video.frame_rate, 25);
}

TEST(Probe, WhatIsNoMediaFileFailsAndPrintsNothing) {
  const TempDir folder;
  // The directory and the pipe below are created by index, so the order of these entries matters.
  // Opening a named pipe for reading blocks until somebody writes, so a probe that merely tried
  // would hang the test; \"pipe:0\" is ffmpeg's name for standard input.
  std::vector<std::string> paths = {folder / "missing.mp4", folder / "folder.mp4",
                                    folder / "pipe.mp4", "", "pipe:0"};
  std::filesystem::create_directory(paths[1]);
  mkfifo(paths[2].c_str(), S_IRWXU);
  std::string text;
  for (int i = 0; i < 100; ++i) text += "Dear reader, this is only a letter.\n";
  // Each extension promises a format that neither an empty file nor plain text delivers, so a type
  // guessed from the name alone fails here.
  for (const std::string extension : {".mp4", ".mp3", ".ts", ".txt", ".jpg", ".gif", ".webp"}) {
    paths.push_back(WriteFile(folder / ("empty" + extension), ""));
    paths.push_back(WriteFile(folder / ("text" + extension), text));
  }
  const Image still = Quadrants(64, 64);
  for (const std::string& whole :
       {NumberedVideo(), NumberedWebp(5, 100), ImageFixture(still), ImageFixture(still, ".bmp"),
        ImageFixture(still, ".webp"), ImageFixture(Quadrants(640, 480), ".jpg")}) {
    const std::string bytes = ReadFile(whole);
    // The first half of a real file under its own name: header and extension look right, yet the
    // file must count as no media.
    paths.push_back(WriteFile(folder / std::filesystem::path(whole).filename().string(),
                              bytes.substr(0, bytes.size() / 2)));
  }

  // Capturing starts after the fixtures are made, so that output of the tools that make them isn't
  // blamed on the probes.
  testing::internal::CaptureStderr();
  for (const std::string& path : paths) {
    EXPECT_EQ(DetectMediaTypeWithAttr(path).type, MediaType::None) << path;
    EXPECT_FALSE(GetMediaInfoEx(path)) << path;
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace tavrel::test
