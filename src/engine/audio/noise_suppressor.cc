/*
 * Takes noise out of 16-bit sound with WebRTC's audio processing, which runs here at 48 kHz. Start
 * makes the two resamplers and the suppressor and must succeed before the first Process. Process
 * resamples its input into `full_`, has DeNoise clean each whole 10 ms frame there, and resamples
 * the frame back to the sound's own rate. What does not fill a frame waits for the next call, so a
 * call can return less than it was given, or nothing.
 */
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

// The suppressor's full band, at which it cleans every channel on its own.
constexpr int kSuppressorRate = 48'000;
// 480 samples of one channel, as ProcessStream takes exactly 10 ms at a time.
constexpr size_t kFrameSamples = PcmFormat{1, kSuppressorRate}.FrameAt(10 * kMillisecond);

// The overlap of the suppressor's windows, 6 ms, and the lag of its three band filters.
constexpr size_t kDelaySamples = 288 + 46;

// A resampled sound can pass full scale, where the suppressor would clip.
constexpr float kHeadroom = 2;

template <typename From, typename To>
int AppendResampled(SwrContext& resampler, const From* input, size_t frames,
                    std::vector<To>& output, size_t output_channels) {
  const size_t held = output.size();
  // This is an upper bound, so the buffer is cut back afterwards. With 2 channels, 100 samples
  // held and room for 500 frames it grows to 1100, and if 480 frames are made it shrinks to 1060.
  const int room = std::max(swr_get_out_samples(&resampler, static_cast<int>(frames)), 1);
  output.resize(held + room * output_channels);
  auto* from = reinterpret_cast<const uint8_t*>(input);
  auto* to = reinterpret_cast<uint8_t*>(output.data() + held);
  const int made = swr_convert(&resampler, &to, room, &from, static_cast<int>(frames));
  // After an error `made` is negative, and the output returns to its former length.
  output.resize(held + std::max(made, 0) * output_channels);
  return made < 0 ? Fail(ErrorKind::AudioFilter) : kOk;
}

class NoiseSuppressor : public SoundProcessor {
 public:
  using SoundProcessor::SoundProcessor;

  int Start(int level) {
    // Floats can hold the peaks beyond full scale that resampling adds, until DeNoise scales them
    // down.
    const SampleFormat inside =
        SampleFormatOf({format_.channels, kSuppressorRate}, AV_SAMPLE_FMT_FLT);
    down_ = MakeResampler(SampleFormatOf(format_), inside);
    up_ = MakeResampler(inside, SampleFormatOf(format_));
    if (!down_ || !up_) return Fail(ErrorKind::AudioFilter);

    webrtc_.reset(webrtc::AudioProcessing::Create());
    if (!webrtc_) {
      LogError("WebRtcNs_Create Failed!");
      return Fail(ErrorKind::OutOfMemory);
    }
    // WebRTC's levels begin at 0, so level 1 becomes its lowest. A level above the highest counts
    // as the highest.
    const int policy = std::min<int>(level, TAVREL_NOISE_SUPPRESSION_VERY_HIGH) - 1;
    webrtc::NoiseSuppression& suppression = *webrtc_->noise_suppression();
    if (suppression.set_level(static_cast<webrtc::NoiseSuppression::Level>(policy)) < 0 ||
        suppression.Enable(true) < 0) {
      LogError("WebRtcNs_Init Failed!");
      return Fail(ErrorKind::BadArgument);
    }
    planes_.assign(format_.channels, std::vector<float>(kFrameSamples));
    return kOk;
  }

 private:
  int Process(std::span<const int16_t> input, std::vector<int16_t>& output) override {
    const size_t channels = format_.channels;
    const size_t block = kFrameSamples * channels;
    int result = AppendResampled(*down_, input.data(), input.size() / channels, full_, channels);
    // If 300 frames wait and 300 more arrive, 480 are cleaned and 120 stay.
    while (result >= 0 && full_.size() >= block) {
      DeNoise(std::span(full_).first(block));
      // The suppressor's lag is dropped once, from the first frame, so that the sound keeps its
      // place in time. That frame passes on 480 - 334 = 146 samples of each channel, and later
      // ones all 480.
      const size_t skipped = std::exchange(delay_left_, 0);
      result = AppendResampled(*up_, full_.data() + skipped * channels, kFrameSamples - skipped,
                               output, channels);
      full_.erase(full_.begin(), full_.begin() + std::ptrdiff_t(block));
    }
    return result;
  }

  // Cleans 10 ms of interleaved sound in place. A frame that cannot be cleaned stays as it is.
  void DeNoise(std::span<float> frame) {
    const size_t channels = planes_.size();
    std::vector<float*> pointers;
    for (size_t channel = 0; channel < channels; ++channel) {
      for (size_t i = 0; i < kFrameSamples; ++i) {
        // WebRTC wants an array for each channel. In stereo, sample 3 of channel 1 comes from
        // frame[7].
        planes_[channel][i] = frame[i * channels + channel] / kHeadroom;
      }
      pointers.push_back(planes_[channel].data());
    }
    const webrtc::StreamConfig config(kSuppressorRate, static_cast<int>(channels));
    // Input and output are the same planes. `frame` is written only after success, which is what
    // leaves a failed frame unchanged.
    if (webrtc_->ProcessStream(pointers.data(), config, config, pointers.data()) < 0) {
      LogDebug("webrtc ds failed");
      return;
    }
    for (size_t channel = 0; channel < channels; ++channel) {
      for (size_t i = 0; i < kFrameSamples; ++i) {
        frame[i * channels + channel] = planes_[channel][i] * kHeadroom;
      }
    }
  }

  ResamplerPtr down_;
  ResamplerPtr up_;
  std::unique_ptr<webrtc::AudioProcessing> webrtc_;
  std::vector<float> full_;                 // Interleaved, at the suppressor's rate.
  std::vector<std::vector<float>> planes_;  // One 10 ms frame of each channel.
  // Counted for one channel, so it is multiplied by the channels where it indexes `full_`.
  size_t delay_left_ = kDelaySamples;
};

}  // namespace

// The suppressor takes over `sound` at once, so it is handed back even when Start fails. The
// caller must then drop the chain unread, as its resamplers may be null.
int AddNoiseSuppressor(int level, PcmFormat format, std::unique_ptr<SoundSource>& sound) {
  auto suppressor = std::make_unique<NoiseSuppressor>(std::move(sound), format);
  const int result = suppressor->Start(level);
  sound = std::move(suppressor);
  return result;
}

}  // namespace tavrel
