/*
 * Stores the caller's choices in the settings that the encoder inherits, for apiEncoderEncode to
 * check and use. Bit rates and the upper thread count are limited here, while sizes, frame rates
 * and PCM formats are stored as given and judged only at the start. Nothing here locks, so call
 * these before the encoder starts.
 */
#include <algorithm>

#include "media/encode/encoder.h"
#include "platform/error.h"
#include "platform/log.h"
#include "platform/text.h"

namespace tavrel {
namespace {

constexpr int kBitsPerKbit = 1000;
constexpr int kUselessVideoKbit = 20;
constexpr int kMinAudioKbit = 16;
constexpr int kMaxKbit = 100'000;
constexpr int kMaxThreads = 4;

}  // namespace

// The size is only logged; what counts is that the call turns the video stream on.
void apiEncoderSetInputSize(RtmpContext& encoder, Size size) {
  LogDebug("apiEncoderSetInputSize %dx%d \n", size.width, size.height);
  encoder.video_enabled = true;
}

void apiEncoderSetOutputSize(RtmpContext& encoder, Size size) {
  LogDebug("apiEncoderSetOutputSize %dx%d \n", size.width, size.height);
  encoder.out_size = size;
}

int apiEncoderSetOutputPath(RtmpContext& encoder, const std::string& path) {
  if (path.empty()) return Fail(ErrorKind::BadArgument);
  encoder.filename = path;
  return kOk;
}

void apiEncoderSetFps(RtmpContext& encoder, double fps) {
  LogDebug("apiEncoderSetFps %.3f \n", fps);
  encoder.fps = fps;
}

void apiEncoderSetVideoBitrate(RtmpContext& encoder, int kbit_per_second) {
  // Rates up to 20 select the default of 200,000 bits, while 21 gives 21,000. The cap comes before
  // the multiplication, so the product cannot overflow an int.
  encoder.video_bit_rate = kbit_per_second <= kUselessVideoKbit
                               ? EncoderSettings().video_bit_rate
                               : std::min(kbit_per_second, kMaxKbit) * kBitsPerKbit;
}

int apiEncoderSetVideoCodec(RtmpContext& encoder, const std::string& name) {
  if (name.empty()) return Fail(ErrorKind::BadArgument);
  LogDebug("apiEncoderSetVideoCodec %s \n", name.c_str());
  const std::string brand = ToLower(name);
  const bool mpeg4 = brand == "xvid" || brand == "divx";
  encoder.video_codec = mpeg4 ? "mpeg4" : name;
  // Both brands have exactly the four letters that the tag needs, in lower case. Any other name
  // resets the tag, so that an earlier brand's does not linger.
  encoder.codec_tag = mpeg4 ? MKTAG(brand[0], brand[1], brand[2], brand[3]) : 0;
  return kOk;
}

void apiEncoderSetAudioInput(RtmpContext& encoder, PcmFormat format) {
  encoder.audio_in = format;
  encoder.audio_enabled = true;
}

void apiEncoderSetAudioOutput(RtmpContext& encoder, PcmFormat format) {
  encoder.audio_out = format;
}

void apiEncoderSetAudioBitrate(RtmpContext& encoder, int kbit_per_second) {
  // Unlike the video rate, a low value is raised to the minimum: 0 gives 16,000 bits.
  encoder.audio_bit_rate = std::clamp(kbit_per_second, kMinAudioKbit, kMaxKbit) * kBitsPerKbit;
}

int apiEncoderSetAudioCodec(RtmpContext& encoder, const std::string& name) {
  // An empty name keeps the earlier choice, where the video setter reports a bad argument.
  if (name.empty()) return 0;
  LogDebug("apiEncoderSetAudioCodec codec:%s\r\n", name.c_str());
  encoder.audio_codec = name;
  return kOk;
}

void apiEncoderSetEnocdeThreads(RtmpContext& encoder, int count) {
  LogDebug("apiEncoderSetEnocdeThreads %d \n", count);
  encoder.threads = std::min(count, kMaxThreads);
}

void apiEncoderSetCopyStream(RtmpContext& encoder, const AVStream& source) {
  encoder.copy_stream = &source;
  encoder.video_enabled = true;
}

}  // namespace tavrel
