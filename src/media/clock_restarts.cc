#include "media/clock_restarts.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <mutex>

#include "media/input.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/path.h"

namespace tavrel {
namespace {

// No recording pauses this long between two packets of a stream; the clock has jumped.
constexpr int64_t kForwardJumpUs = 10 * kSecond;
constexpr int64_t kUnknownByte = std::numeric_limits<int64_t>::max();

bool IsJump(int64_t late_us) { return late_us < -kClockRestartUs || late_us > kForwardJumpUs; }

// Where one stream has come to on the continuous clock.
struct StreamClock {
  size_t part = 0;
  std::optional<int64_t> next_us;  ///< Where its next packet is expected.
};

// A stream that jumps goes into the next part. The first stream to get there sets the part's
// offset, so that the streams of each recording keep their offsets against each other.
void Follow(ClockRestarts& restarts, StreamClock& clock, const AVStream& stream,
            const AVPacket& packet) {
  const auto stamp = PacketTime(packet, stream.time_base);
  if (!stamp) return;
  int64_t offset_us = restarts.parts[clock.part].offset_us;
  if (clock.next_us && IsJump(*stamp + offset_us - *clock.next_us)) {
    if (++clock.part == restarts.parts.size()) {
      restarts.parts.push_back({kUnknownByte, *clock.next_us - *stamp});
    }
    ClockRestarts::Part& part = restarts.parts[clock.part];
    if (packet.pos >= 0) part.first_byte = std::min(part.first_byte, packet.pos);
    offset_us = part.offset_us;
  }
  const int64_t time_us = *stamp + offset_us;
  const int64_t length_us = ToMicroseconds(packet.duration, stream.time_base).value_or(0);
  clock.next_us = time_us + length_us;
  if ((packet.flags & AV_PKT_FLAG_KEY) && packet.pos >= 0) {
    restarts.entry_points[stream.index].push_back({time_us, packet.pos});
  }
  const int64_t shown_us = ToMicroseconds(packet.pts, stream.time_base).value_or(*stamp);
  int64_t& stream_end_us = restarts.stream_ends_us[stream.index];
  stream_end_us = std::max(stream_end_us, shown_us + offset_us + length_us);
  restarts.end_us = std::max(restarts.end_us, stream_end_us);
}

std::shared_ptr<const ClockRestarts> ReadClockRestarts(const std::string& path) {
  const InputPtr input =
      OpenInput(path, {.log_name = "FindClockRestarts", .follows_clock_restarts = false});
  if (!input) return nullptr;
  // The clock is followed on the streams that are played.
  const AVStream* video = GetFirstStreamOfType(*input, AVMEDIA_TYPE_VIDEO);
  const AVStream* audio = GetFirstStreamOfType(*input, AVMEDIA_TYPE_AUDIO);
  KeepOnlyStreams(*input, {video, audio});
  auto restarts = std::make_shared<ClockRestarts>();
  restarts->parts.push_back({});
  std::map<int, StreamClock> clocks;
  while (const PacketPtr packet = NextPacket(*input)) {
    const AVStream& stream = *input->streams[packet->stream_index];
    if (&stream == video || &stream == audio) {
      Follow(*restarts, clocks[stream.index], stream, *packet);
    }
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
  if (packet.pos >= 0) {
    const auto after =
        std::ranges::upper_bound(restarts.parts, packet.pos, {}, &ClockRestarts::Part::first_byte);
    part = static_cast<size_t>(std::max<std::ptrdiff_t>(after - restarts.parts.begin() - 1, 0));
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
