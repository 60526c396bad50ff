#pragma once

#include <tavrel/tavrel.h>

#include <source_location>
#include <span>

namespace tavrel::bench {

using Paths = std::span<char*>;

constexpr int64_t kSecond = 1'000'000;
constexpr int kFps = 30;

/// Ends the program, naming the line, unless `ok`.
void Require(bool ok, std::source_location where = std::source_location::current());

inline void Check(int result, std::source_location where = std::source_location::current()) {
  Require(result == 1, where);
}

template <typename Handle>
Handle* Check(Handle* handle, std::source_location where = std::source_location::current()) {
  Require(handle != nullptr, where);
  return handle;
}

/// In whole seconds: the container counts the padding of the last sound packet too.
int64_t DurationOf(const char* path);

/// A project with the picture size of the video at `path`.
TavrelProject* NewProject(const char* path);

/// Adds a scene that plays all of a video from `start` on.
TavrelScene* AddVideo(TavrelProject* project, const char* path, int64_t start);

/// Adds a caption in the lower third of the frame.
void AddCaption(TavrelProject* project, const char* path, int64_t start, int64_t end);

/// Each prints the percentage of frames that reached the window, and the median time of a seek in
/// ms. The first plays two videos with a transition and a caption, the second a video with `count`
/// pictures-in-picture of `inset`, each `step` later in the file than the one before.
void Preview(const char* first, const char* second, const char* wipe, const char* caption);
void PreviewLayers(const char* video, const char* inset, int count, int64_t step = 0);

}  // namespace tavrel::bench
