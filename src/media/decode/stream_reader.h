#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "media/clock_restarts.h"
#include "media/input.h"
#include "platform/clock.h"

namespace tavrel {

/// The packets of a file's first stream of one type. Times are microseconds from the file's start.
struct StreamReader {
  std::string path;
  InputPtr input;
  AVStream* stream = nullptr;
  int64_t start_time = 0;    ///< Of the file, on the container's clock.
  PacketPtr packet;          ///< The one last read.
  bool packet_held = false;  ///< The next read gives `packet` once more.
  bool at_start = true;      ///< The next read gives the stream's first packet.
  /// Where the file's clock starts again, if it does. The packets' stamps are made continuous.
  std::shared_ptr<const ClockRestarts> restarts;
  size_t part = 0;      ///< Of `restarts`, that of the packet last read.
  StreamOrigin origin;  ///< Of a video, as its first packet states.
};

/// Takes over the opened `input` of `path`. Nothing when it is null or has no such stream. A
/// video's first packet is read, and held for the first read.
std::optional<StreamReader> OpenStreamReader(const std::string& path, InputPtr input,
                                             AVMediaType type);

/// False at the end of the file, and where the rest of it cannot be read.
bool ReadPacket(StreamReader& reader);

/// Has the demuxer go to an entry point of `by` at or before the time. Demuxers differ in how well
/// they keep to that, so the caller checks where it has landed.
bool SeekDemuxer(StreamReader& reader, const AVStream& by, int64_t time_us);

/// Goes back to the very first packet, which no seek reaches in every container, by opening the
/// file again.
bool RewindStream(StreamReader& reader);

/// A stamp of the stream as a time; nothing when it is unknown or absurd.
std::optional<int64_t> StreamTime(const StreamReader& reader, int64_t stamp);

/// When the packet last read is to be decoded.
std::optional<int64_t> DecodingTime(const StreamReader& reader);

/// By the name of FFmpeg's demuxer.
bool IsContainer(const StreamReader& reader, std::string_view name);

/// Whether the container is one, like a transport stream, that seeks by searching its bytes for a
/// time stamp and knows nothing of key frames.
bool SeeksBlindly(const StreamReader& reader);

/// How much further back a seek aims after one that aimed `lead_us` early has landed late.
int64_t LongerLead(int64_t lead_us);

}  // namespace tavrel
