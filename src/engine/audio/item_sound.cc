#include "engine/audio/item_sound.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_effects.h"
#include "platform/log.h"

namespace tavrel {
namespace {

// A timeline range must be longer than its cut by more than rounding to count as outlasting it.
constexpr int64_t kRoundingSlack = 100;

// A loop up to this long is kept in memory, in place of a seek in every round.
constexpr int64_t kMaxKeptLoop = kSecond;

// A cut in sample frames of its file.
struct Cut {
  int64_t start = 0;
  int64_t length = 0;
  bool loops = false;
};

Cut CutOf(const AudioMedia& item, PcmFormat format, int64_t file_duration) {
  const int64_t start = std::max<int64_t>(item.cut.start, 0);
  const int64_t first = format.FrameAt(start);
  if (item.cut.IsOpen()) return {first, INT64_MAX};

  const auto frames_until = [&](int64_t end) { return format.FrameAt(end) - first; };
  const auto outlasts = [&](int64_t end) {
    const int64_t played = std::llround(static_cast<double>(end - start) / item.speed);
    return item.timeline.IsOpen() || item.timeline.Length() > played + kRoundingSlack;
  };
  const int64_t loop_end = file_duration > 0 ? std::min(item.cut.end, file_duration) : item.cut.end;
  if (item.loop && outlasts(loop_end) && frames_until(loop_end) > 0) {
    return {first, frames_until(loop_end), true};
  }
  // Where the range is meant to end with the cut, rounding must not leave its last samples silent.
  return {first, frames_until(item.cut.end + (outlasts(item.cut.end) ? 0 : kRoundingSlack))};
}

// Plays a cut from `offset` on: over and over, or once and then silence.
class CutSource : public SoundSource {
 public:
  CutSource(AudioReaderCtx& reader, Cut cut, int64_t offset)
      : reader_(reader), format_(reader.target), cut_(cut), offset_(offset) {}

  int Read(std::span<int16_t> samples) override {
    while (!samples.empty()) {
      if (cut_.loops) offset_ %= cut_.length;
      if (offset_ >= cut_.length) break;
      const int64_t frames =
          std::min(std::ssize(samples) / format_.channels, cut_.length - offset_);
      const std::span part = samples.first(frames * format_.channels);
      const bool kept = cut_.loops && cut_.length <= format_.FrameAt(kMaxKeptLoop);
      if (const int result = kept ? ReadKept(part) : Decode(offset_, part); result < 0) {
        return result;
      }
      offset_ += frames;
      samples = samples.subspan(part.size());
    }
    std::ranges::fill(samples, 0);
    return kOk;
  }

 private:
  int ReadKept(std::span<int16_t> samples) {
    if (kept_.empty()) {
      kept_.resize(cut_.length * format_.channels);
      if (const int result = Decode(0, kept_); result < 0) return result;
    }
    std::copy_n(kept_.begin() + offset_ * format_.channels, samples.size(), samples.begin());
    return kOk;
  }

  // What lies beyond the end of the file is silence.
  int Decode(int64_t offset, std::span<int16_t> samples) {
    if (offset != reader_offset_) {
      const int result = AudioSeek(reader_, format_.TimeOf(cut_.start + offset));
      if (result < 0) return result;
    }
    const int frames = AudioGetData(reader_, samples);
    if (frames < 0) return frames;
    std::ranges::fill(samples.subspan(static_cast<size_t>(frames) * format_.channels), 0);
    reader_offset_ = offset + std::ssize(samples) / format_.channels;
    return kOk;
  }

  AudioReaderCtx& reader_;
  const PcmFormat format_;
  const Cut cut_;
  int64_t offset_;
  std::optional<int64_t> reader_offset_;
  std::vector<int16_t> kept_;
};

// The settings that shape the sound itself.
AudioMedia WithoutVolume(AudioMedia item) {
  item.factor = 1;
  item.fade_in = item.fade_out = 0;
  return item;
}

}  // namespace

int ItemSound::SlideOpenAudioMedia() {
  const std::lock_guard lock(open_mutex_);
  if (reader_) return kOk;
  std::unique_ptr<AudioReaderCtx> reader = AudioLoad2(path_);
  const int result = reader ? AudioSetOutFormat(*reader, format_) : Fail(ErrorKind::MediaNotOpened);
  if (result < 0) {
    LogError("AudioLoad2 Failed! %s errorcode:%d", path_.c_str(), result);
    return result;
  }
  reader_ = std::move(reader);
  return kOk;
}

int ItemSound::Read(const AudioMedia& item, int64_t frame, std::span<int16_t> samples) {
  if (AudioMedia settings = WithoutVolume(item);
      !source_ || frame != next_frame_ || settings != settings_) {
    if (const int result = Restart(item, frame); result < 0) return result;
    settings_ = std::move(settings);
  }
  next_frame_ = frame + std::ssize(samples) / format_.channels;
  return source_->Read(samples);
}

int ItemSound::Restart(const AudioMedia& item, int64_t frame) {
  LogDebug("ThreadDispatchAudio ReOpen:%s seek_time:%ld filter:%d", path_.c_str(),
           format_.TimeOf(frame), item.effect);
  source_.reset();
  if (const int result = SlideOpenAudioMedia(); result < 0) return result;
  const int64_t cut_end = item.cut.IsOpen() ? reader_->duration : item.cut.end;
  if (cut_end > 0 && cut_end <= item.cut.start) return Fail(ErrorKind::BadArgument);

  const auto played = static_cast<double>(frame - TimelineFrame(format_, item.timeline.start));
  std::unique_ptr<SoundSource> source = std::make_unique<CutSource>(
      *reader_, CutOf(item, format_, reader_->duration), std::llround(played * item.speed));
  if (const int result = AddItemProcessors(item, format_, source); result < 0) return result;
  source_ = std::move(source);
  return kOk;
}

}  // namespace tavrel
