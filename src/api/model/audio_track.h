#pragma once

#include <string>

#include "api/handles.h"
#include "engine/audio/audio_media.h"
#include "tavrel/types.h"

namespace tavrel {

struct VirtualVideo;

struct TrackSettings {
  std::string path;
  TimeRange cut;
  TimeRange timeline;
  double volume = 1;
  double speed = 1;
  int64_t fade_in = 0;
  int64_t fade_out = 0;
  int effect = 0;
  int ns_level = 0;
  bool loop = true;

  bool operator==(const TrackSettings&) const = default;
};

/// A sound on the timeline, with the engine's item for it.
struct TimelineSound {
  TrackSettings settings;
  bool dirty = true;                 ///< The engine has not seen the settings yet.
  AudioMedia* audio_item = nullptr;  ///< Stays null for a file without sound.
};

/// A background audio track.
struct VEAudioMedia : TimelineSound {
  using Handle = MemberHandle<TavrelAudioTrack, VEAudioMedia>;

  Handle handle{this};
  VirtualVideo* project = nullptr;
};

}  // namespace tavrel
