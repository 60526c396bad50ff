#include "media/stream_ends.h"

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "media/input.h"
#include "platform/log.h"
#include "platform/path.h"

namespace tavrel {
namespace {

// Far more than lies between two stamps of a stream: a decoder is to be given one at least every
// 0.7 s.
constexpr int64_t kTailBytes = 1 << 20;

bool StampsOnlySomeFrames(const AVInputFormat& format) {
  return std::string_view(format.name) == "mpegts" || std::string_view(format.name) == "mpeg";
}

// Where a played stream ends, on the continuous clock.
struct StreamEnd {
  int id = 0;  ///< The stream's own number in the file, which is the same in every open.
  AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
  int64_t end_us = 0;
};

// A stream's last packets, in decoding order.
class TailClock {
 public:
  explicit TailClock(const AVStream& stream)
      : stream_(stream),
        interval_us_(stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO
                         ? FrameInterval(FrameRateOf(stream))
                         : 0) {}

  void Add(const AVPacket& packet) {
    const int64_t stated_us = ToMicroseconds(packet.duration, stream_.time_base).value_or(0);
    const int64_t length_us = stated_us > 0 ? stated_us : interval_us_;
    if (const auto stamped_us = PacketTime(packet, stream_.time_base)) {
      decode_us_ = *stamped_us;
    } else if (decode_us_) {
      *decode_us_ += length_us_;
    } else {
      return;  // Before the first stamp, no frame's time is known.
    }
    length_us_ = length_us;
    if (const auto shown_us = ToMicroseconds(packet.pts, stream_.time_base)) {
      shown_end_us_ = std::max(shown_end_us_, *shown_us + length_us);
    } else {
      unstamped_ = true;
    }
  }

  // Frames are shown as long after they are decoded as the codec holds them back for reordering,
  // and the last one shown is decoded last of all: the times at which they are shown are those at
  // which they are decoded, moved on by that delay.
  std::optional<int64_t> End() const {
    if (!decode_us_) return std::nullopt;
    if (!unstamped_) return shown_end_us_;
    const int64_t delay_us = int64_t{stream_.codecpar->video_delay} * interval_us_;
    return std::max(shown_end_us_, *decode_us_ + delay_us + length_us_);
  }

 private:
  const AVStream& stream_;
  int64_t interval_us_ = 0;
  std::optional<int64_t> decode_us_;  ///< Of the last packet.
  int64_t length_us_ = 0;             ///< Of the last packet.
  int64_t shown_end_us_ = std::numeric_limits<int64_t>::min();
  bool unstamped_ = false;  ///< Whether a packet came without the time at which it is shown.
};

std::vector<StreamEnd> ReadStreamEnds(const std::string& path,
                                      const std::shared_ptr<const ClockRestarts>& restarts) {
  InputPtr input =
      OpenInput(path, {.log_name = "StateStreamEnds", .follows_clock_restarts = false});
  if (!input || !input->pb) return {};
  AVStream* video = GetFirstStreamOfType(*input, AVMEDIA_TYPE_VIDEO);
  AVStream* audio = GetFirstStreamOfType(*input, AVMEDIA_TYPE_AUDIO);
  KeepOnlyStreams(*input, {video, audio});
  const int64_t from_byte = std::max<int64_t>(avio_size(input->pb) - kTailBytes, 0);
  if (av_seek_frame(input.get(), -1, from_byte, AVSEEK_FLAG_BYTE) < 0) return {};
  const size_t part = restarts ? PartAt(*restarts, from_byte, 0) : 0;
  MediaStreams media{std::move(input), video, audio, restarts, part};

  std::map<const AVStream*, TailClock> clocks;
  for (const AVStream* stream : {video, audio}) {
    if (stream) clocks.try_emplace(stream, *stream);
  }
  while (const PacketPtr packet = NextPacket(media)) {
    const auto clock = clocks.find(media.input->streams[packet->stream_index]);
    if (clock != clocks.end()) clock->second.Add(*packet);
  }
  std::vector<StreamEnd> ends;
  for (const auto& [stream, clock] : clocks) {
    if (const auto end_us = clock.End()) {
      ends.push_back({stream->id, stream->codecpar->codec_type, *end_us});
    }
  }
  return ends;
}

struct KnownEnds {
  FileStamp stamp;
  std::vector<StreamEnd> ends;
};

std::mutex g_mutexStreamEnds;  ///< Guards the next. No lock is taken under it.
std::map<std::string, KnownEnds> g_knownEnds;

std::vector<StreamEnd> FindStreamEnds(const std::string& path,
                                      const std::shared_ptr<const ClockRestarts>& restarts) {
  const std::optional<FileStamp> stamp = StampOf(path);
  if (!stamp) return {};
  {
    const std::lock_guard lock(g_mutexStreamEnds);
    const auto known = g_knownEnds.find(path);
    if (known != g_knownEnds.end() && known->second.stamp == *stamp) return known->second.ends;
  }
  std::vector<StreamEnd> ends = ReadStreamEnds(path, restarts);
  const std::lock_guard lock(g_mutexStreamEnds);
  g_knownEnds[path] = {*stamp, ends};
  return ends;
}

AVStream* FindStream(const AVFormatContext& input, const StreamEnd& end) {
  const auto found = std::ranges::find_if(StreamsOf(input), [&](const AVStream* stream) {
    return stream->id == end.id && stream->codecpar->codec_type == end.type;
  });
  return found != StreamsOf(input).end() ? *found : nullptr;
}

}  // namespace

void StateStreamEnds(const std::string& path, AVFormatContext& input,
                     const std::shared_ptr<const ClockRestarts>& restarts) {
  if (!StampsOnlySomeFrames(*input.iformat) || !IsRegularFile(path)) return;
  for (const StreamEnd& end : FindStreamEnds(path, restarts)) {
    AVStream* stream = FindStream(input, end);
    if (!stream) continue;
    const int64_t start_us =
        ToMicroseconds(stream->start_time, stream->time_base).value_or(InputStartTime(input));
    const int64_t stated_us = ToMicroseconds(stream->duration, stream->time_base).value_or(0);
    if (end.end_us <= start_us + stated_us) continue;
    LogDebug("StateStreamEnds stream:%d end:%ld stated:%ld\n", end.id, end.end_us,
             start_us + stated_us);
    stream->duration = av_rescale_q(end.end_us - start_us, kMicrosecondTimeBase, stream->time_base);
    input.duration = std::max(input.duration, end.end_us - InputStartTime(input));
  }
}

}  // namespace tavrel
