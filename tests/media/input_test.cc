#include "media/input.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/files.h"
#include "support/video.h"

namespace tavrel::test {
namespace {

TEST(Input, AShortProbeFindsWhatAFullOneDoes) {
  for (const char* extension : {".mp4", ".mkv", ".ts", ".flv"}) {
    SCOPED_TRACE(extension);
    // The sound begins long after the short probe's bytes.
    const std::string path = FfmpegFixture(
        extension,
        "-f lavfi -i testsrc2=s=192x108:d=2 -itsoffset 1 -f lavfi -i sine=d=1 -c:v libx264 "
        "-preset ultrafast -c:a aac");
    const InputPtr full = OpenInput(path);
    const InputPtr quick = OpenInput(path, {.probe_size = 2048});
    ASSERT_TRUE(full && quick);
    EXPECT_EQ(quick->duration, full->duration);
    EXPECT_EQ(InputStartTime(*quick), InputStartTime(*full));
    for (const AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
      const AVStream* stream = GetFirstStreamOfType(*quick, type);
      ASSERT_TRUE(stream);
      EXPECT_TRUE(HasParameters(*stream));
      EXPECT_GE(stream->codecpar->format, 0);
      EXPECT_TRUE(OpenDecoder(*stream, 2));
    }
  }
}

TEST(Input, SpecifiersPickStreams) {
  const InputPtr input = OpenInput(FfmpegFixture(
      ".mkv", "-f lavfi -i color=s=16x16:d=0.1 -f lavfi -i sine=d=0.1 -map 0 -map 1 -map 1"));
  ASSERT_TRUE(input);
  const auto matches = [&](const char* specifier) {
    std::string results;
    for (const AVStream* stream : StreamsOf(*input)) {
      results += std::to_string(CheckStreamSpecifier(*input, *stream, specifier));
    }
    return results;
  };
  EXPECT_EQ(matches(""), "111");
  EXPECT_EQ(matches("a"), "011");
  EXPECT_EQ(matches("a:1"), "001");
  EXPECT_EQ(matches("0x1"), "010");
  EXPECT_EQ(matches("p:1"), "000");
  EXPECT_EQ(matches("x"), "-22-22-22");
}

TEST(Input, RefusesWhatMayNeverEnd) {
  const TempDir folder;
  WriteFile(folder / "0.ts", ReadFile(NumberedVideo({.extension = ".ts"})));
  const std::string live = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n0.ts\n";
  EXPECT_FALSE(OpenInput(WriteFile(folder / "live.m3u8", live)));
  EXPECT_TRUE(OpenInput(WriteFile(folder / "ended.m3u8", live + "#EXT-X-ENDLIST\n")));

  ASSERT_EQ(mkfifo((folder / "pipe.ts").c_str(), S_IRWXU), 0);
  EXPECT_FALSE(OpenInput("file://" + folder / "pipe.ts"));
  EXPECT_TRUE(OpenInput("file://" + folder / "0.ts"));
}

TEST(Input, AListReadsOnlyFilesOfItsOwnFolder) {
  const TempDir folder;
  const std::string outside =
      WriteFile(folder / "0.ts", ReadFile(NumberedVideo({.extension = ".ts"})));
  WriteFile(folder / "list/0.ts", ReadFile(outside));
  std::filesystem::create_directory(folder / "list/sub");
  const auto playlist = [&](const std::string& segment) {
    return WriteFile(folder / "list/a.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n" +
                                                 segment + "\n#EXT-X-ENDLIST\n");
  };
  const auto concat = [&](const std::string& file) {
    return WriteFile(folder / "list/a.ffconcat", "ffconcat version 1.0\nfile '" + file + "'\n");
  };
  EXPECT_TRUE(OpenInput(playlist("0.ts")));
  EXPECT_TRUE(OpenInput(playlist("sub/../0.ts")));
  EXPECT_TRUE(OpenInput(concat("0.ts")));
  for (const std::string& named :
       {std::string("../0.ts"), std::string("sub/../../0.ts"), outside, "file://" + outside}) {
    EXPECT_FALSE(OpenInput(playlist(named))) << named;
    EXPECT_FALSE(OpenInput(concat(named))) << named;
  }
}

TEST(Input, UnknownAndAbsurdStampsAreNoTimes) {
  AVPacket packet{.pts = 90'000, .dts = AV_NOPTS_VALUE};
  EXPECT_EQ(PacketTime(packet, {1, 90'000}), 1'000'000);
  EXPECT_FALSE(ToMicroseconds(AV_NOPTS_VALUE, {1, 1000}));
  EXPECT_FALSE(ToMicroseconds(INT64_MAX / 2, {1, 1000}));
}

}  // namespace
}  // namespace tavrel::test
