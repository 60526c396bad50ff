#include "media/jobs/audio_splice.h"

extern "C" {
#include <libavutil/crc.h>
#include <libavutil/intreadwrite.h>
}

#include <algorithm>
#include <bit>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace tavrel {
namespace {

using Bytes = std::vector<uint8_t>;

// Where things lie in FLAC's stream information.
constexpr size_t kLargestBlockAt = 2;
constexpr size_t kFrameSizesAt = 4;
constexpr size_t kFormatAt = 10;  // Rate, channels and depth, and in the low bits the length.
constexpr size_t kChecksumAt = 18;
constexpr size_t kStreamInfoBytes = 34;
constexpr uint64_t kLengthMask = (uint64_t{1} << 36) - 1;
constexpr int kSmallestBlock = 16;

// A FLAC frame begins with one of these. In the second kind, blocks may differ in length, and so
// each is numbered by its first sample.
constexpr int kFixedBlockSync = 0xFFF8;
constexpr int kVariableBlockSync = 0xFFF9;
constexpr size_t kNumberAt = 4;
constexpr size_t kFrameCrcBytes = 2;
constexpr size_t kLongestFrameHeader = 16;

std::string_view HeaderOf(const AVCodecParameters& codec) {
  return {reinterpret_cast<const char*>(codec.extradata),
          static_cast<size_t>(codec.extradata_size)};
}

std::string Part(std::string_view header, size_t at, size_t count = std::string_view::npos) {
  return std::string(header.substr(std::min(at, header.size()), count));
}

struct FrameHeader {
  int samples = 0;
  std::span<const uint8_t> after_number;  // A block length or a rate that has no short code.
  size_t size = 0;                        // With its checksum.
};

std::optional<FrameHeader> ReadFrameHeader(const AVPacket& frame) {
  // The packet's padding lets us read a header first, and see afterwards whether it fits.
  static_assert(kLongestFrameHeader <= AV_INPUT_BUFFER_PADDING_SIZE);
  const uint8_t* bytes = frame.data;
  if (!bytes || (AV_RB16(bytes) & ~1) != kFixedBlockSync) return std::nullopt;
  const int block_code = bytes[2] >> 4;
  const int rate_code = bytes[2] & 15;
  const uint8_t* extra = bytes + kNumberAt + std::max(std::countl_one(bytes[kNumberAt]), 1);

  int samples = block_code >= 8 ? 1 << block_code : 144 << block_code;
  if (block_code == 1) samples = 192;
  if (block_code == 6) samples = extra[0] + 1;
  if (block_code == 7) samples = AV_RB16(extra) + 1;
  const size_t block_bytes = block_code == 6 ? 1 : block_code == 7 ? 2 : 0;
  const size_t rate_bytes = rate_code == 12 ? 1 : rate_code > 12 ? 2 : 0;

  const size_t size = extra - bytes + block_bytes + rate_bytes + 1;
  if (block_code == 0 || size + kFrameCrcBytes > static_cast<size_t>(frame.size))
    return std::nullopt;
  return FrameHeader{samples, {extra, block_bytes + rate_bytes}, size};
}

// Coded as UTF-8 codes a character, with up to 36 bits.
void AppendNumber(Bytes& out, uint64_t number) {
  const auto bits = static_cast<int>(std::bit_width(number));
  const int following = bits <= 7 ? 0 : (bits - 2) / 5;
  const int lead = following == 0 ? 0 : 0xFF80 >> following;
  out.push_back(static_cast<uint8_t>(lead | number >> (6 * following)));
  for (int shift = 6 * (following - 1); shift >= 0; shift -= 6) {
    out.push_back(static_cast<uint8_t>(0x80 | (number >> shift & 0x3F)));
  }
}

// FFmpeg gives these checksums with their first byte lowest.
void AppendCrc(Bytes& out, AVCRCId kind, size_t size) {
  const uint32_t crc = av_crc(av_crc_get_table(kind), 0, out.data(), out.size());
  for (size_t i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(crc >> (8 * i)));
}

Bytes Renumbered(const AVPacket& frame, const FrameHeader& header, int64_t first_sample) {
  Bytes out(frame.data, frame.data + kNumberAt);
  AV_WB16(out.data(), kVariableBlockSync);
  AppendNumber(out, first_sample & kLengthMask);
  out.insert(out.end(), header.after_number.begin(), header.after_number.end());
  AppendCrc(out, AV_CRC_8_ATM, 1);
  out.insert(out.end(), frame.data + header.size, frame.data + frame.size - kFrameCrcBytes);
  AppendCrc(out, AV_CRC_16_ANSI, kFrameCrcBytes);
  return out;
}

void ReplaceData(AVPacket& packet, const Bytes& bytes) {
  const auto size = static_cast<int>(bytes.size());
  if (av_packet_make_writable(&packet) < 0 ||
      av_grow_packet(&packet, std::max(size - packet.size, 0)) < 0) {
    throw std::bad_alloc();
  }
  av_shrink_packet(&packet, size);
  std::ranges::copy(bytes, packet.data);
}

}  // namespace

std::string DecoderSetupOf(const AVCodecParameters& codec) {
  const std::string_view header = HeaderOf(codec);
  switch (codec.codec_id) {
    // The object type, the rate and the channels. AAC from a transport stream has no header: each
    // of its packets brings its own, and so it differs from all that has one.
    case AV_CODEC_ID_AAC:
      return Part(header, 0, 2);
    // The codebooks, which follow the tags.
    case AV_CODEC_ID_VORBIS:
      return Part(header, header.rfind("\x05vorbis"));
    case AV_CODEC_ID_OPUS:
      return Part(header, /*the channel mapping*/ 18);
    case AV_CODEC_ID_FLAC:
      return Part(header, kLargestBlockAt, 2) + std::to_string(codec.bits_per_raw_sample);
    case AV_CODEC_ID_ALAC:
      return Part(header, /*the frame length, depth and tuning*/ 12, 9);
    // These cut their packets by the block size, and WMA picks its tables by the bit rate.
    case AV_CODEC_ID_WMAV1:
    case AV_CODEC_ID_WMAV2:
    case AV_CODEC_ID_WMAPRO:
      return std::to_string(codec.block_align) + " " + std::to_string(codec.bit_rate) +
             Part(header, 0);
    case AV_CODEC_ID_ADPCM_MS:
    case AV_CODEC_ID_ADPCM_IMA_WAV:
      return std::to_string(codec.block_align);
    default:
      return {};
  }
}

bool FirstPacketOnlyPrimes(const AVCodecParameters& codec) {
  return codec.codec_id == AV_CODEC_ID_VORBIS;
}

int64_t SkippedAtStart(const AVCodecParameters& codec) {
  return codec.sample_rate > 0 ? av_rescale(codec.initial_padding, kSecond, codec.sample_rate) : 0;
}

// What is no longer known becomes zero: the sizes of the frames, and the checksum of the sound.
FlacRenumberer::FlacRenumberer(const AVCodecParameters& codec)
    : stream_info_(Part(HeaderOf(codec), 0, kChecksumAt)) {
  stream_info_.resize(kStreamInfoBytes);
  AV_WB16(stream_info_.data(), kSmallestBlock);
  std::fill(&stream_info_[kFrameSizesAt], &stream_info_[kFormatAt], '\0');
}

bool FlacRenumberer::Append(AVPacket& frame) {
  const std::optional<FrameHeader> header = ReadFrameHeader(frame);
  if (!header) return false;
  const int samples = header->samples;
  ReplaceData(frame, Renumbered(frame, *header, sample_count_));
  sample_count_ += samples;
  AttachStreamInfo(frame);
  return true;
}

// The muxer puts the last one that it was given at the head of the file.
void FlacRenumberer::AttachStreamInfo(AVPacket& frame) const {
  uint8_t* info = av_packet_new_side_data(&frame, AV_PKT_DATA_NEW_EXTRADATA, kStreamInfoBytes);
  if (!info) throw std::bad_alloc();
  std::ranges::copy(stream_info_, info);
  const uint64_t format = AV_RB64(info + kFormatAt) & ~kLengthMask;
  AV_WB64(info + kFormatAt, format | (sample_count_ & kLengthMask));
}

}  // namespace tavrel
