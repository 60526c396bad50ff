#include "engine/audio/noise_suppressor.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <utility>

#include "media/resampler.h"
#include "platform/error.h"
#include "platform/log.h"
#include "tavrel/sound_effects.h"

namespace tavrel {
namespace {

constexpr PcmFormat kSuppressorFormat{1, 32'000};
constexpr size_t kFrameSamples = kSuppressorFormat.FrameAt(10 * kMillisecond);

// The overlap of the suppressor's windows, and the lag of its band filters.
constexpr size_t kDelaySamples = 192 + 4;

// Mixing channels down can pass full scale, where the suppressor would clip.
constexpr float kHeadroom = 2;

template <typename From, typename To>
int AppendResampled(SwrContext& resampler, const From* input, size_t frames,
                    std::vector<To>& output, size_t output_channels) {
  const size_t held = output.size();
  const int room = std::max(swr_get_out_samples(&resampler, static_cast<int>(frames)), 1);
  output.resize(held + room * output_channels);
  auto* from = reinterpret_cast<const uint8_t*>(input);
  auto* to = reinterpret_cast<uint8_t*>(output.data() + held);
  const int made = swr_convert(&resampler, &to, room, &from, static_cast<int>(frames));
  output.resize(held + std::max(made, 0) * output_channels);
  return made < 0 ? Fail(ErrorKind::AudioFilter) : kOk;
}

class NoiseSuppressor : public SoundProcessor {
 public:
  using SoundProcessor::SoundProcessor;

  int Start(int level) {
    const SampleFormat inside = SampleFormatOf(kSuppressorFormat, AV_SAMPLE_FMT_FLT);
    down_ = MakeResampler(SampleFormatOf(format_), inside);
    up_ = MakeResampler(inside, SampleFormatOf(format_));
    if (!down_ || !up_) return Fail(ErrorKind::AudioFilter);

    webrtc_.reset(webrtc::AudioProcessing::Create());
    if (!webrtc_) {
      LogError("WebRtcNs_Create Failed!");
      return Fail(ErrorKind::OutOfMemory);
    }
    const int policy = std::min<int>(level, TAVREL_NOISE_SUPPRESSION_VERY_HIGH) - 1;
    webrtc::NoiseSuppression& suppression = *webrtc_->noise_suppression();
    if (suppression.set_level(static_cast<webrtc::NoiseSuppression::Level>(policy)) < 0 ||
        suppression.Enable(true) < 0) {
      LogError("WebRtcNs_Init Failed!");
      return Fail(ErrorKind::BadArgument);
    }
    return kOk;
  }

 private:
  int Process(std::span<const int16_t> input, std::vector<int16_t>& output) override {
    int result = AppendResampled(*down_, input.data(), input.size() / format_.channels, mono_, 1);
    while (result >= 0 && mono_.size() >= kFrameSamples) {
      DeNoise(std::span(mono_).first(kFrameSamples));
      const size_t skipped = std::exchange(delay_left_, 0);
      result = AppendResampled(*up_, mono_.data() + skipped, kFrameSamples - skipped, output,
                               format_.channels);
      mono_.erase(mono_.begin(), mono_.begin() + kFrameSamples);
    }
    return result;
  }

  // A frame that cannot be cleaned stays as it is.
  void DeNoise(std::span<float> frame) {
    const webrtc::StreamConfig config(kSuppressorFormat.sample_rate, kSuppressorFormat.channels);
    float* const channel = frame.data();
    for (float& sample : frame) sample /= kHeadroom;
    if (webrtc_->ProcessStream(&channel, config, config, &channel) < 0) {
      LogDebug("webrtc ds failed");
    }
    for (float& sample : frame) sample *= kHeadroom;
  }

  ResamplerPtr down_;
  ResamplerPtr up_;
  std::unique_ptr<webrtc::AudioProcessing> webrtc_;
  std::vector<float> mono_;
  size_t delay_left_ = kDelaySamples;
};

}  // namespace

int AddNoiseSuppressor(int level, PcmFormat format, std::unique_ptr<SoundSource>& sound) {
  auto suppressor = std::make_unique<NoiseSuppressor>(std::move(sound), format);
  const int result = suppressor->Start(level);
  sound = std::move(suppressor);
  return result;
}

}  // namespace tavrel
