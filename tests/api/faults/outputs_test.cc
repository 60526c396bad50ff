// What the random runs have found, kept where a change of their seeds cannot lose it.

#include <sys/stat.h>

#include "api/project_support.h"
#include "support/playing.h"

namespace tavrel::test {
namespace {

// Opening a pipe for writing normally blocks until someone reads from it, and nobody does here. A
// library that tried it would hang instead of returning an error.
TEST(Outputs, APipeIsRefusedRatherThanWaitedFor) {
  const TempDir folder;
  Project project;
  project.AddScene(QuadrantsPicture(), 0, kFrame);
  for (const std::string& pipe : {folder / "a.ts", folder / "a.gif", folder / "a.png"}) {
    ASSERT_EQ(mkfifo(pipe.c_str(), S_IRWXU), 0);
    Ok(qvVESetOutPath(project, pipe.c_str()));
    EXPECT_LT(qvVEEditMedia(project), 0) << pipe;
    EXPECT_LT(qvVEGetSnapShot2(project, 0, kWidth, kHeight, pipe.c_str()), 0) << pipe;
  }
}

TEST(Outputs, ACodecThatTheContainerCannotNameIsRefused) {
  Project project;
  project.AddScene(NumberedVideo({.sound = "sine=440"}), 0, 5 * kFrame);
  struct Case {
    const char* video;
    const char* audio;
    const char* extension;
  };
  // Naming Case in the first entry lets the type of the whole list be deduced.
  for (const auto& [video, audio, extension] : {Case{"mjpeg", "", ".ts"},
                                                {"mjpeg", "", ".mpg"},
                                                {"hevc", "", ".avi"},
                                                {"", "wmav2", ".mov"}}) {
    Ok(qvVESetVideoCodec(project, video));
    Ok(qvVESetAudioCodec(project, audio));
    const std::string output = project.SetOutput(extension);
    EXPECT_TRUE(FailsWith(qvVEEditMedia(project), TAVREL_ERROR_BAD_ARGUMENT)) << extension;
    // The refusal has to come before the output is created, so no empty file may remain.
    EXPECT_FALSE(Exists(output));
  }
  // Without this reset the audio codec of the last case would carry over to the exports below,
  // which must succeed in each container with the codecs left unnamed.
  Ok(qvVESetVideoCodec(project, ""));
  Ok(qvVESetAudioCodec(project, ""));
  for (const char* extension : {".ts", ".mpg", ".avi", ".wmv", ".wma"}) {
    EXPECT_TRUE(Plays(project.Export(extension)));
  }
}

}  // namespace
}  // namespace tavrel::test
