#include "media/jobs/video_splice.h"

#include <cstdint>
#include <new>
#include <span>

namespace tavrel {
namespace {

// An HEVC key frame in an open group counts its picture numbers on from those before it. A "broken
// link" is the same picture, counted afresh. These are the first bytes of their units.
constexpr uint8_t kHevcOpenKeyFrame = 21 << 1;
constexpr uint8_t kHevcBrokenLink = 16 << 1;

constexpr int kHevcLengthSizeOffset = 21;

const char* HeaderFilterName(AVCodecID codec) {
  if (codec == AV_CODEC_ID_H264) return "h264_mp4toannexb";
  if (codec == AV_CODEC_ID_HEVC) return "hevc_mp4toannexb";
  return codec == AV_CODEC_ID_MPEG4 ? "dump_extra" : nullptr;
}

// The size of the length that precedes each unit; 0 when start codes do.
size_t HevcLengthSize(const AVCodecParameters& codec) {
  if (codec.extradata_size <= kHevcLengthSizeOffset || codec.extradata[0] != 1) return 0;
  return (codec.extradata[kHevcLengthSizeOffset] & 3) + 1;
}

template <typename Visit>
void ForEachUnitHeader(std::span<uint8_t> bytes, size_t length_size, Visit visit) {
  if (length_size == 0) {
    for (size_t at = 3; at < bytes.size(); ++at) {
      if (bytes[at - 3] == 0 && bytes[at - 2] == 0 && bytes[at - 1] == 1) visit(bytes[at]);
    }
    return;
  }
  for (size_t at = 0; at + length_size < bytes.size();) {
    size_t length = 0;
    for (const uint8_t byte : bytes.subspan(at, length_size)) length = length << 8 | byte;
    visit(bytes[at + length_size]);
    at += length_size + length;
  }
}

}  // namespace

PacketFilterPtr NewHeaderRepeater(AVStream& video) {
  const AVBitStreamFilter* kind = av_bsf_get_by_name(HeaderFilterName(video.codecpar->codec_id));
  AVBSFContext* made = nullptr;
  if (!kind || av_bsf_alloc(kind, &made) < 0) return nullptr;
  PacketFilterPtr filter(made);
  filter->time_base_in = video.time_base;
  const bool ready = avcodec_parameters_copy(filter->par_in, video.codecpar) >= 0 &&
                     av_bsf_init(made) >= 0 &&
                     avcodec_parameters_copy(video.codecpar, filter->par_out) >= 0;
  return ready ? std::move(filter) : nullptr;
}

bool FilterPacket(AVBSFContext& filter, AVPacket& packet) {
  return av_bsf_send_packet(&filter, &packet) >= 0 && av_bsf_receive_packet(&filter, &packet) >= 0;
}

void MarkAsSplicePoint(const AVCodecParameters& codec, AVPacket& key_frame) {
  if (codec.codec_id != AV_CODEC_ID_HEVC) return;
  if (av_packet_make_writable(&key_frame) < 0) throw std::bad_alloc();
  ForEachUnitHeader({key_frame.data, static_cast<size_t>(key_frame.size)}, HevcLengthSize(codec),
                    [](uint8_t& header) {
                      if (header == kHevcOpenKeyFrame) header = kHevcBrokenLink;
                    });
}

}  // namespace tavrel
