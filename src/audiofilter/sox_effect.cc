/*
 * Feeds samples to a SoX chain on a worker thread through two rings. fillBuffer writes to input_,
 * where TakeInput fetches them for the chain; GiveOutput puts the results into output_, where
 * getBuff collects them. All sides share mutex_ and changed_, and the flags tell the worker when
 * to end or rebuild the chain. Input is refused until startProcess has been called.
 */
#include "audiofilter/sox_effect.h"

#include <pthread.h>

#include "audiofilter/sox_chain.h"

namespace tavrel {
namespace {

// The rings count samples, not frames: at 44100 this is 176400, or 2 seconds of stereo, and the
// output ring holds ten times that.
constexpr double kInputRingPerRate = 4;
constexpr double kOutputRingPerRate = 10 * kInputRingPerRate;

}  // namespace

SoxEffect::SoxEffect(double sample_rate, int channels)
    : settings_{.sample_rate = sample_rate, .channels = channels},
      input_(static_cast<size_t>(sample_rate * kInputRingPerRate)),
      output_(static_cast<size_t>(sample_rate * kOutputRingPerRate)) {}

// The index is not checked here. A pitch index of 6, for one, gives a chain that passes the sound
// unchanged.
bool SoxEffect::setEffect(SoxType type, int index) {
  if (type > SoxType::Custom) return false;
  const std::lock_guard lock(mutex_);
  settings_.type = type;
  settings_.index = index;
  rebuild_ = true;
  changed_.notify_all();
  return true;
}

void SoxEffect::setReverbEffect(const SoxReverb& reverb) {
  {
    const std::lock_guard lock(mutex_);
    settings_.type = SoxType::CustomReverb;
    settings_.reverb = reverb;
  }
  // Called after the lock is released, because it locks mutex_ itself.
  apiSoxClearBuffer();
}

bool SoxEffect::setCustomEffect(const std::string& name, const std::string& arguments) {
  if (name.empty() || arguments.empty()) return false;
  const std::lock_guard lock(mutex_);
  if (settings_.type <= SoxType::None) settings_.type = SoxType::Custom;
  settings_.custom = {name, SplitSoxArguments(arguments, '|'), /*essential=*/true};
  return true;
}

void SoxEffect::startProcess() {
  stopProcess();
  const std::lock_guard lock(mutex_);
  input_.clear();
  output_.clear();
  // The worker first needs mutex_, held here, so it cannot look at running_ and rebuild_ before
  // they are set. Otherwise it could end at once.
  worker_ = std::thread(&SoxEffect::ProcessThread, this);
  running_ = rebuild_ = true;
}

void SoxEffect::stopProcess() {
  {
    const std::lock_guard lock(mutex_);
    running_ = false;
    changed_.notify_all();
  }
  // Joins without the lock, which the worker needs in order to see that running_ is false.
  if (worker_.joinable()) worker_.join();
}

bool SoxEffect::fillBuffer(std::span<const int32_t> samples) {
  const std::lock_guard lock(mutex_);
  if (!running_ || samples.size() > input_.room()) return false;
  input_.write(samples);
  // Makes AwaitOutput wait for the chain to work on the new samples instead of giving up at once.
  starved_ = false;
  changed_.notify_all();
  return true;
}

size_t SoxEffect::getBuff(std::span<int32_t> samples) {
  const std::lock_guard lock(mutex_);
  // Only a full ring can have GiveOutput waiting. It wakes once the lock is free, after the read
  // has made room.
  if (output_.room() == 0) changed_.notify_all();
  return output_.read(samples);
}

bool SoxEffect::AwaitOutput() {
  std::unique_lock lock(mutex_);
  // A starved chain with a rebuild pending is still waited for, as it may give out what its
  // effects hold.
  changed_.wait(lock,
                [this] { return output_.size() > 0 || !running_ || (starved_ && !rebuild_); });
  return output_.size() > 0;
}

void SoxEffect::apiSoxClearBuffer() {
  const std::lock_guard lock(mutex_);
  input_.clear();
  output_.clear();
  rebuild_ = discard_ = true;
  changed_.notify_all();
}

void SoxEffect::ProcessThread() {
  pthread_setname_np(pthread_self(), "tavrel-sox");
  std::unique_lock lock(mutex_);
  try {
    const SoxEnds ends{[this](std::span<int32_t> samples) { return TakeInput(samples); },
                       [this](std::span<const int32_t> samples) { return GiveOutput(samples); }};
    // A chain that ends unasked, as after an effect that trims, is not built again.
    for (bool built = true; built && running_ && rebuild_; lock.lock()) {
      // Cleared under the lock before the settings are copied, so a change made while the chain
      // runs sets rebuild_ again and brings another round.
      rebuild_ = discard_ = starved_ = false;
      const SoxSettings settings = settings_;
      lock.unlock();
      built = RunSoxChain(settings, ends);
    }
  } catch (const std::exception&) {
    if (!lock) lock.lock();
  }
  running_ = false;
  changed_.notify_all();
}

size_t SoxEffect::TakeInput(std::span<int32_t> samples) {
  const size_t channels = settings_.channels;
  std::unique_lock lock(mutex_);
  while (running_ && !rebuild_) {
    // Part of a frame stays in the ring until the rest comes: of 5 stereo samples, 4 are read.
    if (const size_t whole_frames = input_.size() - input_.size() % channels) {
      return input_.read(samples.first(std::min(samples.size(), whole_frames)));
    }
    starved_ = true;
    changed_.notify_all();
    changed_.wait(lock);
  }
  // Ends the stream, upon which SoX drains the effects. After setEffect, input still in the ring
  // goes to the next chain.
  return 0;
}

bool SoxEffect::GiveOutput(std::span<const int32_t> samples) {
  std::unique_lock lock(mutex_);
  while (!samples.empty()) {
    // A full ring holds the chain back until getBuff makes room. A rebuild alone does not stop it,
    // so the old effects can play out.
    changed_.wait(lock, [this] { return output_.room() > 0 || !running_ || discard_; });
    if (!running_ || discard_) return false;
    samples = samples.subspan(output_.write(samples));
    changed_.notify_all();
  }
  return true;
}

}  // namespace tavrel
