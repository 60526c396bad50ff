#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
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

/// What following a file's clock needs of one packet.
struct PacketStamp {
  int stream = 0;
  int64_t byte = -1;                ///< Where the packet lies; -1 where the demuxer does not say.
  int64_t decode_us = 0;            ///< Its decoding time, else its presentation time.
  std::optional<int64_t> shown_us;  ///< Its presentation time.
  int64_t length_us = 0;
  bool key = false;
};

/// Takes the packets of the played streams in the order of the file and finds where its clock
/// starts again. A stream's stamp that goes more than kClockRestartUs back from where the stream
/// was to go on, or far ahead of where all streams have come to, opens a part; the part holds only
/// when no other stream runs on past it on the old clock, since every stream of a recording starts
/// again with it. A stream whose own stamps go back is read as it is.
class ClockFollower {
 public:
  ClockFollower();
  void Add(const PacketStamp& packet);
  /// Null where the clock runs on, and where following it would make the file play longer than
  /// its packets do.
  std::shared_ptr<const ClockRestarts> Finish();
  /// Whether a part has opened so far.
  bool Restarted() const { return parts_.size() > 1; }

 private:
  struct Part {
    int64_t first_byte = 0;
    int64_t offset_us = 0;
    bool held = true;  ///< False while only the stream that opened it has gone over to it.
  };
  // A stream's packets on one part's clock, as they were stamped.
  struct Stretch {
    size_t part = 0;
    int64_t first_us = 0;
    int64_t end_us = 0;
  };
  struct Entry {
    size_t part = 0;
    int64_t decode_us = 0;
    int64_t byte = 0;
  };
  struct StreamClock {
    size_t part = 0;
    std::optional<int64_t> next_us;  ///< Where its next packet is expected, continuous.
    int64_t byte = -1;               ///< Of its last packet whose place is known.
    int64_t played_us = 0;           ///< The lengths of its packets added up.
    bool unsized = false;            ///< Whether its last packet stated no length.
    std::vector<Stretch> stretches;
    std::vector<Entry> entries;
  };

  bool IsJump(int64_t time_us, int64_t expected_us) const;
  size_t Open(int64_t offset_us, int64_t byte);
  void DropPartsBefore(int64_t byte, size_t part);

  std::vector<Part> parts_;
  std::map<int, StreamClock> clocks_;
  int64_t latest_us_;
};

/// Null unless `input`, opened from `path`, is a transport or program stream, whose recordings are
/// put end to end with cat, and its clock starts again. A file of some size is sampled at a few
/// dozen places, and read through, without decoding, only where the samples leave a restart
/// possible; what that finds is kept while the file stays as it was.
std::shared_ptr<const ClockRestarts> FindClockRestarts(const std::string& path,
                                                       const AVFormatContext& input);

/// The part of `restarts` that holds `byte`; `hint` is tried first, as packets come in order.
size_t PartAt(const ClockRestarts& restarts, int64_t byte, size_t hint);

/// Moves the stamps of a packet of `stream` onto the continuous clock. `part` is that of the packet
/// before, and becomes this one's.
void FollowOn(const ClockRestarts& restarts, const AVStream& stream, AVPacket& packet,
              size_t& part);

/// Has the demuxer go to a packet of `by` that is decoded at or before the continuous time, else to
/// the file's start. The stamps repeat in each part of the file, so it goes by byte.
bool SeekByContinuousTime(const ClockRestarts& restarts, AVFormatContext& input, const AVStream& by,
                          int64_t time_us);

}  // namespace tavrel
