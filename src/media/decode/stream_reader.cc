/*
 * Delivers the packets of one stream in file order and moves the reading position. Opening a video
 * reads ahead by one packet to learn its origin, and packet_held makes ReadPacket return that
 * packet again. Whatever moves the demuxer must also keep packet_held and at_start true to the
 * position. Seeks go through the demuxer or, where the clock restarts, through the restart table,
 * while RewindStream replaces the whole reader.
 */
#include "media/decode/stream_reader.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace tavrel {
namespace {

constexpr int64_t kShortestLeadUs = 500 * kMillisecond;

// x264 states its build in an SEI of unregistered user data, in the first access unit alone. Text
// holds no two zero bytes in a row, so no emulation prevention byte breaks it up.
std::optional<int> StatedX264Build(const AVPacket& packet) {
  constexpr std::string_view kVersion = "x264 - core ";
  const std::string_view bytes(reinterpret_cast<const char*>(packet.data),
                               static_cast<size_t>(packet.size));
  const size_t at = bytes.find(kVersion);
  if (at == std::string_view::npos) return std::nullopt;
  int build = 0;
  const char* digits = bytes.data() + at + kVersion.size();
  const auto [end, error] = std::from_chars(digits, bytes.data() + bytes.size(), build);
  // Parsing stops at the first character that is not a digit, so "x264 - core 164 r3" gives 164.
  // Missing digits, overflow and zero give nothing.
  return error == std::errc() && build > 0 ? std::optional(build) : std::nullopt;
}

// Holds the first packet, which stays the next to be read.
void ReadOrigin(StreamReader& reader) {
  if (reader.stream->codecpar->codec_id != AV_CODEC_ID_H264 || !ReadPacket(reader)) return;
  reader.origin.x264_build = StatedX264Build(*reader.packet);
  reader.packet_held = true;
  // ReadPacket has cleared this, yet the held packet is still the first; without it RewindStream
  // would reopen the file needlessly.
  reader.at_start = true;
}

}  // namespace

std::optional<StreamReader> OpenStreamReader(const std::string& path, InputPtr input,
                                             AVMediaType type) {
  AVStream* stream = input ? GetFirstStreamOfType(*input, type) : nullptr;
  if (!stream) return std::nullopt;
  KeepOnlyStreams(*input, {stream});
  // The start time and the restarts are read from the input before it is moved into the reader.
  const int64_t start_time = InputStartTime(*input);
  auto restarts = FindClockRestarts(path, *input);
  StreamReader reader{.path = path,
                      .input = std::move(input),
                      .stream = stream,
                      .start_time = start_time,
                      .packet = NewPacket(),
                      .restarts = std::move(restarts)};
  if (type == AVMEDIA_TYPE_VIDEO) ReadOrigin(reader);
  return reader;
}

bool ReadPacket(StreamReader& reader) {
  reader.at_start = false;
  // A held packet returns early because FollowOn has already made its stamps continuous.
  if (std::exchange(reader.packet_held, false)) return true;
  AVPacket& packet = *reader.packet;
  do {
    av_packet_unref(&packet);
    if (av_read_frame(reader.input.get(), &packet) < 0) return false;
    // A decoder would take an empty packet for the end of its input.
  } while (packet.stream_index != reader.stream->index || packet.size == 0);
  if (reader.restarts) FollowOn(*reader.restarts, *reader.stream, packet, reader.part);
  return true;
}

bool SeekDemuxer(StreamReader& reader, const AVStream& by, int64_t time_us) {
  reader.at_start = false;
  reader.packet_held = false;
  if (reader.restarts) {
    return SeekByContinuousTime(*reader.restarts, *reader.input, by, time_us + reader.start_time);
  }
  // The start time is added back to reach the container's clock: 2 s in a file starting at 1 s,
  // with a 1/90000 time base, gives stamp 270000.
  const int64_t stamp =
      av_rescale_q(time_us + reader.start_time, kMicrosecondTimeBase, by.time_base);
  return av_seek_frame(reader.input.get(), by.index, stamp, AVSEEK_FLAG_BACKWARD) >= 0;
}

bool RewindStream(StreamReader& reader) {
  if (reader.at_start) return true;
  auto reopened =
      OpenStreamReader(reader.path, OpenInput(reader.path), reader.stream->codecpar->codec_type);
  // A failed reopening leaves the old reader in place. After success, stream and packet pointers
  // taken from it are no longer valid.
  if (reopened) reader = std::move(*reopened);
  return reopened.has_value();
}

std::optional<int64_t> StreamTime(const StreamReader& reader, int64_t stamp) {
  const auto time = ToMicroseconds(stamp, reader.stream->time_base);
  if (!time) return std::nullopt;
  return *time - reader.start_time;
}

std::optional<int64_t> DecodingTime(const StreamReader& reader) {
  const AVPacket& packet = *reader.packet;
  return StreamTime(reader, packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts);
}

bool IsContainer(const StreamReader& reader, std::string_view name) {
  // The whole name must match, and FFmpeg gives some demuxers a comma-separated list as their
  // name.
  return reader.input->iformat->name == name;
}

bool SeeksBlindly(const StreamReader& reader) {
  return (reader.input->iformat->flags & AVFMT_TS_DISCONT) != 0;
}

// From 0 the leads run 500 ms, 1 s, 2 s and so on. Without the floor, doubling 0 would repeat the
// same aim.
int64_t LongerLead(int64_t lead_us) { return std::max(kShortestLeadUs, 2 * lead_us); }

}  // namespace tavrel
