#include "media/input.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <string_view>
#include <vector>

extern "C" {
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

#include "media/clock_restarts.h"
#include "media/lists.h"
#include "media/stream_ends.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/log.h"
#include "platform/path.h"

namespace tavrel {
namespace {

constexpr int64_t kNetworkTimeoutUs = 10 * kSecond;
constexpr int64_t kLongestOpenMs = 30'000;
constexpr int64_t kSoundProbeUs = 500 * kMillisecond;
constexpr int64_t kUnknownFrameIntervalUs = 40 * kMillisecond;

constexpr std::string_view kFileProtocol = "file:";
constexpr const char* kLocalProtocols = "file,crypto,data,http,https,tcp,tls,httpproxy";
constexpr std::array<std::string_view, 2> kPlaylistFormats = {"hls", "dash"};

// FFmpeg would play a text file as a video of a terminal.
constexpr std::array<std::string_view, 5> kTextFormats = {"tty", "bin", "xbin", "adf", "idf"};

// Gives up an open that goes on and on, as when a server trickles or a playlist waits for its first
// segment. FFmpeg keeps the callback for later reads, which it then leaves alone.
class OpenDeadline {
 public:
  OpenDeadline() { end_ms_ = GetLocalClockMs() + kLongestOpenMs; }
  ~OpenDeadline() { end_ms_ = 0; }
  OpenDeadline(const OpenDeadline&) = delete;
  OpenDeadline& operator=(const OpenDeadline&) = delete;

  static int HasPassed(void* /*unused*/) { return end_ms_ != 0 && GetLocalClockMs() > end_ms_; }

 private:
  static inline thread_local int64_t end_ms_ = 0;
};

// Empty for what cannot be media: reading a pipe or a device might never return. The prefix keeps a
// colon in a file's name from being taken for a protocol.
std::string UrlOf(const std::string& path) {
  if (IsRegularFile(path)) return std::string(kFileProtocol) + path;
  if (path.starts_with(kFileProtocol)) {
    return IsRegularFile(path.substr(kFileProtocol.size())) ? path : std::string();
  }
  return path.find("://") != std::string::npos && !path.starts_with("pipe:") ? path : std::string();
}

using OpenCall = int (*)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**);

// FFmpeg's own, the same for every context.
std::atomic<OpenCall> g_openAsFfmpegDoes{nullptr};

// A playlist names files by its own rules. One on this machine may name files of its own folder or
// below, after links, and servers; one on a server, only servers. Any other protocol is refused.
bool MayOpenFrom(std::string_view listing, std::string_view named) {
  if (named == listing) return true;
  const auto listing_path = IsServerUrl(listing) ? std::nullopt : LocalPathOf(listing);
  return listing_path ? MayName(named, FolderOf(*listing_path)) : IsServerUrl(InnerUrl(named));
}

// Refusals on this thread so far, which a RefusalWatch compares.
thread_local int64_t t_refusals = 0;

void NoteRefusal() {
  ++t_refusals;
  SetLastError(Fail(ErrorKind::BadArgument));
}

int OpenNested(AVFormatContext* context, AVIOContext** io, const char* url, int flags,
               AVDictionary** options) {
  if (!context->url || !MayOpenFrom(context->url, url)) {
    LogError("OpenInput: %s names %s, which it may not read", context->url, url);
    NoteRefusal();
    return AVERROR(EPERM);
  }
  return g_openAsFfmpegDoes.load()(context, io, url, flags, options);
}

bool IsOneOf(const AVInputFormat& format, std::span<const std::string_view> formats) {
  return std::ranges::count(formats, std::string_view(format.name)) > 0;
}

bool IsOneOf(const AVFormatContext& input, std::span<const std::string_view> formats) {
  return IsOneOf(*input.iformat, formats);
}

// A playlist that is complete states its length, and a file on a server its size.
bool IsLive(const AVFormatContext& input) {
  if (input.duration > 0) return false;
  if (IsOneOf(input, kPlaylistFormats)) return true;
  const bool is_local = std::string_view(input.url).starts_with(kFileProtocol);
  return !is_local && (!input.pb || avio_size(input.pb) <= 0);
}

// `format` is what the probe found in a local file, null for a URL.
InputPtr OpenContainer(const std::string& url, const AVInputFormat* format) {
  const bool is_local = url.starts_with(kFileProtocol);
  AVFormatContext* opened = avformat_alloc_context();
  if (!opened) throw std::bad_alloc();
  opened->interrupt_callback.callback = OpenDeadline::HasPassed;
  g_openAsFfmpegDoes = opened->io_open;
  opened->io_open = OpenNested;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "pattern_type", "none", 0);  // "50%d.png" is one picture, not a series.
  av_dict_set(&options, "safe", "1", 0);  // A concat list names only files of its own folder.
  // FFmpeg's DASH reader opens its segments without the hook, so a local manifest reads only from
  // servers, once its names are judged (lists.h); and a list on a server names no file of this
  // machine. No extension holds a dot.
  if (!is_local || (format && std::string_view(format->name) == "dash")) {
    av_dict_set(&options, "allowed_extensions", ".", 0);
  }
  // FFmpeg would let a local file reach no server; the hook judges what a list names.
  if (is_local) av_dict_set(&options, "protocol_whitelist", kLocalProtocols, 0);
  // A playlist on this machine that stops short of its end is refused as live once it is open, so
  // waiting for it to grow would only hold the open up: FFmpeg reloads it once more, not a thousand
  // times. (At 1 it gives up even on a playlist that ends.)
  if (is_local) av_dict_set(&options, "m3u8_hold_counters", "2", 0);
  av_dict_set_int(&options, "rw_timeout", kNetworkTimeoutUs, 0);
  // A list is read as the format that it was judged as.
  avformat_open_input(&opened, url.c_str(), format && NamesFiles(*format) ? format : nullptr,
                      &options);
  av_dict_free(&options);

  InputPtr input(opened);
  if (!input || IsOneOf(*input, kTextFormats) || IsLive(*input)) return nullptr;
  return input;
}

// Elsewhere a short probe would miss late streams and misjudge the start and the duration.
bool HeaderTimesAllStreams(const AVFormatContext& input) {
  return !(input.ctx_flags & AVFMTCTX_NOHEADER) &&
         std::ranges::none_of(StreamsOf(input), [](const AVStream* stream) {
           return stream->start_time == AV_NOPTS_VALUE;
         });
}

// A probe fails unless it learns all about one stream, so a file without sound keeps its video.
void DiscardDescribedVideo(AVFormatContext& input) {
  if (!GetFirstStreamOfType(input, AVMEDIA_TYPE_AUDIO)) return;
  AVStream* video = GetFirstStreamOfType(input, AVMEDIA_TYPE_VIDEO);
  if (video && HasParameters(*video) && video->codecpar->extradata_size > 0) {
    video->discard = AVDISCARD_ALL;
    // The probe would read on for seconds, in the hope of a picture.
    input.max_analyze_duration = kSoundProbeUs;
  }
}

bool IsProbeComplete(const AVFormatContext& input) {
  return std::ranges::all_of(std::array{AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}, [&](auto type) {
    const AVStream* stream = GetFirstStreamOfType(input, type);
    if (!stream || stream->discard == AVDISCARD_ALL) return true;
    return HasParameters(*stream) && stream->codecpar->format >= 0;
  });
}

using ParametersPtr = Owner<AVCodecParameters, avcodec_parameters_free>;

// What a whole probe of a local file found. A later open of the same file for its pictures takes it
// in place of a probe, which would decode the first frames of its video again: about 150 ms for
// 1080p H.264, once for the file's information and once for its pictures. An open for the sound
// alone probes only the sound, which costs little, and keeps the probe's view of where it starts.
struct KnownStreams {
  struct Stream {
    ParametersPtr parameters;
    AVRational frame_rate;
    AVRational average_frame_rate;
  };
  std::string url;
  FileStamp stamp;
  std::vector<Stream> streams;
  int64_t start_time = AV_NOPTS_VALUE;
  int64_t duration = AV_NOPTS_VALUE;
  int64_t bit_rate = 0;
  AVDurationEstimationMethod duration_method = AVFMT_DURATION_FROM_PTS;
};

// The files opened last. Guarded by g_mutexFFmpeg, which every open of a local file holds.
constexpr size_t kKnownFiles = 64;
std::vector<KnownStreams> g_knownStreams;

bool KnowsAllOf(const AVFormatContext& input) {
  return input.nb_streams > 0 && std::ranges::all_of(StreamsOf(input), [](const AVStream* stream) {
           return stream->discard != AVDISCARD_ALL && HasParameters(*stream) &&
                  stream->codecpar->format >= 0;
         });
}

void RememberStreams(const AVFormatContext& input, const std::string& url,
                     const std::optional<FileStamp>& stamp) {
  if (!stamp || !KnowsAllOf(input)) return;
  KnownStreams known{.url = url,
                     .stamp = *stamp,
                     .start_time = input.start_time,
                     .duration = input.duration,
                     .bit_rate = input.bit_rate,
                     .duration_method = input.duration_estimation_method};
  for (const AVStream* stream : StreamsOf(input)) {
    ParametersPtr parameters(avcodec_parameters_alloc());
    if (!parameters || avcodec_parameters_copy(parameters.get(), stream->codecpar) < 0) return;
    known.streams.push_back({std::move(parameters), stream->r_frame_rate, stream->avg_frame_rate});
  }
  std::erase_if(g_knownStreams, [&](const KnownStreams& other) { return other.url == url; });
  if (g_knownStreams.size() >= kKnownFiles) g_knownStreams.erase(g_knownStreams.begin());
  g_knownStreams.push_back(std::move(known));
}

// Whether the streams that the header lists are those of an earlier whole probe of the file as it
// is now, which then describes them.
bool RecallStreams(AVFormatContext& input, const std::string& url,
                   const std::optional<FileStamp>& stamp) {
  const auto known = std::ranges::find_if(g_knownStreams, [&](const KnownStreams& other) {
    return stamp && other.url == url && other.stamp == *stamp;
  });
  if (known == g_knownStreams.end() || known->streams.size() != input.nb_streams) return false;
  for (unsigned index = 0; index < input.nb_streams; ++index) {
    if (input.streams[index]->codecpar->codec_id != known->streams[index].parameters->codec_id) {
      return false;
    }
  }
  for (unsigned index = 0; index < input.nb_streams; ++index) {
    AVStream& stream = *input.streams[index];
    const KnownStreams::Stream& found = known->streams[index];
    if (avcodec_parameters_copy(stream.codecpar, found.parameters.get()) < 0) return false;
    stream.r_frame_rate = found.frame_rate;
    stream.avg_frame_rate = found.average_frame_rate;
  }
  input.start_time = known->start_time;
  input.duration = known->duration;
  input.bit_rate = known->bit_rate;
  input.duration_estimation_method = known->duration_method;
  return KnowsAllOf(input);
}

bool FindStreamInfo(AVFormatContext& input, const char* log_name) {
  const Stopwatch stopwatch;
  if (avformat_find_stream_info(&input, nullptr) < 0) {
    LogDebug("%s avformat_find_stream_info failed! probesize:%ld\n", log_name, input.probesize);
    return false;
  }
  LogDebug("%s avformat_find_stream_info:%ld\n", log_name, stopwatch.ElapsedMs());
  if (input.probesize >= kFullProbeSize || IsProbeComplete(input)) return true;
  LogDebug("%s failed! probesize:%ld\n", log_name, input.probesize);
  return false;
}

AVStream* GetUsableStream(const AVFormatContext& input, AVMediaType type) {
  AVStream* stream = GetFirstStreamOfType(input, type);
  return stream && HasParameters(*stream) ? stream : nullptr;
}

const AVCodec* FindDecoder(AVCodecID id) {
  const AVCodec* codec = nullptr;
  if (id == AV_CODEC_ID_VP8) codec = avcodec_find_decoder_by_name("libvpx");
  if (id == AV_CODEC_ID_VP9) codec = avcodec_find_decoder_by_name("libvpx-vp9");
  return codec ? codec : avcodec_find_decoder(id);
}

CodecPtr TryOpenDecoder(const AVCodec& codec, const AVStream& stream, int threads,
                        const StreamOrigin& origin) {
  CodecPtr decoder(avcodec_alloc_context3(&codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), stream.codecpar) < 0) return nullptr;
  decoder->pkt_timebase = stream.time_base;
  decoder->thread_count = threads;
  // Set before the open, which copies the settings into each frame thread.
  if (origin.x264_build && codec.id == AV_CODEC_ID_H264 &&
      av_opt_set_int(decoder->priv_data, "x264_build", *origin.x264_build, 0) < 0) {
    return nullptr;
  }
  const std::lock_guard lock(g_mutexFFmpeg);
  if (avcodec_open2(decoder.get(), &codec, nullptr) < 0) return nullptr;
  return decoder;
}

InputPtr OpenFile(const std::string& path, const InputOptions& options) {
  const std::string url = UrlOf(path);
  if (url.empty()) return nullptr;

  CaptureFfmpegLog();
  // A slow server is not to hold up the opening of every other file.
  std::unique_lock lock(g_mutexFFmpeg, std::defer_lock);
  if (url.starts_with(kFileProtocol)) lock.lock();
  const OpenDeadline deadline;
  const AVInputFormat* format = url.starts_with(kFileProtocol) ? ProbeFormat(url) : nullptr;
  if (format && !MayOpenAsProbed(*format, url.substr(kFileProtocol.size()))) {
    LogError("OpenInput: %s names files that it may not read", url.c_str());
    NoteRefusal();
    return nullptr;
  }
  // Only a local file is known again, and only when its header times every stream: elsewhere the
  // probe finds what the header cannot say.
  const std::optional<FileStamp> stamp =
      lock ? StampOf(url.substr(kFileProtocol.size())) : std::nullopt;
  for (const int64_t probe_size : {options.probe_size, kFullProbeSize}) {
    InputPtr input = OpenContainer(url, format);
    if (!input) break;
    const bool timed = HeaderTimesAllStreams(*input);
    if (timed && options.reads_video && RecallStreams(*input, url, stamp)) {
      input->probesize = kFullProbeSize;
      return input;
    }
    input->probesize = timed ? probe_size : kFullProbeSize;
    if (timed && !options.reads_video) DiscardDescribedVideo(*input);
    if (FindStreamInfo(*input, options.log_name)) {
      if (timed) RememberStreams(*input, url, stamp);
      input->probesize = kFullProbeSize;
      return input;
    }
    if (input->probesize >= kFullProbeSize) break;
  }
  return nullptr;
}

// The container's own lengths go from the first stamp to the last, and would leave out all but the
// last part's.
void StateContinuousLengths(AVFormatContext& input, const ClockRestarts& restarts) {
  input.duration = restarts.end_us - InputStartTime(input);
  for (const auto& [index, end_us] : restarts.stream_ends_us) {
    // A probe of another size may have found other streams.
    if (index >= static_cast<int>(input.nb_streams)) continue;
    AVStream& stream = *input.streams[index];
    const int64_t start_us = ToMicroseconds(stream.start_time, stream.time_base).value_or(0);
    stream.duration = av_rescale_q(end_us - start_us, kMicrosecondTimeBase, stream.time_base);
  }
}

}  // namespace

std::mutex g_mutexFFmpeg;

RefusalWatch::RefusalWatch() : refusals_(t_refusals) {}

bool RefusalWatch::Seen() const { return t_refusals != refusals_; }

InputPtr OpenInput(const std::string& path, const InputOptions& options) {
  InputPtr input = OpenFile(path, options);
  if (!input || !options.follows_clock_restarts) return input;
  const auto restarts = FindClockRestarts(path, *input);
  if (restarts) StateContinuousLengths(*input, *restarts);
  StateStreamEnds(path, *input, restarts);
  return input;
}

CodecPtr OpenDecoder(const AVStream& stream, int threads, const StreamOrigin& origin) {
  const AVCodec* codec = FindDecoder(stream.codecpar->codec_id);
  if (!codec) return nullptr;
  CodecPtr decoder = TryOpenDecoder(*codec, stream, std::max(threads, 1), origin);
  if (!decoder && threads > 1) decoder = TryOpenDecoder(*codec, stream, 1, origin);
  return decoder;
}

AVStream* GetFirstStreamOfType(const AVFormatContext& input, AVMediaType type) {
  for (AVStream* stream : StreamsOf(input)) {
    const bool is_cover = stream->disposition & AV_DISPOSITION_ATTACHED_PIC;
    if (stream->codecpar->codec_type == type && !is_cover) return stream;
  }
  return nullptr;
}

bool HasParameters(const AVStream& stream) {
  const AVCodecParameters& codec = *stream.codecpar;
  if (codec.codec_id == AV_CODEC_ID_NONE) return false;
  if (codec.codec_type == AVMEDIA_TYPE_VIDEO) return codec.width > 0 && codec.height > 0;
  return codec.ch_layout.nb_channels > 0 && codec.sample_rate > 0;
}

std::optional<MediaStreams> OpenStreams(const std::string& path, const InputOptions& options) {
  InputPtr input = OpenInput(path, options);
  if (!input) return std::nullopt;
  AVStream* video = GetUsableStream(*input, AVMEDIA_TYPE_VIDEO);
  AVStream* audio = GetUsableStream(*input, AVMEDIA_TYPE_AUDIO);
  auto restarts = FindClockRestarts(path, *input);
  return MediaStreams{std::move(input), video, audio, std::move(restarts)};
}

void KeepOnlyStreams(AVFormatContext& input, std::initializer_list<const AVStream*> kept) {
  for (AVStream* stream : StreamsOf(input)) {
    if (std::ranges::count(kept, stream) == 0) stream->discard = AVDISCARD_ALL;
  }
}

PacketPtr NextPacket(AVFormatContext& input) {
  PacketPtr packet = NewPacket();
  return av_read_frame(&input, packet.get()) >= 0 ? std::move(packet) : nullptr;
}

PacketPtr NextPacket(MediaStreams& media) {
  PacketPtr packet = NextPacket(*media.input);
  if (packet && media.restarts) {
    FollowOn(*media.restarts, *media.input->streams[packet->stream_index], *packet, media.part);
  }
  return packet;
}

bool SeekBackTo(MediaStreams& media, int64_t time_us) {
  AVFormatContext& input = *media.input;
  const AVStream* by = media.video ? media.video : media.audio;
  if (media.restarts && by) return SeekByContinuousTime(*media.restarts, input, *by, time_us);
  return av_seek_frame(&input, -1, time_us, AVSEEK_FLAG_BACKWARD) >= 0;
}

std::optional<AVRational> FrameRateOf(const AVStream& video) {
  for (const AVRational rate : {video.avg_frame_rate, video.r_frame_rate}) {
    if (rate.num > 0 && rate.den > 0) return rate;
  }
  return std::nullopt;
}

int64_t FrameInterval(std::optional<AVRational> rate) {
  return rate ? std::max<int64_t>(av_rescale(kSecond, rate->den, rate->num), 1)
              : kUnknownFrameIntervalUs;
}

int CheckStreamSpecifier(const AVFormatContext& context, const AVStream& stream,
                         const std::string& specifier) {
  // FFmpeg changes neither, and logs a malformed specifier itself.
  const int result = avformat_match_stream_specifier(
      const_cast<AVFormatContext*>(&context), const_cast<AVStream*>(&stream), specifier.c_str());
  return result < 0 ? AVERROR(EINVAL) : std::min(result, 1);
}

int StreamRotation(const AVStream& stream) {
  constexpr size_t kMatrixBytes = 9 * sizeof(int32_t);
  size_t bytes = 0;
  const uint8_t* matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &bytes);
  if (!matrix || bytes < kMatrixBytes) return 0;
  const double counter_clockwise =
      av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
  if (std::isnan(counter_clockwise)) return 0;
  return static_cast<int>(std::lround(-counter_clockwise / 90) + 4) % 4 * 90;
}

int64_t InputStartTime(const AVFormatContext& input) {
  return IsSaneTime(input.start_time) ? input.start_time : 0;
}

std::optional<int64_t> ToMicroseconds(int64_t stamp, AVRational time_base) {
  if (stamp == AV_NOPTS_VALUE) return std::nullopt;
  // A damaged file may hold any number; sums of times must not overflow.
  const int64_t time_us = av_rescale_q(stamp, time_base, kMicrosecondTimeBase);
  return IsSaneTime(time_us) ? std::optional(time_us) : std::nullopt;
}

std::optional<int64_t> PacketTime(const AVPacket& packet, AVRational time_base) {
  return ToMicroseconds(packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts, time_base);
}

}  // namespace tavrel
