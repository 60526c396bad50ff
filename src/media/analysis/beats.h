#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/analysis/onset_curve.h"
#include "media/decode/audio_reader.h"

namespace tavrel {

/// Finds the beats of music. One thread at a time uses it.
struct CaDenceCtx {
  std::unique_ptr<AudioReaderCtx> reader;   ///< The range that is yet to be analysed.
  std::optional<CaDenceAnalyzer> analyzer;  ///< All ranges analysed so far, end to end.
  std::vector<float> beat_times;            ///< The list last picked, in seconds.
};

int OpenBeatRange(CaDenceCtx& beats, const std::string& path, int64_t start_us, int64_t end_us);

/// Adds the open range to the analysis, and closes it.
int AnalyseBeatRange(CaDenceCtx& beats);

/// Renews `beat_times`. They stay as they are when the analysis gives no list.
int PickBeats(CaDenceCtx& beats, float ratio);

}  // namespace tavrel
