#pragma once

#include <optional>
#include <string>

#include "support/files.h"
#include "support/sound.h"

namespace tavrel::test {

/// Gives the process an ALSA configuration of its own while the object lives. Make it before the
/// threads that open a device. With no text it is a machine without sound.
class SoundSetup {
 public:
  explicit SoundSetup(const std::string& configuration = "");
  ~SoundSetup();

 private:
  TempDir folder_;
  std::optional<std::string> previous_;
};

/// A machine whose only sound device records what it plays. It takes sound as fast as it comes.
class SoundRecorder {
 public:
  explicit SoundRecorder(const std::string& device = "default");

  /// What was played since the device was last opened. ALSA holds back the last 0.2 s or so until
  /// the device is flushed, reset or closed.
  Sound Recorded(int channels = 2, int rate = 44100) const;

 private:
  TempDir folder_;
  SoundSetup setup_;
};

}  // namespace tavrel::test
