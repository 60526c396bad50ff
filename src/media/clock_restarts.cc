#include "media/clock_restarts.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>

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
// How many stamped packets a sample reads, which gives the rate of the clock there, and the least
// share of the time that the rates at its ends give to a span that is taken to run on.
constexpr int kRunPackets = 4;
constexpr double kShortestSpanShare = 0.75;

// Transport and program streams are what cameras and recorders split a long take into, and what
// cat puts back together. Other formats that allow their clock to jump, as Ogg does, are not cut
// so, and their stamps are read as they are.
bool IsPutEndToEnd(const AVInputFormat& format) {
  return std::string_view(format.name) == "mpegts" || std::string_view(format.name) == "mpeg";
}

}  // namespace

ClockFollower::ClockFollower() : parts_(1), latest_us_(std::numeric_limits<int64_t>::min()) {}

void ClockFollower::Add(const PacketStamp& packet) {
  const auto [found, first] = clocks_.try_emplace(packet.stream);
  StreamClock& clock = found->second;
  // A stream that begins late begins in the part that the file has come to.
  if (first) clock.part = parts_.size() - 1;
  // The demuxer knows the place of the first of the packets that it cuts from one run of bytes;
  // the others lie there too, but a part starts only where a packet is known to.
  if (packet.byte >= 0) clock.byte = packet.byte;
  if (clock.next_us && IsJump(packet.decode_us + parts_[clock.part].offset_us, *clock.next_us)) {
    if (clock.part + 1 < parts_.size()) {
      Part& part = parts_[++clock.part];
      part.held = true;
      if (packet.byte >= 0) part.first_byte = std::min(part.first_byte, packet.byte);
    } else {
      clock.part = Open(*clock.next_us - packet.decode_us, packet.byte);
    }
  } else if (clock.byte >= 0) {
    DropPartsBefore(clock.byte, clock.part);
  }
  const int64_t offset_us = parts_[clock.part].offset_us;
  const int64_t time_us = packet.decode_us + offset_us;
  // A packet of no stated length lasts until the next, within reason.
  if (clock.next_us && clock.unsized && !clock.stretches.empty() &&
      clock.stretches.back().part == clock.part) {
    clock.played_us += std::clamp<int64_t>(time_us - *clock.next_us, 0, kClockRestartUs);
  }
  clock.unsized = packet.length_us <= 0;
  clock.played_us += std::max<int64_t>(packet.length_us, 0);
  clock.next_us = time_us + std::max<int64_t>(packet.length_us, 0);
  latest_us_ = std::max(latest_us_, time_us);
  if (packet.key && packet.byte >= 0) {
    clock.entries.push_back({clock.part, packet.decode_us, packet.byte});
  }
  const int64_t shown_us = packet.shown_us.value_or(packet.decode_us);
  const int64_t shown_end_us = shown_us + std::max<int64_t>(packet.length_us, 0);
  if (clock.stretches.empty() || clock.stretches.back().part != clock.part) {
    clock.stretches.push_back({clock.part, shown_us, shown_end_us});
  } else {
    Stretch& stretch = clock.stretches.back();
    stretch.first_us = std::min(stretch.first_us, shown_us);
    stretch.end_us = std::max(stretch.end_us, shown_end_us);
  }
}

// Back against the stream itself; forward against all, as one stream may pause a while.
bool ClockFollower::IsJump(int64_t time_us, int64_t expected_us) const {
  return time_us < expected_us - kClockRestartUs || time_us > latest_us_ + kForwardJumpUs;
}

// The first stream to get to a part sets its offset, so that the streams of each recording keep
// their offsets against each other. The part holds at once where no other stream could gainsay it.
size_t ClockFollower::Open(int64_t offset_us, int64_t byte) {
  parts_.push_back({.first_byte = byte >= 0 ? byte : kUnknownByte,
                    .offset_us = offset_us,
                    .held = clocks_.size() == 1});
  return parts_.size() - 1;
}

// A stream that runs on, on its old clock, past where another's stamps went back or ahead, shows
// that the other's stamps are out of order and that the file's clock never started again. The
// streams that went over to such a part come back, and are read as they are stamped.
void ClockFollower::DropPartsBefore(int64_t byte, size_t part) {
  size_t kept = parts_.size();
  while (kept - 1 > part && !parts_[kept - 1].held && parts_[kept - 1].first_byte < byte) --kept;
  if (kept == parts_.size()) return;
  const size_t last = kept - 1;
  latest_us_ = std::numeric_limits<int64_t>::min();
  // The dataflow checks of our tidy crash over a structured binding here.
  for (auto& followed : clocks_) {
    StreamClock& clock = followed.second;
    if (clock.part > last) {
      const int64_t moved_us = parts_[last].offset_us - parts_[clock.part].offset_us;
      if (clock.next_us) clock.next_us = *clock.next_us + moved_us;
      clock.part = last;
    }
    if (clock.next_us) latest_us_ = std::max(latest_us_, *clock.next_us);
    for (auto stretch = clock.stretches.rbegin();
         stretch != clock.stretches.rend() && stretch->part > last; ++stretch) {
      stretch->part = last;
    }
    for (auto entry = clock.entries.rbegin(); entry != clock.entries.rend() && entry->part > last;
         ++entry) {
      entry->part = last;
    }
  }
  parts_.resize(kept);
}

std::shared_ptr<const ClockRestarts> ClockFollower::Finish() {
  if (parts_.size() == 1) return nullptr;
  auto restarts = std::make_shared<ClockRestarts>();
  // Parts are found by byte: one whose start is unknown starts where the next does, so that it is
  // never chosen by its byte, and their starts never go back.
  restarts->parts.resize(parts_.size());
  int64_t first_byte = kUnknownByte;
  for (size_t index = parts_.size(); index-- > 1;) {
    if (parts_[index].first_byte != kUnknownByte) first_byte = parts_[index].first_byte;
    restarts->parts[index] = {first_byte, parts_[index].offset_us};
  }
  for (size_t index = 2; index < parts_.size(); ++index) {
    restarts->parts[index].first_byte =
        std::max(restarts->parts[index].first_byte, restarts->parts[index - 1].first_byte);
  }
  int64_t start_us = std::numeric_limits<int64_t>::max();
  int64_t played_us = 0;
  for (const auto& [index, clock] : clocks_) {
    auto& entries = restarts->entry_points[index];
    entries.reserve(clock.entries.size());
    for (const Entry& entry : clock.entries) {
      entries.push_back({entry.decode_us + parts_[entry.part].offset_us, entry.byte});
    }
    int64_t& end_us = restarts->stream_ends_us[index];
    end_us = std::numeric_limits<int64_t>::min();
    for (const Stretch& stretch : clock.stretches) {
      start_us = std::min(start_us, stretch.first_us + parts_[stretch.part].offset_us);
      end_us = std::max(end_us, stretch.end_us + parts_[stretch.part].offset_us);
    }
    restarts->end_us = std::max(restarts->end_us, end_us);
    played_us = std::max(played_us, clock.played_us);
  }
  // The offsets only close the gaps that the restarts left: a file that they would make play longer
  // than its packets last was never cut that way.
  if (restarts->end_us - start_us > played_us + kClockRestartUs) {
    LogWarning("FindClockRestarts: %zu parts would play %ld us of packets that last %ld us\n",
               parts_.size(), restarts->end_us - start_us, played_us);
    return nullptr;
  }
  return restarts;
}

namespace {

// What the packets of the sampled stream read from one place show.
struct Run {
  int64_t byte = 0;     ///< Of the first stamped packet.
  int64_t time_us = 0;  ///< Its stamp.
  double rate = 0;      ///< Microseconds of the stream's clock a byte of the file; 0 when unknown.
  bool jumps = false;   ///< Whether the stamps jumped as they do where the clock starts again.
};

// Reads the packets of `stream` from `byte` on, to `end_byte`, or until `packets` stamped ones have
// come; none when no stamped packet comes within reach.
std::optional<Run> ReadRun(AVFormatContext& input, const AVStream& stream, int64_t byte,
                           int64_t end_byte, int packets) {
  if (av_seek_frame(&input, -1, byte, AVSEEK_FLAG_BYTE) < 0) return std::nullopt;
  std::optional<Run> run;
  ClockFollower follower;
  int64_t last_byte = 0;
  int64_t last_us = 0;
  int count = 0;
  while (const PacketPtr packet = NextPacket(input)) {
    if (!run && avio_tell(input.pb) > byte + kSampleReachBytes) break;
    const auto decode_us = PacketTime(*packet, stream.time_base);
    if (packet->stream_index != stream.index || !decode_us) continue;
    if (packet->pos >= end_byte) break;
    follower.Add({.stream = stream.index,
                  .byte = packet->pos,
                  .decode_us = *decode_us,
                  .length_us = ToMicroseconds(packet->duration, stream.time_base).value_or(0)});
    if (packet->pos < 0) continue;
    if (!run) run = Run{.byte = packet->pos, .time_us = *decode_us};
    last_byte = packet->pos;
    last_us = *decode_us;
    if (++count == packets) break;
  }
  if (!run) return std::nullopt;
  run->jumps = follower.Restarted();
  if (last_byte > run->byte && last_us > run->time_us) {
    run->rate =
        static_cast<double>(last_us - run->time_us) / static_cast<double>(last_byte - run->byte);
  }
  return run;
}

// Whether the step of the clock from one run to the next leaves a restart between them possible.
// The bytes between them play for about as long as the rates measured at their two ends say, and
// a span that plays much less or much more than that is read through: a restart that takes the
// clock back, or a jump ahead, would have taken the difference.
bool LeavesDoubt(const Run& earlier, const Run& later) {
  const double low = std::min(earlier.rate, later.rate);
  const double high = std::max(earlier.rate, later.rate);
  if (low <= 0) return true;
  const auto bytes = static_cast<double>(later.byte - earlier.byte);
  const auto step_us = static_cast<double>(later.time_us - earlier.time_us);
  return step_us < kShortestSpanShare * low * bytes ||
         step_us > high * bytes / kShortestSpanShare + static_cast<double>(kClockRestartUs);
}

// Whether the file's clock may start again, judged from runs of a few packets at evenly spaced
// bytes and from all packets of its last megabyte. A run whose own stamps jump, or a span between
// runs that leaves doubt and whose packets jump when it is read, shows a restart. A file that
// cannot be sampled may restart.
//
// This misses a restart only where the clock, within one span, goes back or ahead by less than a
// quarter of what the span plays for, which takes a file much longer than a minute.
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
  std::vector<Run> runs;
  const int64_t sampled_bytes = size - kSampledEndBytes;
  for (int index = 0; index <= kSamples; ++index) {
    const bool end = index == kSamples;
    const auto run = ReadRun(*input, *stream, sampled_bytes * index / kSamples,
                             std::numeric_limits<int64_t>::max(),
                             end ? std::numeric_limits<int>::max() : kRunPackets);
    if (!run || run->jumps) return true;
    runs.push_back(*run);
  }
  // The runs of the last megabyte may start where the one before ended.
  std::ranges::stable_sort(runs, {}, &Run::byte);
  for (size_t index = 1; index < runs.size(); ++index) {
    const Run& earlier = runs[index - 1];
    const Run& later = runs[index];
    if (later.time_us - earlier.time_us < -kClockRestartUs) return true;
    if (!LeavesDoubt(earlier, later)) continue;
    const auto span =
        ReadRun(*input, *stream, earlier.byte, later.byte + 1, std::numeric_limits<int>::max());
    if (!span || span->jumps) return true;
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
  ClockFollower follower;
  while (const PacketPtr packet = NextPacket(*input)) {
    const AVStream& stream = *input->streams[packet->stream_index];
    if (&stream != video && &stream != audio) continue;
    const auto decode_us = PacketTime(*packet, stream.time_base);
    if (!decode_us) continue;
    follower.Add({.stream = stream.index,
                  .byte = packet->pos,
                  .decode_us = *decode_us,
                  .shown_us = ToMicroseconds(packet->pts, stream.time_base),
                  .length_us = ToMicroseconds(packet->duration, stream.time_base).value_or(0),
                  .key = (packet->flags & AV_PKT_FLAG_KEY) != 0});
  }
  auto restarts = follower.Finish();
  if (restarts) {
    LogDebug("FindClockRestarts %s parts:%zu end:%ld\n", path.c_str(), restarts->parts.size(),
             restarts->end_us);
  }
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
  if (!IsPutEndToEnd(*input.iformat) || !IsRegularFile(path)) return nullptr;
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

size_t PartAt(const ClockRestarts& restarts, int64_t byte, size_t hint) {
  const auto& parts = restarts.parts;
  const auto holds = [&](size_t index) {
    return parts[index].first_byte <= byte &&
           (index + 1 == parts.size() || parts[index + 1].first_byte > byte);
  };
  if (hint < parts.size() && holds(hint)) return hint;
  if (hint + 1 < parts.size() && holds(hint + 1)) return hint + 1;
  const auto after = std::upper_bound(
      parts.begin() + 1, parts.end(), byte,
      [](int64_t at, const ClockRestarts::Part& part) { return at < part.first_byte; });
  return static_cast<size_t>(after - parts.begin()) - 1;
}

void FollowOn(const ClockRestarts& restarts, const AVStream& stream, AVPacket& packet,
              size_t& part) {
  if (packet.pos >= 0) part = PartAt(restarts, packet.pos, part);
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
