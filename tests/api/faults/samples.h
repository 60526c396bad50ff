#pragma once

#include <string>
#include <vector>

namespace tavrel::test {

// Small, sound files of many kinds. Each call copies them into the working folder, where a test may
// damage them, and returns their names.

std::vector<std::string> PlaceVideos();
std::vector<std::string> PlaceSounds();
std::vector<std::string> PlacePictures();

/// Playlists, a manifest and concat lists in the folder "lists", which name files in it, below it
/// and outside it, directly and through links; a link to a video; and "file:" URLs. After
/// PlaceVideos.
std::vector<std::string> PlaceLists();

/// The segments that the lists name, which nothing may write over.
inline constexpr const char* kSegment = "lists/seg.ts";
inline constexpr const char* kOutsideSegment = "outside.ts";

/// "effect.json", which uses every key of a definition, then its shaders, a filter that a
/// transition's pass can take, and its pictures.
std::vector<std::string> PlaceEffect();

inline constexpr const char* kPlainVideo = "h264.mp4";
inline constexpr const char* kPlainSound = "stereo.wav";
inline constexpr const char* kPlainPicture = "alpha.png";
inline constexpr const char* kGreyPicture = "grey.jpg";
inline constexpr const char* kLookupPicture = "lookup.png";
inline constexpr const char* kDefinition = "effect.json";
inline constexpr const char* kShader = "effect.frag";
inline constexpr const char* kShadeShader = "shade.frag";

}  // namespace tavrel::test
