#include "media/encode/output_file.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>

#include "media/input.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/log.h"
#include "platform/path.h"

namespace tavrel {
namespace {

constexpr int kMaxMuxDelay = 700 * kMillisecond;

constexpr std::array<std::string_view, 5> kMpegSystems = {"mpegts", "mpeg", "vob", "dvd", "svcd"};
constexpr std::array kMpegSystemCodecs = {
    AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MPEG4,   AV_CODEC_ID_H264,
    AV_CODEC_ID_HEVC,       AV_CODEC_ID_VC1,        AV_CODEC_ID_DIRAC,   AV_CODEC_ID_CAVS,
    AV_CODEC_ID_MP2,        AV_CODEC_ID_MP3,        AV_CODEC_ID_AAC,     AV_CODEC_ID_AAC_LATM,
    AV_CODEC_ID_AC3,        AV_CODEC_ID_EAC3,       AV_CODEC_ID_DTS,     AV_CODEC_ID_TRUEHD,
    AV_CODEC_ID_OPUS,       AV_CODEC_ID_S302M,      AV_CODEC_ID_PCM_DVD, AV_CODEC_ID_PCM_S16BE};

// FFmpeg writes these containers with a codec that they have no name for too, and nothing plays it.
bool CanName(const AVOutputFormat& container, AVCodecID codec) {
  const std::string_view name = container.name;
  if (name == "avi" || name == "asf") {
    return avformat_query_codec(&container, codec, FF_COMPLIANCE_NORMAL) != 0;
  }
  // QuickTime stores Windows Media Audio without its block alignment, which its decoder needs.
  if (name == "mov") return codec != AV_CODEC_ID_WMAV1 && codec != AV_CODEC_ID_WMAV2;
  return std::ranges::count(kMpegSystems, name) == 0 ||
         std::ranges::count(kMpegSystemCodecs, codec) > 0;
}

// A tag that the container does not know for the codec would make it refuse the header.
void DropForeignTag(const AVOutputFormat& container, AVCodecParameters& parameters) {
  if (container.codec_tag &&
      av_codec_get_id(container.codec_tag, parameters.codec_tag) != parameters.codec_id) {
    parameters.codec_tag = 0;
  }
}

bool CopyDisplayMatrix(const AVStream& source, AVStream& target) {
  size_t size = 0;
  const uint8_t* matrix = av_stream_get_side_data(&source, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (!matrix) return true;
  uint8_t* copy = av_stream_new_side_data(&target, AV_PKT_DATA_DISPLAYMATRIX, size);
  if (copy) std::memcpy(copy, matrix, size);
  return copy != nullptr;
}

// Demuxers take a file for a transport stream only when it has room for ten packets of the largest
// kind, those with error correction.
constexpr int kShortestTransportStream = 10 * 204;
constexpr uint8_t kNullPacketHeader[] = {0x47, 0x1F, 0xFF, 0x10};
constexpr int kTsPacketSize = 188;
constexpr int kArrivalTimeSize = 4;  // Before each packet of a Blu-ray stream.

// A stopped or one-frame transport stream is shorter than that, so it is filled up with null
// packets, which players skip.
void PadTransportStream(AVFormatContext& context) {
  if (std::string_view(context.oformat->name) != "mpegts") return;
  int64_t blu_ray = 0;
  av_opt_get_int(context.priv_data, "mpegts_m2ts_mode", 0, &blu_ray);
  std::array<uint8_t, kArrivalTimeSize + kTsPacketSize> packet{};
  const std::span<uint8_t> null_packet = std::span(packet).last(kTsPacketSize);
  std::ranges::fill(null_packet, 0xFF);
  std::ranges::copy(kNullPacketHeader, null_packet.begin());
  const std::span<const uint8_t> written = blu_ray > 0 ? std::span(packet) : null_packet;
  while (context.pb->error >= 0 && avio_tell(context.pb) < kShortestTransportStream) {
    avio_write(context.pb, written.data(), static_cast<int>(written.size()));
  }
}

}  // namespace

const AVOutputFormat* GuessContainer(const std::string& path) {
  // FFmpeg would read patterns into the rest of the name.
  const std::string extension = ExtensionOf(path);
  if (extension == ".m4r") return av_guess_format("ipod", nullptr, nullptr);
  return av_guess_format(nullptr, extension.c_str(), nullptr);
}

bool WritesOneFile(const AVOutputFormat& container) {
  return (container.flags & (AVFMT_NOFILE | AVFMT_NEEDNUMBER)) == 0;
}

std::unique_ptr<OutputFile> OutputFile::Create(const AVOutputFormat& container,
                                               const std::string& path) {
  if (!WritesOneFile(container)) return nullptr;
  CaptureFfmpegLog();
  std::unique_ptr<OutputFile> file(new OutputFile);
  file->path_ = path;

  // Without the prefix, a colon in the path would name a protocol.
  const std::string url = "file:" + path;
  AVFormatContext* context = nullptr;
  if (avformat_alloc_output_context2(&context, &container, nullptr, url.c_str()) < 0) {
    return nullptr;
  }
  file->context_.reset(context);
  context->max_delay = kMaxMuxDelay;
  return file;
}

OutputFile::~OutputFile() {
  if (context_ && context_->pb) avio_closep(&context_->pb);
}

int OutputFile::AddStream(const AVCodecContext& encoder) {
  AVStream* stream = avformat_new_stream(context_.get(), nullptr);
  if (!stream || avcodec_parameters_from_context(stream->codecpar, &encoder) < 0) {
    return Fail(ErrorKind::OutOfMemory);
  }
  DropForeignTag(*context_->oformat, *stream->codecpar);
  stream->time_base = encoder.time_base;
  stream->avg_frame_rate = encoder.framerate;
  stream->sample_aspect_ratio = encoder.sample_aspect_ratio;
  return stream->index;
}

int OutputFile::AddCopiedStream(const AVStream& source) {
  AVStream* stream = avformat_new_stream(context_.get(), nullptr);
  if (!stream || avcodec_parameters_copy(stream->codecpar, source.codecpar) < 0 ||
      !CopyDisplayMatrix(source, *stream)) {
    return Fail(ErrorKind::OutOfMemory);
  }
  DropForeignTag(*context_->oformat, *stream->codecpar);
  stream->disposition = source.disposition;
  stream->avg_frame_rate = source.avg_frame_rate;
  if (source.sample_aspect_ratio.num != 0) {
    stream->codecpar->sample_aspect_ratio = source.sample_aspect_ratio;
  }
  stream->sample_aspect_ratio = stream->codecpar->sample_aspect_ratio;

  // AVI stores a frame for every tick of the time base, so there a tick has to be a frame.
  const bool counts_frames = std::string_view(context_->oformat->name) == "avi";
  stream->time_base = counts_frames && source.r_frame_rate.num > 0 ? av_inv_q(source.r_frame_rate)
                                                                   : source.time_base;
  return stream->index;
}

int OutputFile::Open(const InputFiles& inputs) {
  if (const int result = pending_.Begin(path_, inputs); result < 0) return result;
  // Moving the index to the front reopens the file by its context's name.
  av_freep(&context_->url);
  context_->url = av_strdup(("file:" + pending_.WritingPath()).c_str());
  if (!context_->url || avio_open(&context_->pb, context_->url, AVIO_FLAG_WRITE) < 0) {
    pending_.Discard();
    return Fail(ErrorKind::OutputSetup);
  }
  return kOk;
}

int OutputFile::WriteHeader(bool fast_start) {
  if (KernelLogEnabled()) av_dump_format(context_.get(), 0, path_.c_str(), 1);
  for (const AVStream* stream : StreamsOf(*context_)) {
    if (!CanName(*context_->oformat, stream->codecpar->codec_id)) {
      return Fail(ErrorKind::BadArgument);
    }
  }
  AVDictionary* options = nullptr;
  if (fast_start) av_dict_set(&options, "movflags", "faststart", 0);
  const int result = avformat_write_header(context_.get(), &options);
  av_dict_free(&options);
  if (context_->pb->error < 0) return Fail(ErrorKind::Write);
  if (result < 0) return Fail(ErrorKind::BadArgument);
  return kOk;
}

int OutputFile::Write(int stream_index, AVPacket& packet, AVRational time_base) {
  const std::lock_guard lock(write_mutex_);
  packet.stream_index = stream_index;
  av_packet_rescale_ts(&packet, time_base, TimeBase(stream_index));
  if (const int result = av_interleaved_write_frame(context_.get(), &packet); result < 0) {
    LogError("av_interleaved_write_frame %d \n", result);
    return Fail(ErrorKind::Write);
  }
  return kOk;
}

int OutputFile::Finish() {
  const int trailer = av_write_trailer(context_.get());
  if (trailer >= 0) PadTransportStream(*context_);
  avio_flush(context_->pb);
  const int flushed = context_->pb->error;
  const int closed = avio_closep(&context_->pb);
  if (trailer < 0 || flushed < 0 || closed < 0) {
    pending_.Discard();
    return Fail(ErrorKind::Write);
  }
  return pending_.Commit();
}

AVRational OutputFile::TimeBase(int stream_index) const {
  return context_->streams[stream_index]->time_base;
}

}  // namespace tavrel
