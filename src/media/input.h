#pragma once

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "media/clock_restarts.h"
#include "platform/ffmpeg.h"

namespace tavrel {

/// Serialises the opening of files and codecs. The functions that open take it themselves, and
/// take no other lock under it but the log's.
extern std::mutex g_mutexFFmpeg;

inline constexpr int64_t kFullProbeSize = 5'000'000;

struct InputOptions {
  /// Tried first, where the file's header already lists and times its streams. When it leaves
  /// stream parameters unknown, the file is opened once more with kFullProbeSize.
  int64_t probe_size = kFullProbeSize;
  const char* log_name = "OpenInput";  ///< Begins the lines that the open logs.
  /// False allows an open whose video can be neither read nor decoded, and has only the parameters
  /// that the header states. That saves decoding a key frame, which is most of an open's time.
  bool reads_video = true;
  /// Whether a transport or program stream is read further for its clock: through, for where it
  /// starts again, so that the file's duration is that of the continuous clock; and at its end, for
  /// where its last frames, which carry no stamps, end.
  bool follows_clock_restarts = true;
};

/// The one way to open a regular file or a URL for reading, with its stream information. Null on
/// failure, and for what may never end: a pipe, a device, a live stream or a live playlist. A list
/// that names what it may not read (see lists.h) is refused, which leaves a last error of kind
/// BadArgument.
InputPtr OpenInput(const std::string& path, const InputOptions& options = {});

/// Tells, for the calls of this thread while it lives, whether an open refused a list for what it
/// names, even where the list opened without that file, and a failure that follows has that cause.
class RefusalWatch {
 public:
  RefusalWatch();
  bool Seen() const;

 private:
  int64_t refusals_;
};

/// What a stream's first access unit says of how it was made, which a decoder that begins at a
/// later key frame would otherwise not know.
struct StreamOrigin {
  /// The x264 build that wrote an H.264 stream. FFmpeg decodes the 4:4:4 streams of builds before
  /// 151 differently, and learns the build only from the version message at the stream's start.
  std::optional<int> x264_build;
};

/// The one way to open a stream's decoder. VP8 and VP9 go to libvpx, which keeps their alpha. An
/// open that fails with several threads is tried again with one. Null on failure.
CodecPtr OpenDecoder(const AVStream& stream, int threads = 1, const StreamOrigin& origin = {});

inline std::span<AVStream* const> StreamsOf(const AVFormatContext& context) {
  return {context.streams, context.nb_streams};
}

/// Null when there is none. A sound file's cover picture is no video stream.
AVStream* GetFirstStreamOfType(const AVFormatContext& input, AVMediaType type);

/// Whether the probe found the stream's codec, and its size or its channels and rate.
bool HasParameters(const AVStream& stream);

/// An open file, with its first stream of each kind if that has its parameters.
struct MediaStreams {
  InputPtr input;
  AVStream* video = nullptr;
  AVStream* audio = nullptr;
  /// Where the file's clock starts again, if it does.
  std::shared_ptr<const ClockRestarts> restarts;
  size_t part = 0;  ///< Of `restarts`, that of the packet last read.
};

std::optional<MediaStreams> OpenStreams(const std::string& path, const InputOptions& options);

/// Has the demuxer pass over the data of all other streams without reading or parsing it.
void KeepOnlyStreams(AVFormatContext& input, std::initializer_list<const AVStream*> kept);

/// The next packet of any stream. Null at the end, and where the rest cannot be read.
PacketPtr NextPacket(AVFormatContext& input);

/// As above, with its stamps on the file's continuous clock.
PacketPtr NextPacket(MediaStreams& media);

/// Has the demuxer go to an entry point at or before the time, in microseconds on the continuous
/// clock of the container.
bool SeekBackTo(MediaStreams& media, int64_t time_us);

/// The video's average frame rate, else its base rate.
std::optional<AVRational> FrameRateOf(const AVStream& video);

/// How long a frame lasts at that rate; 40 ms when there is none.
int64_t FrameInterval(std::optional<AVRational> rate);

/// 1 when the stream matches, 0 when not, AVERROR(EINVAL) for a malformed specifier.
int CheckStreamSpecifier(const AVFormatContext& context, const AVStream& stream,
                         const std::string& specifier);

/// The display matrix as clockwise degrees: 0, 90, 180 or 270.
int StreamRotation(const AVStream& stream);

/// Where the file's clock begins, in microseconds; 0 when unknown.
int64_t InputStartTime(const AVFormatContext& input);

/// A time stamp in microseconds; nothing for FFmpeg's unknown time.
std::optional<int64_t> ToMicroseconds(int64_t stamp, AVRational time_base);

/// The packet's dts, else its pts, in microseconds.
std::optional<int64_t> PacketTime(const AVPacket& packet, AVRational time_base);

}  // namespace tavrel
