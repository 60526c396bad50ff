#include "media/analysis/beats.h"

#include "platform/error.h"

namespace tavrel {
namespace {

constexpr int kLowestRate = 8'000;
constexpr int kHighestRate = 664'000;
constexpr size_t kBlockFrames = 16'384;

// The curve's frames and the reach of its peaks are counted in samples, so the music is analysed at
// one rate whatever its own, and every range goes on the same curve.
constexpr int kAnalysisRate = 44'100;

}  // namespace

int OpenBeatRange(CaDenceCtx& beats, const std::string& path, int64_t start_us, int64_t end_us) {
  beats.reader = AudioLoad2(path, start_us, end_us);
  if (beats.reader && beats.reader->source.sample_rate > kHighestRate) beats.reader.reset();
  return beats.reader ? kOk : Fail(ErrorKind::MediaLibrary);
}

int AnalyseBeatRange(CaDenceCtx& beats) {
  if (!beats.reader || beats.reader->source.sample_rate < kLowestRate) {
    return Fail(ErrorKind::BadArgument);
  }
  AudioReaderCtx& reader = *beats.reader;
  if (!beats.analyzer) beats.analyzer.emplace(kAnalysisRate);
  const int channels = reader.source.channels;
  const int set = AudioSetOutFormat(reader, {channels, kAnalysisRate});
  if (set < 0) return set;

  std::vector<int16_t> block(kBlockFrames * channels);
  while (const int frames = AudioGetData(reader, block)) {
    if (frames < 0) return frames;
    beats.analyzer->pushSamples(std::span(block).first(static_cast<size_t>(frames) * channels),
                                channels);
  }
  beats.reader.reset();
  return kOk;
}

int PickBeats(CaDenceCtx& beats, float ratio) {
  if (!beats.analyzer) return Fail(ErrorKind::BadArgument);
  if (auto times = beats.analyzer->getBeatTimes(ratio)) beats.beat_times = std::move(*times);
  return kOk;
}

}  // namespace tavrel
