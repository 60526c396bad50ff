// What the random runs have found, kept where a change of their seeds cannot lose it.

#include <sys/stat.h>

#include "api/project_support.h"

namespace tavrel::test {
namespace {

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

TEST(Outputs, ACodecThatAnMpegStreamCannotNameIsRefused) {
  Project project;
  project.AddScene(QuadrantsPicture(), 0, kFrame);
  Ok(qvVESetVideoCodec(project, "mjpeg"));
  for (const char* extension : {".ts", ".mpg"}) {
    const std::string output = project.SetOutput(extension);
    EXPECT_TRUE(FailsWith(qvVEEditMedia(project), TAVREL_ERROR_BAD_ARGUMENT)) << extension;
    EXPECT_FALSE(Exists(output));
  }
}

}  // namespace
}  // namespace tavrel::test
