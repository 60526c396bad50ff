#pragma once

#include <memory>

#include "engine/audio/audio_media.h"
#include "engine/audio/sound_source.h"

namespace tavrel {

/// Puts the processors that the item's settings ask for behind `sound`: the noise suppressor, the
/// change of speed, the SoX effect and the sound filter, in this order. A plain item gets none.
int AddItemProcessors(const AudioMedia& item, PcmFormat format,
                      std::unique_ptr<SoundSource>& sound);

}  // namespace tavrel
