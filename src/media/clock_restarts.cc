#include "media/clock_restarts.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>

#include "media/input.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/path.h"

namespace tavrel {
namespace {

// No stream of a recording pauses this long while the others go on; the clock has jumped.
constexpr int64_t kForwardJumpUs = 10 * kSecond;
constexpr int64_t kUnknownByte = std::numeric_limits<int64_t>::max();

// Where one stream has come to on the continuous clock.
struct StreamClock {
  size_t part = 0;
  std::optional<int64_t> next_us;  ///< Where its next packet is expected.
};

// Takes the packets of the played streams in the order of the file.
class ClockFollower {
 public:
  explicit ClockFollower(ClockRestarts& restarts) : restarts_(restarts) {
    restarts_.parts.push_back({});
  }

  void Add(const AVStream& stream, const AVPacket& packet) {
    const auto stamp = PacketTime(packet, stream.time_base);
    if (!stamp) return;
    const auto [clock, known] = clocks_.try_emplace(stream.index);
    StreamClock& followed = clock->second;
    // A stream that begins late begins in the part that the file has come to.
    if (!known) followed.part = restarts_.parts.size() - 1;
    int64_t offset_us = restarts_.parts[followed.part].offset_us;
    if (followed.next_us && IsJump(*stamp + offset_us, *followed.next_us)) {
      offset_us = EnterNextPart(followed.part, *followed.next_us - *stamp, packet.pos);
    }
    const int64_t time_us = *stamp + offset_us;
    const int64_t length_us = ToMicroseconds(packet.duration, stream.time_base).value_or(0);
    followed.next_us = time_us + length_us;
    latest_us_ = std::max(latest_us_, time_us);
    if ((packet.flags & AV_PKT_FLAG_KEY) && packet.pos >= 0) {
      restarts_.entry_points[stream.index].push_back({time_us, packet.pos});
    }
    const int64_t shown_us = ToMicroseconds(packet.pts, stream.time_base).value_or(*stamp);
    int64_t& stream_end_us = restarts_.stream_ends_us[stream.index];
    stream_end_us = std::max(stream_end_us, shown_us + offset_us + length_us);
    restarts_.end_us = std::max(restarts_.end_us, stream_end_us);
  }

 private:
  // Back against the stream itself; forward against all, as one stream may pause a while.
  bool IsJump(int64_t time_us, int64_t expected_us) const {
    return time_us < expected_us - kClockRestartUs || time_us > latest_us_ + kForwardJumpUs;
  }

  // The first stream to get to a part sets its offset, so that the streams of each recording keep
  // their offsets against each other. Returns that offset.
  int64_t EnterNextPart(size_t& index, int64_t offset_us, int64_t byte) {
    if (++index == restarts_.parts.size()) restarts_.parts.push_back({kUnknownByte, offset_us});
    ClockRestarts::Part& part = restarts_.parts[index];
    if (byte >= 0) part.first_byte = std::min(part.first_byte, byte);
    return part.offset_us;
  }

  ClockRestarts& restarts_;
  std::map<int, StreamClock> clocks_;
  int64_t latest_us_ = std::numeric_limits<int64_t>::min();
};

std::shared_ptr<const ClockRestarts> ReadClockRestarts(const std::string& path) {
  const InputPtr input =
      OpenInput(path, {.log_name = "FindClockRestarts", .follows_clock_restarts = false});
  if (!input) return nullptr;
  // The clock is followed on the streams that are played.
  const AVStream* video = GetFirstStreamOfType(*input, AVMEDIA_TYPE_VIDEO);
  const AVStream* audio = GetFirstStreamOfType(*input, AVMEDIA_TYPE_AUDIO);
  KeepOnlyStreams(*input, {video, audio});
  auto restarts = std::make_shared<ClockRestarts>();
  ClockFollower follower(*restarts);
  while (const PacketPtr packet = NextPacket(*input)) {
    const AVStream& stream = *input->streams[packet->stream_index];
    if (&stream == video || &stream == audio) follower.Add(stream, *packet);
  }
  if (restarts->parts.size() == 1) return nullptr;
  LogDebug("FindClockRestarts %s parts:%zu end:%ld\n", path.c_str(), restarts->parts.size(),
           restarts->end_us);
  return restarts;
}

// What was found for a file, with what the file was like then.
struct KnownClock {
  std::uintmax_t size = 0;
  std::filesystem::file_time_type written;
  std::shared_ptr<const ClockRestarts> restarts;
};

std::mutex g_mutexClockRestarts;  ///< Guards the next. No lock is taken under it.
std::map<std::string, KnownClock> g_knownClocks;

}  // namespace

std::shared_ptr<const ClockRestarts> FindClockRestarts(const std::string& path,
                                                       const AVFormatContext& input) {
  if (!(input.iformat->flags & AVFMT_TS_DISCONT) || !IsRegularFile(path)) return nullptr;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  const auto written = std::filesystem::last_write_time(path, error);
  if (error) return ReadClockRestarts(path);
  {
    const std::lock_guard lock(g_mutexClockRestarts);
    const auto known = g_knownClocks.find(path);
    if (known != g_knownClocks.end() && known->second.size == size &&
        known->second.written == written) {
      return known->second.restarts;
    }
  }
  auto restarts = ReadClockRestarts(path);
  const std::lock_guard lock(g_mutexClockRestarts);
  g_knownClocks[path] = {size, written, restarts};
  return restarts;
}

void FollowOn(const ClockRestarts& restarts, const AVStream& stream, AVPacket& packet,
              size_t& part) {
  // A file has few parts, and one whose start is unknown is never chosen by its byte.
  if (packet.pos >= 0) {
    part = 0;
    for (size_t index = 1; index < restarts.parts.size(); ++index) {
      if (restarts.parts[index].first_byte <= packet.pos) part = index;
    }
  }
  const int64_t offset =
      av_rescale_q(restarts.parts[part].offset_us, kMicrosecondTimeBase, stream.time_base);
  if (packet.pts != AV_NOPTS_VALUE) packet.pts += offset;
  if (packet.dts != AV_NOPTS_VALUE) packet.dts += offset;
}

bool SeekByContinuousTime(const ClockRestarts& restarts, AVFormatContext& input, const AVStream& by,
                          int64_t time_us) {
  int64_t byte = 0;
  if (const auto entries = restarts.entry_points.find(by.index);
      entries != restarts.entry_points.end()) {
    const auto after =
        std::ranges::upper_bound(entries->second, time_us, {}, &ClockRestarts::EntryPoint::time_us);
    if (after != entries->second.begin()) byte = std::prev(after)->byte;
  }
  return av_seek_frame(&input, -1, byte, AVSEEK_FLAG_BYTE) >= 0;
}

}  // namespace tavrel
