/*
 * Points ALSA at a generated configuration through an environment variable and reads back what its
 * recording device wrote. The setup changes the variable for the whole process, and its destructor
 * puts the former state back.
 */
#include "support/sound_recorder.h"

#include <algorithm>
#include <cstdlib>

namespace tavrel::test {
namespace {

constexpr char kConfigVariable[] = "ALSA_CONFIG_PATH";
constexpr char kRecordingName[] = "played.raw";

// Every Linux machine has this device, also one without sound.
constexpr char kNullDevice[] = "pcm.null { type null hint.description \"Discards\" }\n";

std::string RecordingDevice(const std::string& name, const std::string& path) {
  return "pcm." + name + " { type file format raw slave.pcm null file \"" + path +
         "\" hint.description \"Records\" }\n";
}

}  // namespace

SoundSetup::SoundSetup(const std::string& configuration) {
  // Copied, since setenv may invalidate the pointer; an unset variable stays apart from an empty
  // one.
  if (const char* previous = getenv(kConfigVariable)) previous_ = previous;
  setenv(kConfigVariable, WriteFile(folder_ / "alsa.conf", kNullDevice + configuration).c_str(), 1);
}

SoundSetup::~SoundSetup() {
  if (previous_) {
    setenv(kConfigVariable, previous_->c_str(), 1);
  } else {
    unsetenv(kConfigVariable);
  }
}

// `folder_` is declared before `setup_`, so its path exists for the configuration.
SoundRecorder::SoundRecorder(const std::string& device)
    : setup_(RecordingDevice(device, folder_ / kRecordingName)) {}

Sound SoundRecorder::Recorded(int channels, int rate) const {
  const std::string path = folder_ / kRecordingName;
  // A missing file reads as an empty sound. The raw file names no format, so the caller must pass
  // the one played.
  const std::string bytes = Exists(path) ? ReadFile(path) : "";
  Sound sound{channels, rate, std::vector<int16_t>(bytes.size() / sizeof(int16_t))};
  std::copy_n(bytes.data(), sound.samples.size() * sizeof(int16_t),
              reinterpret_cast<char*>(sound.samples.data()));
  return sound;
}

}  // namespace tavrel::test
