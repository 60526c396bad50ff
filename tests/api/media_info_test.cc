/*
 * Probes generated files through the two media info calls and checks what lands in the caller's
 * blocks, how remembered answers follow changes on disk, and which lists of other files are
 * refused. CachedWidth reduces a probe to one number, so a stale answer shows as the wrong width.
 * FailAnExport plants a known last error before MediaOpen, which tells an error that was set from
 * one left alone. The last test checks the pixel stretching call on its own.
 */
#include <gtest/gtest.h>
#include <tavrel/tavrel.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "api/project_support.h"
#include "support/files.h"
#include "support/results.h"
#include "support/video.h"

namespace tavrel::test {
namespace {

// 0 when the file is refused.
int CachedWidth(const std::string& path) {
  // Null is allowed for the duration and the sound, which are not wanted here.
  VEVideoInfo video{};
  return qvVEGetMediaInfoLite(path.c_str(), nullptr, nullptr, &video) == 1 ? video.width : 0;
}

// Returns the bytes and not a path, so that a test can put different pictures under one name.
std::string PngOfWidth(int width) { return ReadFile(ImageFixture(Image(width, 8))); }

TEST(MediaInfo, BothCallsFillTheHostsBlocks) {
  const std::string path = NumberedVideo({.sound = "sine=440", .rotate = 90});
  // The lite call comes twice, so that an answer for a path it has just seen fills the blocks as
  // the first one did.
  for (const auto call : {qvVEGetMediaInfo, qvVEGetMediaInfoLite, qvVEGetMediaInfoLite}) {
    int64_t duration = 0;
    VEAudioInfo audio;
    VEVideoInfo video;
    // Filled with 7 so that a field the call leaves untouched cannot pass for one it set to 0.
    std::memset(&audio, 7, sizeof audio);
    std::memset(&video, 7, sizeof video);
    ASSERT_EQ(call(path.c_str(), &duration, &audio, &video), 1);
    EXPECT_EQ(duration, 2'000'000);
    EXPECT_STREQ(audio.codec_name, "aac");
    EXPECT_EQ(audio.channels, 1);
    EXPECT_EQ(audio.sample_rate, 44100);
    EXPECT_STREQ(video.codec_name, "h264");
    // The clip is stored as 192 by 108; with a turn of 90 degrees the upright size is reported.
    EXPECT_EQ(video.width, 108);
    EXPECT_EQ(video.height, 192);
    EXPECT_EQ(video.rotate, 90);
    EXPECT_EQ(double{video.frame_rate}, 25);
    // The full call leaves the reserved bytes as the host had them, while the lite one clears
    // them.
    EXPECT_EQ(video.reserved2[0], call == qvVEGetMediaInfo ? 7 : 0);

    // Without any block the call only tells whether the file can be read.
    EXPECT_EQ(call(path.c_str(), nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(call(nullptr, &duration, &audio, &video), 0);
    EXPECT_EQ(call(std::string(5000, '.').c_str(), &duration, &audio, &video), 0);
  }
}

TEST(MediaInfo, TheCacheFollowsTheFileOnDisk) {
  const TempDir folder;
  const std::string path = folder / "a.png";
  // The file does not exist yet. This refusal must not be remembered, or the picture written next
  // would not be found.
  EXPECT_EQ(CachedWidth(path), 0);
  WriteFile(path, PngOfWidth(10));
  int64_t duration = 0;
  EXPECT_EQ(qvVEGetMediaInfoLite(path.c_str(), &duration, nullptr, nullptr), 1);
  EXPECT_EQ(duration, 10'000);
  // No file has this spelling on a file system that heeds case, so the answer comes from the entry
  // for a.png, found without regard to case.
  EXPECT_EQ(CachedWidth(folder / "A.PNG"), 10);

  WriteFile(path, PngOfWidth(200));
  // The path is the same but the file has changed, so the entry of width 10 no longer counts.
  EXPECT_EQ(CachedWidth(path), 200);
  // Once A.png exists it is a file of its own and gets its own answer, and a.png keeps 200
  // afterwards.
  EXPECT_EQ(CachedWidth(WriteFile(folder / "A.png", PngOfWidth(30))), 30);
  EXPECT_EQ(CachedWidth(path), 200);

  std::filesystem::remove(path);
  // With the file gone the last known answer stands. A new file that is no picture ends that, and
  // the result is 0.
  EXPECT_EQ(CachedWidth(path), 200);
  EXPECT_EQ(CachedWidth(WriteFile(path, "no picture any more")), 0);
}

// Leaves a last error of another kind than a refusal's, and returns that kind.
int FailAnExport() {
  const TempDir folder;
  TavrelProject* project = qvVEVirtualVideoCreate();
  TavrelScene* scene = qvVECreateScene(0, 1'000'000);
  qvVESceneAddMedia(scene, ImageFixture(Image(16, 16)).c_str());
  qvVEAddScene(project, scene);
  qvVESetOutPath(project, (folder / "missing/out.mp4").c_str());
  // The folder "missing" is never made, so the export cannot open its output.
  EXPECT_LT(qvVEEditMedia(project), 0);
  qvVEVirtualVideoDestory(project);
  // Read after the project is destroyed, so the error has to outlive it. The check keeps the
  // helper useful: with the same kind as a refusal, callers could not tell the two apart.
  EXPECT_NE(LastErrorKind(), TAVREL_ERROR_BAD_ARGUMENT);
  return LastErrorKind();
}

// A list that leads out of its folder is refused by its own code, where a file that is no media
// file is only nothing, at each call that opens it.
TEST(MediaInfo, AListThatLeadsOutOfItsFolderIsRefusedWithItsCode) {
  const TempDir folder;
  const std::string video = ReadFile(NumberedVideo({.extension = ".ts"}));
  WriteFile(folder / "secret/0.ts", video);
  WriteFile(folder / "list/0.ts", video);
  // The link's name stays inside the folder while its target lies outside, so judging the path's
  // text alone would let it through.
  std::filesystem::create_symlink(folder / "secret/0.ts", folder / "list/link.ts");
  const auto playlist = [&](const std::string& name, const std::string& segment) {
    return WriteFile(folder / ("list/" + name), "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n" +
                                                    segment + "\n#EXT-X-ENDLIST\n");
  };
  const auto concat = [&](const std::string& name, const std::string& member) {
    return WriteFile(folder / ("list/" + name), "ffconcat version 1.0\nfile '" + member + "'\n");
  };
  // Any name of a manifest, at whatever level: the text of a BaseURL, joined onto the one above
  // it, and a segment template's folder once the representation's identifier is put in.
  const auto manifest = [&](const std::string& name, const std::string& period,
                            const std::string& representation, const std::string& start = "") {
    // `representation` has to close its own start tag, as the text goes straight on to the end
    // tag. `start` goes ahead of the XML declaration.
    return WriteFile(folder / ("list/" + name), start + R"(<?xml version="1.0"?>
<!-- made by hand -->
<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" type="static" mediaPresentationDuration="PT2S"
     minBufferTime="PT1S" profiles="urn:mpeg:dash:profile:isoff-on-demand:2011">
 <Period>)" + period + R"(<AdaptationSet mimeType="video/mp2t">
  <Representation )" + representation + R"(</Representation>
 </AdaptationSet></Period>
</MPD>
)");
  };
  const auto based = [&](const std::string& name, const std::string& base) {
    return manifest(name, "", "id=\"0\" bandwidth=\"9000\"><BaseURL>" + base + "</BaseURL>");
  };
  // Numbers start at 0, so $Number$.ts becomes 0.ts. With the identifier "../secret",
  // $RepresentationID$/$Number$.ts becomes ../secret/0.ts and leads out, while
  // ../$RepresentationID$/$Number$.ts with "list" comes back into the folder and is not refused as
  // leading out.
  const auto templated = [&](const std::string& name, const std::string& id,
                             const std::string& media) {
    return manifest(name,
                    "<SegmentTemplate duration=\"2\" startNumber=\"0\" media=\"" + media + "\"/>",
                    "id=\"" + id + "\" bandwidth=\"9000\">");
  };
  const std::string secret = folder / "secret/0.ts";
  // Some manifests are named .m3u8 or .txt, so they have to be known by their content and not by
  // their extension.
  const struct {
    std::string path;
    int kind;  ///< 0 for a file that opens.
  } cases[] = {
      {playlist("in.m3u8", "0.ts"), 0},
      {playlist("up.m3u8", "../secret/0.ts"), TAVREL_ERROR_BAD_ARGUMENT},
      {playlist("linked.m3u8", "link.ts"), TAVREL_ERROR_BAD_ARGUMENT},
      {concat("in.ffconcat", "0.ts"), 0},
      {concat("up.ffconcat", "../secret/0.ts"), TAVREL_ERROR_BAD_ARGUMENT},
      {concat("linked.ffconcat", "link.ts"), TAVREL_ERROR_BAD_ARGUMENT},
      {playlist("missing.m3u8", "none.ts"), TAVREL_ERROR_MEDIA_NOT_OPENED},
      // A local manifest reads no segment of this machine, inside its folder or not.
      {based("in.mpd", "0.ts"), TAVREL_ERROR_MEDIA_NOT_OPENED},
      {templated("in-template.mpd", "list", "../$RepresentationID$/$Number$.ts"),
       TAVREL_ERROR_MEDIA_NOT_OPENED},
      {based("server.mpd", "http://127.0.0.1:9/0.ts"), TAVREL_ERROR_MEDIA_NOT_OPENED},
      {based("missing.mpd", "none.ts"), TAVREL_ERROR_MEDIA_NOT_OPENED},
      {based("up.mpd", "../secret/0.ts"), TAVREL_ERROR_BAD_ARGUMENT},
      {based("absolute.mpd", secret), TAVREL_ERROR_BAD_ARGUMENT},
      {based("url.mpd", "file:" + secret), TAVREL_ERROR_BAD_ARGUMENT},
      {based("linked.mpd", "link.ts"), TAVREL_ERROR_BAD_ARGUMENT},
      {based("up.m3u8", "../secret/0.ts"), TAVREL_ERROR_BAD_ARGUMENT},
      {manifest("nested.txt", "<BaseURL>../</BaseURL>", "id=\"0\"><BaseURL>secret/0.ts</BaseURL>",
                "\xEF\xBB\xBF"),
       TAVREL_ERROR_BAD_ARGUMENT},
      {templated("template.mpd", "0", "../secret/$Number$.ts"), TAVREL_ERROR_BAD_ARGUMENT},
      {templated("identified.mpd", "../secret", "$RepresentationID$/$Number$.ts"),
       TAVREL_ERROR_BAD_ARGUMENT},
      {WriteFile(folder / "list/text.ts", "no media"), TAVREL_ERROR_MEDIA_NOT_OPENED},
  };
  for (const auto& [path, kind] : cases) {
    SCOPED_TRACE(path);
    for (const auto call : {qvVEGetMediaInfo, qvVEGetMediaInfoLite}) {
      // Three outcomes: 1 for a file that opens, 0 for one that is no usable media, and an error
      // code for a list that leads out.
      const int result = call(path.c_str(), nullptr, nullptr, nullptr);
      if (kind == TAVREL_ERROR_BAD_ARGUMENT) {
        EXPECT_TRUE(FailsWith(result, kind));
      } else {
        EXPECT_EQ(result, kind == 0 ? 1 : 0);
      }
    }
    // MediaOpen gives null for both kinds of failure, so the last error has to tell them apart.
    // Only a refusal may replace the one planted here.
    const int other = FailAnExport();
    TavrelMedia* media = MediaOpen(path.c_str());
    EXPECT_EQ(media != nullptr, kind == 0);
    EXPECT_EQ(LastErrorKind(), kind == TAVREL_ERROR_BAD_ARGUMENT ? kind : other);
    if (media) MediaClose(media);
  }
}

TEST(MediaInfo, ThreadsMayProbeAtOnce) {
  // A video, an animation and a still, each 192 wide, so one check serves for them. They are
  // declared before the threads, which join when their vector is destroyed, and so outlive them.
  const std::string paths[] = {NumberedVideo(), NumberedWebp(5, 100), ImageFixture(Image(192, 8))};
  std::vector<std::jthread> threads(4);
  for (std::jthread& thread : threads) {
    thread = std::jthread([&] {
      for (const std::string& path : paths) EXPECT_EQ(CachedWidth(path), 192);
    });
  }
}

TEST(MediaInfo, StretchingHonoursStridesAndRefusesBadOnes) {
  const Image source = Quadrants(40, 40);
  const uint8_t* in = source.bgra.data();
  Image target(20, 10);
  uint8_t* out = target.bgra.data();
  // Reads the left 20 columns of rows 160 bytes apart and writes the left 10 columns of rows 80
  // bytes apart. The right half of the target stays black, hence K at both right corners.
  ASSERT_EQ(qvVEStretchRGB32(20, 40, in, 160, 10, 10, out, 80), 1);
  EXPECT_EQ(Corners(target), "RKBK");
  // A stride of 0 stands for rows without padding, here 160 and 80 bytes.
  ASSERT_EQ(qvVEStretchRGB32(40, 40, in, 0, 20, 10, out, 0), 1);
  EXPECT_EQ(Corners(target), "RGBY");

  // In turn: no source, a stride of 100 where a row needs 160, a negative height, and a width
  // whose row of 2^32 bytes does not fit 32 bits.
  for (const int result : {qvVEStretchRGB32(40, 40, nullptr, 0, 20, 10, out, 0),
                           qvVEStretchRGB32(40, 40, in, 100, 20, 10, out, 0),
                           qvVEStretchRGB32(40, -40, in, 0, 20, 10, out, 0),
                           qvVEStretchRGB32(40, 40, in, 0, 1 << 30, 10, out, 0)}) {
    EXPECT_TRUE(FailsWith(result, TAVREL_ERROR_BAD_ARGUMENT));
  }
}

}  // namespace
}  // namespace tavrel::test
