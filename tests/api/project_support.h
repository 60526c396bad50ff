#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tavrel/tavrel.h>

#include <initializer_list>
#include <source_location>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/image.h"
#include "support/results.h"
#include "support/sound.h"
#include "support/video.h"

namespace tavrel::test {

inline constexpr int64_t kSecond = 1'000'000;

/// A project has the size and the rate of a NumberedVideo, unless a test says otherwise.
inline constexpr int kWidth = 192;
inline constexpr int kHeight = 108;
inline constexpr int kFps = 25;
inline constexpr int64_t kFrame = kSecond / kFps;

/// For the calls that only set a test up: fails the test at the caller's line unless `result` is 1.
void Ok(int result, std::source_location where = std::source_location::current());

/// The TavrelErrorKind that the last call which returned NULL has left.
int LastErrorKind();

/// A scene with its only clip.
struct Shot {
  TavrelScene* scene = nullptr;
  TavrelClip* clip = nullptr;
};

/// Owns a project, and passes for its handle. A step that fails throws.
class Project {
 public:
  explicit Project(int width = kWidth, int height = kHeight);
  ~Project();
  Project(const Project&) = delete;
  Project& operator=(const Project&) = delete;

  operator TavrelProject*() const { return handle_; }

  /// Sets the frame size, which is also that of the snapshots.
  void Resize(int width, int height);

  Shot AddScene(const std::string& path, int64_t start = 0, int64_t end = 2 * kSecond);
  Shot AddPip(const std::string& path, Region place, int64_t start = 0, int64_t end = 2 * kSecond);
  TavrelClip* AddCaption(const std::string& path, Region place, int64_t start = 0,
                         int64_t end = 2 * kSecond);

  Image Snapshot(int64_t time = 0);

  /// The numbers that numbered media show in `region` of these output frames.
  std::vector<int> NumbersAt(std::initializer_list<int> frames, Region region = {});

  /// Sets a new output file, which goes with the project, and returns its path.
  std::string SetOutput(const std::string& extension = ".mp4");

  /// Exports to a new file and returns its path.
  std::string Export(const std::string& extension = ".mp4");

 private:
  Shot Add(TavrelScene* scene, const std::string& path);

  TempDir folder_;
  TavrelProject* handle_;
  int width_ = 0;
  int height_ = 0;
  int outputs_ = 0;
};

int SetShowRect(TavrelClip* clip, Region place);

// Shared fixtures.

std::string PlainPicture(Color color);
std::string QuadrantsPicture(int width = kWidth, int height = kHeight);

/// An image as a video of two seconds.
std::string StillVideo(const Image& image);

/// From black on the left to white on the right.
Image Ramp();

/// Black and white squares of two pixels, which a blur or a mosaic destroys.
Image Chequers();

/// A fragment shader with this body of `main`. It has `uv`, `progress`, and the samplers that a
/// filter (`inputImageTexture`) and a transition (`from`, `to`) get. Returns its definition.
std::string ShaderDefinition(const std::string& body);

}  // namespace tavrel::test
