#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/ffmpeg.h"

namespace tavrel {

/// A packet stamped this much before where its stream was to go on marks a restart of the clock, as
/// where two recordings were put end to end. It is taken to follow on.
inline constexpr int64_t kClockRestartUs = 500 * kMillisecond;

/// Where the clock of a file starts again, as in recordings that were put end to end byte by byte,
/// and how far the stamps of each part are moved on so that the file's time runs without a jump.
/// Times are microseconds on the container's clock, made continuous.
struct ClockRestarts {
  struct Part {
    int64_t first_byte = 0;  ///< Where the first packet of the part lies.
    int64_t offset_us = 0;   ///< Added to the part's stamps.
  };
  /// A packet from which a stream may be read, at its continuous decoding time.
  struct EntryPoint {
    int64_t time_us = 0;
    int64_t byte = 0;
  };

  std::vector<Part> parts;  ///< In the order of the file, the first at byte 0 with no offset.
  std::map<int, std::vector<EntryPoint>> entry_points;  ///< Of each stream, by its index.
  std::map<int, int64_t> stream_ends_us;                ///< Of each stream's last packet.
  int64_t end_us = 0;                                   ///< Of the last packet.
};

/// Null unless `input`, opened from `path`, is a container that allows its clock to jump, and it
/// does. The file is sampled at a few dozen places, and read through once, without decoding, only
/// where the samples leave a restart possible; what that finds is kept while the file stays as it
/// was.
std::shared_ptr<const ClockRestarts> FindClockRestarts(const std::string& path,
                                                       const AVFormatContext& input);

/// Moves the stamps of a packet of `stream` onto the continuous clock. `part` is that of the packet
/// before, and becomes this one's.
void FollowOn(const ClockRestarts& restarts, const AVStream& stream, AVPacket& packet,
              size_t& part);

/// Has the demuxer go to a packet of `by` that is decoded at or before the continuous time, else to
/// the file's start. The stamps repeat in each part of the file, so it goes by byte.
bool SeekByContinuousTime(const ClockRestarts& restarts, AVFormatContext& input, const AVStream& by,
                          int64_t time_us);

}  // namespace tavrel
