/*
 * Opens media files made for the purpose and checks what opening finds, remembers and refuses. The
 * first cases compare a short or repeated probe with a full one, using copies under other names
 * because a file probed before is known again. Later ones write playlists, manifests and concat
 * lists that point inside their folder, outside it or to a small loopback server, and expect an
 * input or none. The server answers from its own thread for as long as its object lives.
 */
#include "media/input.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "platform/path.h"
#include "support/files.h"
#include "support/video.h"

namespace tavrel::test {
namespace {

// Returns the target, so that a copy can be opened in the same expression. Overwriting is needed
// where a file is replaced under its old name.
std::string CopyTo(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  return to;
}

TEST(Input, AShortProbeFindsWhatAFullOneDoes) {
  for (const char* extension : {".mp4", ".mkv", ".ts", ".flv"}) {
    SCOPED_TRACE(extension);
    // The sound begins long after the short probe's bytes.
    const std::string path = FfmpegFixture(
        extension,
        "-f lavfi -i testsrc2=s=192x108:d=2 -itsoffset 1 -f lavfi -i sine=d=1 -c:v libx264 "
        "-preset ultrafast -c:a aac");
    // Each open probes a file of its own: a file that has been probed once is known again.
    const TempDir folder;
    const InputPtr full = OpenInput(path);
    const InputPtr quick =
        OpenInput(CopyTo(path, folder / ("copy" + std::string(extension))), {.probe_size = 2048});
    ASSERT_TRUE(full && quick);
    EXPECT_EQ(quick->duration, full->duration);
    EXPECT_EQ(InputStartTime(*quick), InputStartTime(*full));
    for (const AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
      const AVStream* stream = GetFirstStreamOfType(*quick, type);
      ASSERT_TRUE(stream);
      EXPECT_TRUE(HasParameters(*stream));
      // FFmpeg leaves the format at -1 while the pixel or sample format is unknown.
      EXPECT_GE(stream->codecpar->format, 0);
      EXPECT_TRUE(OpenDecoder(*stream, 2));
    }
  }
}

// A file whose header times its streams is probed once: a later open takes what that probe found,
// which is what a probe of the same file finds; a file written again is probed again.
TEST(Input, ALaterOpenOfAFileKnowsWhatItsProbeFound) {
  const struct {
    const char* extension;
    const char* coding;
  } cases[] = {{".mp4", "-c:v libx264 -c:a aac"}, {".mov", "-c:v libx264 -c:a aac"},
               {".mkv", "-c:v libx264 -c:a aac"}, {".webm", "-c:v libvpx -c:a libvorbis"},
               {".avi", "-c:v mpeg4 -c:a mp3"},   {".flv", "-c:v flv -c:a mp3"},
               {".asf", "-c:v wmv2 -c:a wmav2"},  {".ogg", "-c:v libtheora -c:a libvorbis"},
               {".ts", "-c:v libx264 -c:a aac"},  {".mpg", "-c:v mpeg2video -c:a mp2"}};
  for (const auto& [extension, coding] : cases) {
    SCOPED_TRACE(extension);
    const std::string made = FfmpegFixture(
        extension,
        std::string("-f lavfi -i testsrc2=s=192x108:r=25:d=1 -f lavfi -i sine=d=1 ") + coding);
    const TempDir folder;
    const std::string path = CopyTo(made, folder / ("known" + std::string(extension)));
    // The first open gathers what the second may reuse, and its input is let go at once. The copy
    // named `fresh` is a file not seen before, so it has to be probed.
    ASSERT_TRUE(OpenInput(path));
    const InputPtr again = OpenInput(path);
    const InputPtr probed = OpenInput(CopyTo(made, folder / ("fresh" + std::string(extension))));
    ASSERT_TRUE(again && probed);
    EXPECT_EQ(again->duration, probed->duration);
    EXPECT_EQ(again->start_time, probed->start_time);
    ASSERT_EQ(again->nb_streams, probed->nb_streams);
    for (unsigned index = 0; index < again->nb_streams; ++index) {
      const AVStream& known = *again->streams[index];
      const AVStream& found = *probed->streams[index];
      const AVCodecParameters& a = *known.codecpar;
      const AVCodecParameters& b = *found.codecpar;
      // FFmpeg's C structs have no comparison of their own, so the fields are tied together and
      // compared; of the extradata this takes the size alone.
      EXPECT_EQ(
          std::tie(a.codec_id, a.format, a.width, a.height, a.sample_rate, a.ch_layout.nb_channels,
                   a.extradata_size, a.sample_aspect_ratio.num, a.color_space, a.video_delay),
          std::tie(b.codec_id, b.format, b.width, b.height, b.sample_rate, b.ch_layout.nb_channels,
                   b.extradata_size, b.sample_aspect_ratio.num, b.color_space, b.video_delay))
          << index;
      EXPECT_EQ(std::tie(known.avg_frame_rate.num, known.avg_frame_rate.den, known.r_frame_rate.num,
                         known.r_frame_rate.den),
                std::tie(found.avg_frame_rate.num, found.avg_frame_rate.den, found.r_frame_rate.num,
                         found.r_frame_rate.den))
          << index;
      EXPECT_EQ(known.start_time, found.start_time) << index;
      EXPECT_TRUE(OpenDecoder(known, 2)) << index;
    }

    // The same name, another picture.
    CopyTo(FfmpegFixture(
               extension,
               std::string("-f lavfi -i testsrc2=s=96x64:r=25:d=1 -f lavfi -i sine=d=1 ") + coding),
           path);
    // The path is unchanged but its content is now 96x64, so a width of 192 would come from the
    // earlier file.
    const InputPtr changed = OpenInput(path);
    ASSERT_TRUE(changed);
    const AVStream* video = GetFirstStreamOfType(*changed, AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->codecpar->width, 96);
  }
}

TEST(Input, SpecifiersPickStreams) {
  // Stream 0 is the picture; the same sound is mapped twice, as streams 1 and 2.
  const InputPtr input = OpenInput(FfmpegFixture(
      ".mkv", "-f lavfi -i color=s=16x16:d=0.1 -f lavfi -i sine=d=0.1 -map 0 -map 1 -map 1"));
  ASSERT_TRUE(input);
  const auto matches = [&](const char* specifier) {
    std::string results;
    for (const AVStream* stream : StreamsOf(*input)) {
      // Adds each stream's answer in turn, 1 for a match, 0 for none or a negative error, so "011"
      // means the two sound streams.
      results += std::to_string(CheckStreamSpecifier(*input, *stream, specifier));
    }
    return results;
  };
  EXPECT_EQ(matches(""), "111");
  EXPECT_EQ(matches("a"), "011");
  EXPECT_EQ(matches("a:1"), "001");
  EXPECT_EQ(matches("0x1"), "010");
  EXPECT_EQ(matches("p:1"), "000");
  // -22 is minus EINVAL on Linux, once for each of the three streams.
  EXPECT_EQ(matches("x"), "-22-22-22");
}

TEST(Input, RefusesWhatMayNeverEnd) {
  const TempDir folder;
  WriteFile(folder / "0.ts", ReadFile(NumberedVideo({.extension = ".ts"})));
  // Without an end mark a playlist is live and may go on growing. The same text with the mark
  // added is accepted below, so the mark alone decides.
  const std::string live = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n0.ts\n";
  EXPECT_FALSE(OpenInput(WriteFile(folder / "live.m3u8", live)));
  EXPECT_TRUE(OpenInput(WriteFile(folder / "ended.m3u8", live + "#EXT-X-ENDLIST\n")));

  ASSERT_EQ(mkfifo((folder / "pipe.ts").c_str(), S_IRWXU), 0);
  EXPECT_FALSE(OpenInput("file://" + folder / "pipe.ts"));
  EXPECT_TRUE(OpenInput("file://" + folder / "0.ts"));
}

// Each kind of file that FFmpeg opens further files for, written to name `file`.
struct ListKind {
  const char* name;
  // A plain function pointer, so the lambdas given for it can capture nothing. It takes a path
  // without extension and returns that of the list it wrote.
  std::string (*write)(const std::string& path, const std::string& file);
  bool reads_own_folder;
  bool reads_servers = true;
};

std::string Playlist(const std::string& path, const std::string& file) {
  // The end mark keeps the list from being refused as live, so a refusal has to come from the file
  // it names.
  return WriteFile(path + ".m3u8",
                   "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n" + file + "\n#EXT-X-ENDLIST\n");
}

// A master playlist whose one variant, in a folder below, names the file.
std::string Variants(const std::string& path, const std::string& file) {
  // The variant lies one folder deeper, so a relative name needs `../` to mean the same file:
  // `0.ts` becomes `../0.ts`. URLs and absolute paths stay as they are.
  const std::string up = file.find(':') == std::string::npos && file[0] != '/' ? "../" : "";
  // Lists in the same folder share this variant and each call overwrites it, so a list must be
  // opened before the next is written.
  Playlist(FolderOf(path) + "/variant/v", up + file);
  return WriteFile(path + ".m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=100000\nvariant/v.m3u8\n");
}

std::string Manifest(const std::string& path, const std::string& file, const char* extension) {
  return WriteFile(path + extension,
                   R"(<?xml version="1.0"?>
<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" type="static" mediaPresentationDuration="PT2S"
     minBufferTime="PT1S" profiles="urn:mpeg:dash:profile:isoff-on-demand:2011">
 <Period><AdaptationSet mimeType="video/mp2t"><Representation id="0" bandwidth="100000">
  <BaseURL>)" + file + R"(</BaseURL>
 </Representation></AdaptationSet></Period>
</MPD>
)");
}

std::string Concat(const std::string& path, const std::string& file) {
  return WriteFile(path + ".ffconcat", "ffconcat version 1.0\nfile '" + file + "'\n");
}

// A concat list whose member, in its own folder, is a playlist that names the file.
std::string ConcatOfPlaylist(const std::string& path, const std::string& file) {
  Playlist(FolderOf(path) + "/inner", file);
  return Concat(path, "inner.m3u8");
}

// Answers every request on a loopback port with the same file, until it is destroyed.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::string body) : body_(std::move(body)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const auto* any = reinterpret_cast<sockaddr*>(&address);
    // The port is zero at first, so the system picks a free one on bind and getsockname reads it
    // back. Listening starts before the thread does, so an early client waits in the queue.
    if (listener_ < 0 || bind(listener_, any, size) != 0 || listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      throw std::runtime_error("no loopback port");
    }
    port_ = ntohs(address.sin_port);
    // Started last, when the socket and port are ready. The thread holds `this`, so the object
    // must stay where it is, and copying is deleted.
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackServer() {
    shutdown(listener_, SHUT_RDWR);  // Ends the wait for the next request.
    // Joining comes before closing, or the thread could call accept on a number already given to
    // another descriptor.
    thread_.join();
    close(listener_);
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::string Url(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
  }

 private:
  void Serve() const {
    // The loop ends when accept fails, as it does after the shutdown, or after 64 connections.
    constexpr int kMostRequests = 64;
    for (int served = 0; served < kMostRequests; ++served) {
      const int client = accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      std::array<char, 4096> request{};
      // The request's text is not examined, so the path asked for makes no difference to the
      // reply.
      const ssize_t ignored = read(client, request.data(), request.size());
      static_cast<void>(ignored);
      const std::string reply =
          "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) +
          "\r\nConnection: close\r\n\r\n" + body_;
      // A write may take only part of the reply, so the next one goes on from what was sent.
      for (size_t sent = 0; sent < reply.size();) {
        const ssize_t written = write(client, reply.data() + sent, reply.size() - sent);
        if (written <= 0) break;
        sent += static_cast<size_t>(written);
      }
      close(client);
    }
  }

  std::string body_;
  int listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int port_ = 0;
  std::thread thread_;
};

TEST(Input, AListReadsOnlyFilesOfItsOwnFolder) {
  // A manifest is expected to read servers but not its own folder, under either extension; a
  // concat list is the reverse, and a concat list of a playlist reads neither.
  const ListKind kinds[] = {
      {"HLS playlist", Playlist, true},
      {"HLS variant", Variants, true},
      {"concat list", Concat, true, false},
      {"DASH manifest", [](auto& path, auto& file) { return Manifest(path, file, ".mpd"); }, false},
      {"DASH manifest named .m3u8",
       [](auto& path, auto& file) { return Manifest(path, file, ".m3u8"); }, false},
      {"concat list of a playlist", ConcatOfPlaylist, false, false},
  };
  const TempDir folder;
  const std::string video = ReadFile(NumberedVideo({.extension = ".ts"}));
  // Holds the same video as the file inside the folder, so a refusal comes from where it lies and
  // not from its content.
  const std::string outside = WriteFile(folder / "secret/0.ts", video);
  WriteFile(folder / "list/0.ts", video);
  std::filesystem::create_directory(folder / "list/sub");
  // Both links have names inside the folder but lead outside it, so looking at the text of a name
  // is not enough.
  std::filesystem::create_symlink(outside, folder / "list/link.ts");
  std::filesystem::create_directory_symlink(folder / "secret", folder / "list/away");
  const LoopbackServer server(video);
  int n = 0;
  for (const ListKind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const std::string list = folder / ("list/" + std::to_string(++n));
    EXPECT_EQ(bool(OpenInput(kind.write(list, "0.ts"))), kind.reads_own_folder);
    EXPECT_EQ(bool(OpenInput(kind.write(list, server.Url("0.ts")))), kind.reads_servers);
    for (const std::string& named :
         {std::string("../secret/0.ts"), std::string("sub/../../secret/0.ts"), outside,
          "file:" + outside, "file://" + outside, std::string("link.ts"), std::string("away/0.ts"),
          std::string("data:video/mp2t;base64,R0lG")}) {
      EXPECT_FALSE(OpenInput(kind.write(list, named))) << named;
    }
  }
  // FFmpeg's concat reader can crash on a seek after it failed to open a member.
  EXPECT_FALSE(OpenInput(Concat(folder / "list/missing", "0.ts'\nfile 'missing.ts")));

  // A subtitle index reads the pictures of the file beside it that has its name, past any hook.
  std::filesystem::create_symlink(outside, folder / "list/subs.sub");
  // The index names no file: `subs.sub` belongs to it by name alone, and is a link to the video
  // outside.
  EXPECT_FALSE(OpenInput(WriteFile(folder / "list/subs.idx",
                                   "# VobSub index file, v7 (do not modify this line!)\n"
                                   "size: 720x480\nid: en, index: 0\n"
                                   "timestamp: 00:00:00:000, filepos: 000000000\n")));
}

TEST(Input, UnknownAndAbsurdStampsAreNoTimes) {
  AVPacket packet{.pts = 90'000, .dts = AV_NOPTS_VALUE};
  // 90'000 ticks of 1/90'000 s make one second.
  EXPECT_EQ(PacketTime(packet, {1, 90'000}), 1'000'000);
  EXPECT_FALSE(ToMicroseconds(AV_NOPTS_VALUE, {1, 1000}));
  // About 4.6e18 milliseconds would be 4.6e21 microseconds, beyond the 9.2e18 that a signed 64-bit
  // number holds, so there is no time to give.
  EXPECT_FALSE(ToMicroseconds(INT64_MAX / 2, {1, 1000}));
}

}  // namespace
}  // namespace tavrel::test
