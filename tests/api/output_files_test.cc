// Outputs are checked against the inputs, and reach their path whole or not at all.

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "api/project_support.h"
#include "support/playing.h"

namespace tavrel::test {
namespace {

namespace fs = std::filesystem;

// Planted at an output path before a run. A file that still holds these bytes was left alone, and
// since they are no media, a file that plays has replaced them.
constexpr const char* kGoodBytes = "What was here before, and must stay.";

/// The names in a folder, sorted; hidden ones too.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename());
  }
  // A directory_iterator gives its entries in no set order, while the tests compare with
  // ElementsAre, which heeds order.
  std::ranges::sort(names);
  return names;
}

/// Lets this process write no file beyond `bytes`, as a full disk would, while it lives. The
/// tests run one to a process, so no other test sees it.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // By default SIGXFSZ ends the process. Ignored, it lets the write beyond the limit fail with
    // EFBIG instead, which the code under test then has to report.
    signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard one is kept, because an unprivileged process could
    // not raise it again in the destructor.
    const rlimit limit{bytes, saved_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Puts back the limit only; SIGXFSZ stays ignored until the process ends.
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
};

using Use = std::function<void(Project&, Shot, const std::string&)>;

// One way in which a project comes to read a file. `make` puts the file into the folder and
// returns its path; `use` then hands that path to a project, or to the shot that was added last.
struct Input {
  const char* name;
  std::function<std::string(const std::string& folder)> make;
  Use use;
};

// Tests aim their outputs at such a copy, so that one which does get overwritten is not the
// fixture itself. Returns what WriteFile does, which the callers use as the path.
std::string Copy(const std::string& fixture, const std::string& path) {
  return WriteFile(path, ReadFile(fixture));
}

// A filter whose definition names its shader and a picture that it samples.
std::string FilterDefinition(const std::string& folder) {
  // The definition names the shader and the picture without a folder, so all three files must lie
  // side by side.
  WriteFile(folder + "/filter.frag",
            "varying vec2 textureCoordinate;\n"
            "uniform sampler2D inputImageTexture, sparks;\n"
            "void main() {\n"
            "  gl_FragColor = texture2D(inputImageTexture, textureCoordinate) * 0.5 +\n"
            "                 texture2D(sparks, textureCoordinate) * 0.5;\n"
            "}\n");
  Copy(PlainPicture(kGreen), folder + "/spark.png");
  return WriteFile(folder + "/filter.json",
                   R"({"fragShader": "filter.frag",
                       "textureParams": [{"paramName": "sparks", "source": "spark.png"}]})");
}

// A definition and its shader, which draws `colour`.
std::string ProgramIn(const std::string& folder, const std::string& name,
                      const std::string& colour) {
  // `colour` is a GLSL expression that may use `uv`, `from`, `to` and `progress`, such as
  // "texture2D(to, uv)".
  WriteFile(folder + "/" + name + ".frag",
            "varying vec2 textureCoordinate;\n"
            "uniform sampler2D from, to;\n"
            "uniform float progress;\n"
            "void main() {\n  vec2 uv = textureCoordinate;\n  gl_FragColor = " +
                colour + ";\n}\n");
  // The raw strings supply the quotes around the file name: for "wipe" the text is {"fragShader":
  // "wipe.frag"}.
  return WriteFile(folder + "/" + name + ".json", R"({"fragShader": ")" + name + R"(.frag"})");
}

// Runs each kind of input through the same steps: make the file, let a project read it, then name
// that file as the output in several ways. Every attempt must be refused as a bad argument and
// leave the bytes as they were.
TEST(OutputFiles, NoneIsWrittenOverAFileThatTheProjectReads) {
  const TempDir folder;
  const auto file = [&](const char* name, const std::string& fixture) {
    // The name and the fixture's path are captured by value, since the maker runs in the loop
    // below, long after the temporary string passed here is gone. The folder is captured by
    // reference and outlives the makers.
    return [&folder, name, fixture](const std::string&) { return Copy(fixture, folder / name); };
  };
  // Writes the whole filter each time and returns just one of its files, so the three filter rows
  // differ only in which file the output is aimed at.
  const auto filter_file = [&](const char* name) {
    return [&folder, name](const std::string&) {
      FilterDefinition(folder.path());
      return folder / name;
    };
  };
  // Ignores the path that it is given: the project is told of the definition alone and reaches the
  // shader and the picture through it.
  const Use as_filter = [&](Project& p, Shot, const std::string&) {
    qvVEAddFilter(p, (folder / "filter.json").c_str(), 0, kFrame);
  };
  const Input inputs[] = {
      {"clip", file("photo.jpg", ImageFixture(Ramp(), ".jpg")),
       [](Project& p, Shot, const std::string& path) { p.AddScene(path, 0, 2 * kFrame); }},
      {"track", file("music.wav", SoundFixture(Tones({440}, 1))),
       [](Project& p, Shot, const std::string& path) {
         qvVEAddAudioMedia(p, path.c_str(), 1, 0, 0, 0, kFrame);
       }},
      {"mask", file("mask.png", QuadrantsPicture()),
       [](Project&, Shot s, const std::string& path) {
         qvVESetMediaMaskImg(s.clip, path.c_str());
       }},
      {"wipe", file("wipe.jpg", ImageFixture(Ramp(), ".jpg")),
       [](Project& p, Shot s, const std::string& path) {
         qvVESetSceneTransitionWithGrayImage(p, s.scene, path.c_str(), kFrame);
       }},
      {"look-up", file("lut.png", ImageFixture(Image(512, 512, kGreen))),
       [](Project&, Shot s, const std::string& path) {
         Ok(qvVESetMediaLookupFilter(s.clip, path.c_str()));
       }},
      {"filter definition", filter_file("filter.json"), as_filter},
      {"filter shader", filter_file("filter.frag"), as_filter},
      {"filter picture", filter_file("spark.png"), as_filter},
      {"transition",
       [](const std::string& at) { return ProgramIn(at, "wipe", "texture2D(to, uv)"); },
       [](Project& p, Shot s, const std::string& path) {
         qvVESetSceneTransitionWithShader(p, s.scene, path.c_str(), kFrame);
       }},
      {"animation",
       [](const std::string& at) { return ProgramIn(at, "move", "vec4(0.0, progress, 1.0, 1.0)"); },
       [](Project&, Shot s, const std::string& path) {
         qvVESetMediaAnimation(s.clip, path.c_str(), 0, 0, 0);
       }},
      {"caption", file("caption.png", PlainPicture(kRed)),
       [](Project& p, Shot, const std::string& path) { p.AddCaption(path, {}, 0, kFrame); }},
      {"full-screen caption", file("big.png", PlainPicture(kRed)),
       [](Project& p, Shot, const std::string& path) {
         // The caption's own picture is a fixture outside the folder, so big.png is known to the
         // project only by the call that follows.
         TavrelClip* caption = p.AddCaption(PlainPicture(kGreen), {}, 0, kFrame);
         Ok(qvVESetCaptionBigSizePath(p, caption, path.c_str()));
       }},
      {"sticker", file("sticker.png", PlainPicture(kRed)),
       [](Project& p, Shot, const std::string& path) {
         qvVEAddSticker(p, path.c_str(), 0, kFrame, 0, 0, 0.5F, 0.5F);
       }},
  };
  // Numbers the links: all inputs share one folder, and creating a link under a name that is taken
  // throws.
  int n = 0;
  for (const Input& input : inputs) {
    SCOPED_TRACE(input.name);
    const std::string path = input.make(folder.path());
    const std::string before = ReadFile(path);
    Project project;
    // The two scenes share one frame, from 2 to 3, as long as the kFrame that the transition rows
    // pass. The shot handed to `use` is the blue one, which comes first in time though it is added
    // last.
    project.AddScene(PlainPicture(kRed), 2 * kFrame, 4 * kFrame);
    input.use(project, project.AddScene(PlainPicture(kBlue), 0, 3 * kFrame), path);

    // Each output reaches the input by another way: a link, a hard link, another spelling.
    const std::string link = folder / ("link" + std::to_string(++n) + ".mp4");
    fs::create_symlink(path, link);
    const std::string hard_link = folder / ("hard" + std::to_string(n) + ".bmp");
    // A hard link is a second name for the same file. Resolving it does not lead back to `path`,
    // so it can be recognised only by comparing the files themselves, not their names.
    fs::create_hard_link(path, hard_link);
    const std::string spelt = folder.path() + "/./" + fs::path(path).filename().string();
    for (const std::string& output : {link, hard_link, spelt}) {
      Ok(qvVESetOutPath(project, output.c_str()));
      EXPECT_TRUE(FailsWith(qvVEEditMedia(project), TAVREL_ERROR_BAD_ARGUMENT)) << output;
    }
    // A snapshot has an output path of its own and must refuse it too; the hard link's .bmp ending
    // makes it a picture's name.
    EXPECT_TRUE(FailsWith(qvVEGetSnapShot2(project, 0, kWidth, kHeight, hard_link.c_str()),
                          TAVREL_ERROR_BAD_ARGUMENT));
    // Compared inside EXPECT_TRUE, so that a failure does not print whole binary files.
    EXPECT_TRUE(ReadFile(path) == before);
  }
}

// A clip or a track named by a URL or reached through a list, and the file that it reads.
struct Reached {
  // `given` is what the API is told, and `read` is the file behind it, at which the output is
  // aimed. The two strings differ in every row, so comparing them would find nothing.
  const char* name;
  std::string given;
  std::string read;
};

TEST(OutputFiles, NoneIsWrittenOverAFileThatAnInputLeadsTo) {
  const TempDir folder;
  const std::string video = ReadFile(NumberedVideo({.extension = ".ts", .sound = "sine=440"}));
  const std::string clip = WriteFile(folder / "clip.ts", video);
  WriteFile(folder / "list/0.ts", video);
  const std::string segment = WriteFile(folder / "list/variant/1.ts", video);
  // Entries are resolved against the folder of the list that holds them: from list/variant,
  // "../0.ts" is list/0.ts and "1.ts" is list/variant/1.ts. The outer playlist leads to this one,
  // so the segment is two steps away from the path given.
  WriteFile(folder / "list/variant/v.m3u8",
            "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n../0.ts\n#EXTINF:2,\n1.ts\n"
            "#EXT-X-ENDLIST\n");
  const std::string playlist = WriteFile(
      folder / "list/all.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nvariant/v.m3u8\n");
  const std::string member = WriteFile(folder / "list/member.ts", video);
  // As in the playlist, the file under test is the second entry, so looking at the first alone
  // would miss it.
  const std::string concat = WriteFile(folder / "list/all.ffconcat",
                                       "ffconcat version 1.0\nfile '0.ts'\nfile member.ts\n");
  const Reached inputs[] = {
      {"file: URL", "file:" + clip, clip},
      {"file:// URL", "file://" + clip, clip},
      {"cached file:// URL", "cache:file://" + clip, clip},
      {"HLS segment", playlist, segment},
      {"concat member", concat, member},
  };
  for (const Reached& input : inputs) {
    SCOPED_TRACE(input.name);
    const std::string before = ReadFile(input.read);
    // The same file serves once as a scene's clip and once as a sound track over a plain picture,
    // which is why the fixture has sound.
    for (const bool as_track : {false, true}) {
      Project project;
      if (as_track) {
        project.AddScene(PlainPicture(kRed), 0, 2 * kFrame);
        // Without the track the project would read only the red picture, and the export would have
        // nothing to refuse.
        ASSERT_TRUE(qvVEAddAudioMedia(project, input.given.c_str(), 1, 0, 0, 0, 2 * kFrame));
      } else {
        project.AddScene(input.given, 0, 2 * kFrame);
      }
      Ok(qvVESetOutPath(project, input.read.c_str()));
      EXPECT_TRUE(FailsWith(qvVEEditMedia(project), TAVREL_ERROR_BAD_ARGUMENT)) << as_track;
    }
    // A join does not go through a project and reports this case by a code of its own.
    TavrelJoin* join = MediaJoinCreate();
    Ok(MediaJoinAddMediaClip(join, input.given.c_str(), 0, 0));
    EXPECT_EQ(MediaJoinStart(join, input.read.c_str()), TAVREL_JOIN_OUTPUT_IS_INPUT);
    MediaJoinClose(join);
    EXPECT_TRUE(ReadFile(input.read) == before);
  }
}

// Tries the jobs that work without a project, a join, a reversal and a snapshot of an open media,
// against a symbolic and a hard link to their own input.
TEST(OutputFiles, AJobIsNotWrittenOverItsInputByALink) {
  const TempDir folder;
  const std::string input = Copy(NumberedVideo({.sound = "sine=440"}), folder / "clip.mp4");
  const std::string before = ReadFile(input);
  fs::create_symlink(input, folder / "link.mp4");
  fs::create_hard_link(input, folder / "hard.mp4");
  for (const std::string& output : {folder / "link.mp4", folder / "hard.mp4"}) {
    SCOPED_TRACE(output);
    TavrelJoin* join = MediaJoinCreate();
    Ok(MediaJoinAddMediaClip(join, input.c_str(), 0, 0));
    EXPECT_EQ(MediaJoinStart(join, output.c_str()), TAVREL_JOIN_OUTPUT_IS_INPUT);
    MediaJoinClose(join);
    TavrelReverse* reverse = qvVEMediaReverseCreate();
    Ok(qvVEMediaReverseSetInputFile(reverse, input.c_str()));
    Ok(qvVEMediaReverseSetOutputPath(reverse, output.c_str()));
    EXPECT_TRUE(FailsWith(qvVEMediaReverseEncode(reverse), TAVREL_ERROR_BAD_ARGUMENT));
    qvVEMediaReverseClose(reverse);
    TavrelMedia* media = MediaOpen(input.c_str());
    const std::string still = folder / "still.png";
    fs::create_hard_link(input, still);
    EXPECT_TRUE(FailsWith(qvVEMediaSnapshot(media, 1, 0, 96, 54, still.c_str()),
                          TAVREL_ERROR_BAD_ARGUMENT));
    // The next pass makes the link under the same name again, which would throw if it were still
    // there.
    fs::remove(still);
    MediaClose(media);
  }
  EXPECT_TRUE(ReadFile(input) == before);
}

// Removes the folder of the output once the export has built `frames` frames.
struct FolderRemoval {
  // Handed to the export as the callback's user pointer, so it must outlive the export.
  std::string folder;
  // Counts down to the call that removes the folder: 10 means the tenth. At the default of 0 the
  // first call makes it -1, and nothing is removed.
  int frames = 0;

  static void OnFrame(int64_t, int, int, int, uint8_t*, void* user) {
    auto& removal = *static_cast<FolderRemoval*>(user);
    if (--removal.frames == 0) fs::remove_all(removal.folder);
  }
};

// How an export fails after it has begun to write.
struct Failure {
  const char* name;
  const char* extension;
  // Null where the file size limit alone makes the export fail.
  std::function<void(Project&, Shot)> set_up;
  size_t file_size_limit = 0;  ///< 0 for none.
};

// Each export is made to fail after it has begun, over a file that already exists. That file must
// keep its bytes, and nothing else may remain beside it.
TEST(OutputFiles, AFailedExportLeavesTheFileThatWasThere) {
  // The filter covers only the second half of a shot of two seconds, so the first second can be
  // built before the broken shader is needed.
  const std::string broken = ShaderDefinition("this is no shader");
  const Failure failures[] = {
      {"full disk", ".mp4", nullptr, 20'000},
      {"full disk", ".mkv", nullptr, 20'000},
      {"full disk", ".gif", nullptr, 20'000},
      {"full disk", ".wav", nullptr, 20'000},
      {"a shader that fails half way", ".mp4",
       [&](Project& p, Shot) { qvVEAddFilter(p, broken.c_str(), kSecond, 2 * kSecond); }},
      {"a shader that fails half way", ".gif",
       [&](Project& p, Shot) { qvVEAddFilter(p, broken.c_str(), kSecond, 2 * kSecond); }},
  };
  const std::string video = NumberedVideo({.sound = "sine=440"});
  for (const Failure& failure : failures) {
    SCOPED_TRACE(std::string(failure.name) + " " + failure.extension);
    const TempDir folder;
    const std::string output =
        WriteFile(folder / ("out" + std::string(failure.extension)), kGoodBytes);
    Project project;
    const Shot shot = project.AddScene(video, 0, 2 * kSecond);
    if (failure.set_up) failure.set_up(project, shot);
    Ok(qvVESetOutPath(project, output.c_str()));
    {
      // Optional, as only some rows set a limit. It ends with this block, so it covers the export
      // but not the files that the test itself writes.
      std::optional<FileSizeLimit> limit;
      if (failure.file_size_limit > 0) limit.emplace(failure.file_size_limit);
      // The rows fail for different reasons, so only the sign of the result is checked.
      EXPECT_LT(qvVEEditMedia(project), 0);
    }
    EXPECT_EQ(ReadFile(output), kGoodBytes);
    // A single name shows that no partial or temporary file was left in the folder.
    EXPECT_THAT(NamesIn(folder.path()), testing::ElementsAre(fs::path(output).filename()));
  }
}

TEST(OutputFiles, AFailedSnapshotLeavesThePictureThatWasThere) {
  const TempDir folder;
  Project project;
  project.AddScene(QuadrantsPicture(), 0, kSecond);
  for (const char* name : {"frame.bmp", "frame.png"}) {
    const std::string output = WriteFile(folder / name, kGoodBytes);
    {
      // Too little for the headers of either format: a PNG needs 33 bytes before its pixels, a
      // signature of 8 and an IHDR chunk of 25, and a BMP at least 26. The 36 good bytes were
      // written before the limit began.
      const FileSizeLimit limit(16);
      EXPECT_TRUE(FailsWith(qvVEGetSnapShot2(project, 0, kWidth, kHeight, output.c_str()),
                            TAVREL_ERROR_WRITE));
    }
    EXPECT_EQ(ReadFile(output), kGoodBytes);
  }
  EXPECT_THAT(NamesIn(folder.path()), testing::ElementsAre("frame.bmp", "frame.png"));
}

// On POSIX a file that is open can still be written after its folder is removed, so the writes
// alone need not show the loss. The export must still end with a write error.
TEST(OutputFiles, AnExportSucceedsOnlyWhenItsFileIsThere) {
  for (const char* extension : {".mkv", ".mp4", ".gif"}) {
    SCOPED_TRACE(extension);
    const TempDir parent;
    // The folder to be removed lies inside the temporary one, which itself stays.
    FolderRemoval removal{parent / "gone", 10};
    const std::string output = WriteFile(removal.folder + "/out" + extension, kGoodBytes);
    Project project;
    const Shot shot = project.AddScene(NumberedVideo(), 0, 2 * kSecond);
    Ok(qvVESetMediaUserDraw(shot.clip, FolderRemoval::OnFrame, &removal));
    Ok(qvVESetOutPath(project, output.c_str()));
    EXPECT_TRUE(FailsWith(qvVEEditMedia(project), TAVREL_ERROR_WRITE));
    // Shows both that the callback did its work and that the export did not make the folder anew.
    EXPECT_FALSE(Exists(removal.folder));
  }
}

TEST(OutputFiles, AFailedJobLeavesTheFileThatWasThere) {
  const TempDir folder;
  const std::string video = NumberedVideo({.sound = "sine=440"});
  const std::string joined = WriteFile(folder / "joined.mp4", kGoodBytes);
  const std::string reversed = WriteFile(folder / "reversed.mp4", kGoodBytes);
  TavrelJoin* join = MediaJoinCreate();
  Ok(MediaJoinAddMediaClip(join, video.c_str(), 0, 0));
  Ok(MediaJoinAddMediaClip(join, video.c_str(), 0, 0));
  TavrelReverse* reverse = qvVEMediaReverseCreate();
  Ok(qvVEMediaReverseSetInputFile(reverse, video.c_str()));
  Ok(qvVEMediaReverseSetOutputPath(reverse, reversed.c_str()));
  {
    // Both jobs are set up before the limit starts, so that it bears on nothing but their outputs.
    const FileSizeLimit limit(20'000);
    EXPECT_EQ(MediaJoinStart(join, joined.c_str()), TAVREL_JOIN_WRITE_FAILED);
    EXPECT_TRUE(FailsWith(qvVEMediaReverseEncode(reverse), TAVREL_ERROR_WRITE));
  }
  MediaJoinClose(join);
  qvVEMediaReverseClose(reverse);
  EXPECT_EQ(ReadFile(joined), kGoodBytes);
  EXPECT_EQ(ReadFile(reversed), kGoodBytes);
  EXPECT_THAT(NamesIn(folder.path()), testing::ElementsAre("joined.mp4", "reversed.mp4"));
}

void StopAtFrame(int64_t, int, int, int, uint8_t*, void* user) {
  // The binding is a reference, so the countdown is kept in the caller's pair from one call to the
  // next. It reaches 0 once, and the stop is asked for once.
  auto& [project, frames] = *static_cast<std::pair<TavrelProject*, int>*>(user);
  if (--frames == 0) qvVEEditStop(project);
}

// A stop is no failure: the export returns success, and what was written up to then replaces the
// old file as a complete, playable one.
TEST(OutputFiles, AStoppedExportIsPutInPlaceWhole) {
  const TempDir folder;
  for (const char* extension : {".mp4", ".gif"}) {
    SCOPED_TRACE(extension);
    const std::string output = WriteFile(folder / ("out" + std::string(extension)), kGoodBytes);
    // The mode is 0640, unlike the 0644 that a new file gets under the common umask of 022, so the
    // last check shows that the new file took over the old one's permissions.
    fs::permissions(output, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    Project project;
    const Shot shot = project.AddScene(NumberedVideo(), 0, 4 * kSecond);
    // Each of the two drawers draws up to six pictures ahead of the writer: when the 30th is
    // drawn, at least 18 have been written.
    std::pair<TavrelProject*, int> stop{project, 30};
    Ok(qvVESetMediaUserDraw(shot.clip, StopAtFrame, &stop));
    Ok(qvVESetOutPath(project, output.c_str()));
    Ok(qvVEEditMedia(project));
    EXPECT_TRUE(Plays(output));
    // The frames built ahead of the writer when the stop came are not written.
    const std::vector<int> numbers = FrameNumbers(output);
    // Four seconds at 25 frames a second would make 100 frames, so fewer than that proves that the
    // stop cut the export short.
    EXPECT_THAT(numbers.size(), testing::AllOf(testing::Gt(0u), testing::Lt(100u)));
    // Numbers that run from 0 without a gap show that the file is the beginning of the full
    // export, with no frame dropped before the stop.
    EXPECT_EQ(numbers, Sequence(0, static_cast<int>(numbers.size())));
    EXPECT_EQ(fs::status(output).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  }
  EXPECT_THAT(NamesIn(folder.path()), testing::ElementsAre("out.gif", "out.mp4"));
}

TEST(OutputFiles, EveryNameThatTheFolderTakesIsWritten) {
  const TempDir folder;
  const std::string video = NumberedVideo();
  // 255 bytes is the most that a name may have on the usual Linux file systems: for ".mp4", 251
  // letters and the extension. A working file named by adding anything to such a name could not be
  // created.
  const auto longest = [](const std::string& extension) {
    return std::string(255 - extension.size(), 'n') + extension;
  };
  // To a POSIX file system a backslash, a colon and %d are ordinary characters, but a media
  // library may take them for a separator, a protocol or a frame number.
  for (const std::string& name : {longest(".mp4"), longest(".gif"), std::string("back\\slash.mkv"),
                                  std::string("a:b\\%d.gif")}) {
    SCOPED_TRACE(name);
    const std::string output = folder / name;
    Project project;
    project.AddScene(video, 0, kSecond);
    Ok(qvVESetOutPath(project, output.c_str()));
    Ok(qvVEEditMedia(project));
    EXPECT_EQ(FrameNumbers(output), Sequence(0, kFps));
    EXPECT_THAT(NamesIn(folder.path()), testing::ElementsAre(name));
    // Keeps the folder empty for the next name, as the check above expects exactly one entry.
    fs::remove(output);
  }
  for (const std::string& name : {longest(".png"), std::string("back\\slash.jpg")}) {
    SCOPED_TRACE(name);
    Project project;
    project.AddScene(QuadrantsPicture(), 0, kSecond);
    Ok(qvVEGetSnapShot2(project, 0, kWidth, kHeight, (folder / name).c_str()));
    EXPECT_EQ(DecodeImage(folder / name).width, kWidth);
    fs::remove(folder / name);
  }
  const std::string joined = folder / longest(".mp4");
  TavrelJoin* join = MediaJoinCreate();
  Ok(MediaJoinAddMediaClip(join, video.c_str(), 0, 0));
  EXPECT_EQ(MediaJoinStart(join, joined.c_str()), 1);
  MediaJoinClose(join);
  EXPECT_TRUE(Plays(joined));
}

}  // namespace
}  // namespace tavrel::test
