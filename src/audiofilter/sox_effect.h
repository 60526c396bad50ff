#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "audiofilter/sox_ring.h"
#include "audiofilter/sox_settings.h"

namespace tavrel {

/// Runs a stream of interleaved 32-bit samples through SoX effects, on a thread of its own. One
/// thread at a time calls it. Any number of processors may run side by side.
class SoxEffect {
 public:
  /// Both must be above 0.
  SoxEffect(double sample_rate, int channels);
  ~SoxEffect() { stopProcess(); }

  /// A running chain gives out what it still holds, and is built anew. False for an unknown type.
  bool setEffect(SoxType type, int index);

  /// Also drops all samples on their way, as apiSoxClearBuffer does.
  void setReverbEffect(const SoxReverb& reverb);

  /// An effect by its SoX name, with its arguments joined by '|', for the next build. It runs alone
  /// or before a reverb. False when either text is empty.
  bool setCustomEffect(const std::string& name, const std::string& arguments);

  void startProcess();
  void stopProcess();

  /// Takes all of the samples; or none, when they do not fit or the processor does not run.
  bool fillBuffer(std::span<const int32_t> samples);

  /// Copies the processed samples that are ready, without waiting, and returns their number.
  size_t getBuff(std::span<int32_t> samples);

  /// Waits until there are processed samples. False when none can come without more input.
  bool AwaitOutput();

  /// Drops all samples on their way, those inside the effects too.
  void apiSoxClearBuffer();

 private:
  void ProcessThread();
  size_t TakeInput(std::span<int32_t> samples);
  bool GiveOutput(std::span<const int32_t> samples);

  std::mutex mutex_;  ///< Guards all below but the thread.
  std::condition_variable changed_;
  SoxSettings settings_;
  SoxRing input_;
  SoxRing output_;
  bool running_ = false;
  bool rebuild_ = false;
  bool discard_ = false;  ///< What the present chain still gives out is unwanted.
  bool starved_ = false;  ///< The chain waits for input.
  std::thread worker_;
};

}  // namespace tavrel
