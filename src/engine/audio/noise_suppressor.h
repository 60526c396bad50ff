#pragma once

#include <memory>

#include "engine/audio/sound_source.h"

namespace tavrel {

/// Puts WebRTC's noise suppressor behind `sound`, at a TavrelNoiseSuppression level that is not
/// off.
int AddNoiseSuppressor(int level, PcmFormat format, std::unique_ptr<SoundSource>& sound);

}  // namespace tavrel
