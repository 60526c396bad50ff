#include "media/clock_restarts.h"

#include <algorithm>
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

// A file is sampled at this many evenly spaced bytes before it is read through. One smaller than
// kSampledFromBytes is read through at once, which takes no longer.
constexpr int kSamples = 48;
constexpr int64_t kSampledFromBytes = 8 << 20;
// How far a sample reads on for a stamped packet before it gives up, and how much of the file's end
// is read whole, so that the last packets are among the samples.
constexpr int64_t kSampleReachBytes = 4 << 20;
constexpr int64_t kSampledEndBytes = 1 << 20;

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

// A packet of the sampled stream, at its own stamp.
struct Sample {
  int64_t byte = 0;
  int64_t time_us = 0;
};

// Reads from `byte` on, to the end when `all`, else to the first stamped packet of `stream`.
void TakeSamples(AVFormatContext& input, const AVStream& stream, int64_t byte, bool all,
                 std::vector<Sample>& samples) {
  if (av_seek_frame(&input, -1, byte, AVSEEK_FLAG_BYTE) < 0) return;
  while (const PacketPtr packet = NextPacket(input)) {
    const int64_t read = avio_tell(input.pb);
    if (!all && read > byte + kSampleReachBytes) return;
    if (packet->stream_index != stream.index) continue;
    const auto stamp = PacketTime(*packet, stream.time_base);
    if (!stamp) continue;
    samples.push_back({packet->pos >= 0 ? packet->pos : read, *stamp});
    if (!all) return;
  }
}

// Microseconds a byte, the median of the spans between samples, so that a jump in one span does
// not set the rate by which it is judged.
double MedianRate(const std::vector<Sample>& samples) {
  std::vector<double> rates;
  for (size_t index = 1; index < samples.size(); ++index) {
    const int64_t bytes = samples[index].byte - samples[index - 1].byte;
    if (bytes > 0) {
      rates.push_back(static_cast<double>(samples[index].time_us - samples[index - 1].time_us) /
                      static_cast<double>(bytes));
    }
  }
  if (rates.empty()) return 0;
  std::ranges::nth_element(rates, rates.begin() + static_cast<std::ptrdiff_t>(rates.size() / 2));
  return rates[rates.size() / 2];
}

// Whether the file's clock may start again, judged from its first stamped packet at evenly spaced
// bytes and from all packets of its last megabyte, by the rules of ClockFollower: a stamp more than
// kClockRestartUs before the one sampled before it, or more than kForwardJumpUs after where the
// bytes between them would bring it at the file's median rate. A file that cannot be sampled may.
//
// Between two samples this sees only the sum of the jumps: the step is D + J, where D is the time
// that the bytes between them play for, J the jumps, and E the time that those bytes would play for
// at the median rate. So it misses
// - a restart that takes the clock back by more than kClockRestartUs but by no more than D plus
//   kClockRestartUs. In practice: a first recording shorter than about one spacing (the file's
//   length over kSamples) followed by one whose clock starts where the first's did;
// - a jump forward of more than kForwardJumpUs but no more than kForwardJumpUs plus E - D, which
//   is possible only in a span that holds more bytes a second than the file does;
// - jumps back and forward between the same two samples that nearly cancel out.
bool MayRestart(const std::string& path) {
  const InputPtr input =
      OpenInput(path, {.log_name = "FindClockRestarts", .follows_clock_restarts = false});
  if (!input || !input->pb) return true;
  const int64_t size = avio_size(input->pb);
  if (size < kSampledFromBytes) return true;
  const AVStream* stream = GetFirstStreamOfType(*input, AVMEDIA_TYPE_VIDEO);
  if (!stream) stream = GetFirstStreamOfType(*input, AVMEDIA_TYPE_AUDIO);
  if (!stream) return true;
  KeepOnlyStreams(*input, {stream});
  std::vector<Sample> samples;
  const int64_t sampled_bytes = size - kSampledEndBytes;
  for (int index = 0; index < kSamples; ++index) {
    const size_t before = samples.size();
    TakeSamples(*input, *stream, sampled_bytes * index / kSamples, false, samples);
    if (samples.size() == before) return true;
  }
  // The packets of the end are too close to each other to give the rate.
  const double rate = MedianRate(samples);
  const size_t before = samples.size();
  TakeSamples(*input, *stream, sampled_bytes, true, samples);
  if (samples.size() == before) return true;
  std::ranges::stable_sort(samples, {}, &Sample::byte);
  for (size_t index = 1; index < samples.size(); ++index) {
    const Sample& earlier = samples[index - 1];
    const Sample& later = samples[index];
    const auto expected_us =
        static_cast<int64_t>(rate * static_cast<double>(later.byte - earlier.byte));
    const int64_t step_us = later.time_us - earlier.time_us;
    if (step_us < -kClockRestartUs || step_us > expected_us + kForwardJumpUs) return true;
  }
  return false;
}

std::shared_ptr<const ClockRestarts> ReadClockRestarts(const std::string& path) {
  if (!MayRestart(path)) return nullptr;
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
  FileStamp stamp;
  std::shared_ptr<const ClockRestarts> restarts;
};

std::mutex g_mutexClockRestarts;  ///< Guards the next. No lock is taken under it.
std::map<std::string, KnownClock> g_knownClocks;

}  // namespace

std::shared_ptr<const ClockRestarts> FindClockRestarts(const std::string& path,
                                                       const AVFormatContext& input) {
  if (!(input.iformat->flags & AVFMT_TS_DISCONT) || !IsRegularFile(path)) return nullptr;
  const std::optional<FileStamp> stamp = StampOf(path);
  if (!stamp) return ReadClockRestarts(path);
  {
    const std::lock_guard lock(g_mutexClockRestarts);
    const auto known = g_knownClocks.find(path);
    if (known != g_knownClocks.end() && known->second.stamp == *stamp) {
      return known->second.restarts;
    }
  }
  auto restarts = ReadClockRestarts(path);
  const std::lock_guard lock(g_mutexClockRestarts);
  g_knownClocks[path] = {*stamp, restarts};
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
