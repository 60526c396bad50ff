/*
 * Translates the context's output settings into those of the video, audio and GIF encoders.
 * Settings that are zero, negative or empty fall back to a default here or leave the encoder's own
 * choice alone. The matrix is chosen apart from the stream setup, because the caller needs the
 * same one for the frames that it feeds in.
 */
#include "engine/export/encoder_setup.h"

#include <algorithm>
#include <limits>

#include "platform/log.h"
#include "platform/threads.h"

namespace tavrel {
namespace {

constexpr int kBitsPerKbit = 1000;
constexpr int kDefaultVideoKbitRate = 768;
constexpr int kLargestVideoKbitRate = 100'000;
constexpr int kDefaultAudioBitrate = 128'000;
constexpr int64_t kIndexBytesPerSecond = 1200;

// Accepts kilobits or bits per second and tells them apart by size: 5000 stays 5000, while
// 2,000,000 is taken as bits and becomes 2000.
int VideoKbitRate(int setting) {
  if (setting <= 0) return kDefaultVideoKbitRate;
  return setting > kLargestVideoKbitRate ? setting / kBitsPerKbit : setting;
}

// Grows with the length, so 90 seconds reserve 108,000 bytes. Less than a second counts as one,
// and the cap keeps the cast within int.
int IndexReserve(int64_t total_time) {
  const int64_t seconds = std::max<int64_t>(total_time / kSecond, 1);
  return static_cast<int>(
      std::min<int64_t>(seconds * kIndexBytesPerSecond, std::numeric_limits<int>::max()));
}

// 0 leaves the count to the encoder, whatever the timeline holds; a retry asks for one.
int EncoderThreads(const SlideCtx& slide) { return std::max(slide.decode_threads.load(), 0); }

PcmFormat AudioFormat(SlideCtx& slide) {
  const std::lock_guard lock(slide.audio_mutex);
  return slide.audio_format;
}

// BT.601 keeps the tags that players have always been given for it.
ColorTags TagsOf(YuvMatrix matrix) {
  if (matrix != YuvMatrix::Bt709) return {};
  return {AVCOL_SPC_BT709, AVCOL_PRI_BT709, AVCOL_TRC_BT709};
}

}  // namespace

YuvMatrix OutputMatrix(SlideCtx& slide) {
  const std::lock_guard lock(slide.frame_mutex);
  const auto video = std::ranges::find_if(
      slide.media_list, [](const auto& media) { return IsVideo(SourceOf(*media).media_type); });
  if (video == slide.media_list.end()) return YuvMatrix::Bt601;
  const YuvMatrix matrix = SourceOf(**video).matrix;
  // Only the first video decides, and a matrix other than BT.709 ends up as BT.601.
  return matrix == YuvMatrix::Bt709 ? matrix : YuvMatrix::Bt601;
}

int SetUpVideoStream(SlideCtx& slide, Size size, YuvMatrix matrix, RtmpContext& encoder) {
  const OutputSettings& output = slide.output;
  encoder.colors = TagsOf(matrix);
  apiEncoderSetInputSize(encoder, size);
  apiEncoderSetOutputSize(encoder, size);
  apiEncoderSetVideoBitrate(encoder, VideoKbitRate(output.video_bitrate));
  apiEncoderSetFps(encoder, slide.fps);
  apiEncoderSetEnocdeThreads(encoder, EncoderThreads(slide));
  if (!output.video_profile.empty()) encoder.x264_profile = output.video_profile;
  encoder.gop_seconds = output.key_frame;
  if (output.faststart_request) {
    encoder.index_reserve = IndexReserve(slide.total_time);
    LogDebug("apiEditMedia moov_size:%d \n", encoder.index_reserve);
  }
  // A named codec is applied only when no hardware encoder is asked for.
  if (output.hw_encoder || output.vcodec.empty()) return kOk;
  return apiEncoderSetVideoCodec(encoder, output.vcodec);
}

int SetUpAudioStream(SlideCtx& slide, RtmpContext& encoder) {
  const OutputSettings& output = slide.output;
  const PcmFormat format = AudioFormat(slide);
  const int bitrate = output.audio_bitrate > 0 ? output.audio_bitrate : kDefaultAudioBitrate;
  apiEncoderSetAudioInput(encoder, format);
  apiEncoderSetAudioOutput(encoder, format);
  // The setting is in bits per second but the encoder takes kilobits: 128,000 becomes 128.
  apiEncoderSetAudioBitrate(encoder, bitrate / kBitsPerKbit);
  encoder.pace_audio_by_video = false;
  return output.acodec.empty() ? kOk : apiEncoderSetAudioCodec(encoder, output.acodec);
}

// Frames are shared out over as many workers as there are processors.
void SetUpGif(const SlideCtx& slide, Size size, GifEncoderCtx& gif) {
  gif.size = size;
  gif.frame_rate = slide.fps;
  gif.worker_count = GetProcessorCount();
}

}  // namespace tavrel
