#pragma once

#include <cstdint>

namespace tavrel {

enum class MediaType {
  None = 0,
  Picture = 3,
  MemoryPicture = 4,  ///< Pixels that no file can load again: a colour.
  AnimatedWebp = 6,
  Audio = 8,
  MainPicture = 9,
  MainVideo = 10,
  GroupVideo = 11,
  Alias = 12,
  Video = 14,
  VideoWithAudio = 15,
};

constexpr bool IsVideo(MediaType type) { return type >= MediaType::Video; }

/// A video shorter than this is treated as a still picture.
inline constexpr int64_t kShortestVideoUs = 50'000;

}  // namespace tavrel
