// Damaged files through every call that reads them. Failing is fine; see checked_calls.h.

#include <cmath>
#include <filesystem>

#include "api/faults/checked_calls.h"
#include "api/faults/mutation.h"
#include "api/faults/samples.h"
#include "api/project_support.h"
#include "support/portrait.h"
#include "support/tiny_face_model.h"

namespace tavrel::test {
namespace {

// Projects and snapshots are this small square, so that drawing and exporting cost little for each
// damaged file.
constexpr int kSide = 32;
constexpr int64_t kCut = 600'000;  // Where the first of two scenes ends.
constexpr int64_t kEnd = 2 * kCut;

/// Each way in which a project can use a file. It has two scenes, of which `first` is the earlier.
using Use = void (*)(TavrelProject* project, Shot first, const char* path);

// The scene runs over both backdrops, from 0 to kEnd, so both snapshots of Stage::Show ask for a
// time within it. It is added whether or not the file was accepted.
void AsClip(TavrelProject* project, Shot, const char* path) {
  TavrelScene* scene = qvVECreatePIPScene(0, kEnd);
  TRACED(qvVESceneAddMedia, scene, path);
  Ok(qvVEAddScene(project, scene));
}

// The setters run on whatever handle the add returned, so a refused file tries them as well.
void AsCutAndRepeatedClip(TavrelProject*, Shot first, const char* path) {
  TavrelClip* clip = TRACED(qvVESceneAddMedia, first.scene, path);
  // The cut keeps 400'000 of the file. At double speed that lasts 200'000, a third of the scene,
  // which leaves time for the repeats.
  TRACED(qvVESetMediaCutTime, clip, 300'000, 700'000);
  TRACED(qvVESetMediaPlaySpeed, clip, 2.0);
  TRACED(qvVESetMediaRepeat, clip, 1);
  TRACED(qvVESetMediaDisplayMode, clip, TAVREL_DISPLAY_FIT_OVER_BLUR);
}

void AsOverlayAndSticker(TavrelProject* project, Shot, const char* path) {
  TRACED(qvVEAddOverlay, project, path, 0, kEnd);
  TRACED(qvVEAddSticker, project, path, 0, kEnd, 0.1F, 0.1F, 0.6F, 0.9F);
}

void AsTrack(TavrelProject* project, Shot, const char* path) {
  TRACED(qvVEAddAudioMedia, project, path, 1.0, 0, 0, 0, 0);
  // Unlike the first track, this one takes a stretch from inside the file, so reading has to start
  // beyond its head.
  TRACED(qvVEAddAudioMedia, project, path, 1.0, 400'000, 700'000, 0, kEnd);
}

// The clip itself goes on showing the intact backdrop; only its mask comes from the damaged file.
void AsMaskVideo(TavrelProject*, Shot first, const char* path) {
  TRACED(qvVESetMediaMaskVideo, first.clip, path);
}

// The file serves once as the first mask video and once as the second, behind an intact first one,
// so that a failure of the first cannot hide how the second is read. The captions share the time
// without overlap, 0 to kCut and kCut to kEnd.
void AsCaptionVideo(TavrelProject* project, Shot, const char* path) {
  TavrelScene* halves = qvVECreateGroupCaption(project, 0, kCut);
  TavrelScene* pair = qvVECreateGroupCaption(project, kCut, kEnd);
  TRACED(qvVESetGroupCaptionMaskVideo1, project, halves, path, 1);
  TRACED(qvVESetGroupCaptionMaskVideo2, project, pair, kPlainVideo, path);
  Ok(qvVEAddGroupCaption(project, halves));
  Ok(qvVEAddGroupCaption(project, pair));
}

void AsCaption(TavrelProject* project, Shot, const char* path) {
  TavrelClip* caption = TRACED(qvVECreateCaption, project, path, 0, kEnd, 0.F, 0.F, 1.F, 0.5F);
  TRACED(qvVEAddCaption, project, nullptr, caption);
}

void AsMaskAndLookup(TavrelProject*, Shot first, const char* path) {
  TRACED(qvVESetMediaMaskImg, first.clip, path);
  TRACED(qvVESetMediaLookupFilter, first.clip, path);
}

void AsWipe(TavrelProject* project, Shot first, const char* path) {
  Ok(qvVESetSceneTransitionMode(project, first.scene, TAVREL_TRANSITION_BEFORE_CUT));
  // A length of kCut lets the transition fill the whole first scene. The snapshot that decides the
  // result of Stage::Show is drawn between 0 and kCut, so it falls inside the transition.
  TRACED(qvVESetSceneTransitionWithGrayImage, project, first.scene, path, kCut);
}

void AsFilter(TavrelProject* project, Shot, const char* path) {
  TRACED(qvVEAddFilter, project, path, 0, kEnd);
}

void AsTransition(TavrelProject* project, Shot first, const char* path) {
  Ok(qvVESetSceneTransitionMode(project, first.scene, TAVREL_TRANSITION_BEFORE_CUT));
  TRACED(qvVESetSceneTransitionWithShader, project, first.scene, path, kCut);
}

// Both roles read the same file within one project, so a bad shader is met twice in one drawing.
void AsFilteredTransition(TavrelProject* project, Shot first, const char* path) {
  AsTransition(project, first, path);
  AsFilter(project, first, path);
}

void AsAnimation(TavrelProject*, Shot first, const char* path) {
  TRACED(qvVESetMediaAnimation, first.clip, path, 0, 0, kCut);
}

/// The projects of one seed. They are one, emptied each time, to share its compiled shaders.
class Stage {
 public:
  Stage() : project_(kSide, kSide) {
    Ok(qvVESetFPS(project_, 10));
    Ok(qvVESetOutPath(project_, kOutput));
  }

  /// Whether the snapshot succeeded.
  bool Show(Use use, const std::string& path, Random& random) {
    // What an earlier use added has to go first. Otherwise its damaged file would still be in the
    // project when a test ends with an intact one and expects success.
    qvVEClearScenes(project_);
    qvVEClearCaptions(project_);
    qvVEClearAudioMedias(project_);
    // Two intact scenes meet at kCut, which gives transitions a cut to work on and the other uses
    // something to lie over.
    const Shot first = project_.AddScene(backdrop_, 0, kCut);
    project_.AddScene(backdrop_, kCut, kEnd);
    use(project_, first, path.c_str());
    // This time may fall in either scene, and the result is ignored. The next snapshot stays
    // within the first scene, where the uses that take `first` have their effect, and alone
    // decides what is returned.
    CheckedSnapshotLite(project_, random.Between(0, kEnd), kSide, kSide);
    return CheckedSnapshot(project_, random.Between(0, kCut), kSide, kSide) == 1;
  }

  bool Export(Use use, const std::string& path, Random& random) {
    // Show builds the project that is exported. Its result is dropped on purpose: an export has to
    // cope with a file that already failed in a snapshot.
    Show(use, path, random);
    return CheckedExport(project_, kOutput) == 1;
  }

 private:
  static constexpr const char* kOutput = "export.mp4";

  Project project_;
  std::string backdrop_ = QuadrantsPicture(kSide, kSide);
};

void TakeStills(const char* path, Random& random) {
  CheckedMediaInfo(path);
  CheckedMediaInfoLite(path);
  TavrelMedia* media = TRACED(MediaOpen, path);
  // A file that cannot be opened ends here, after the two info calls, which take the path and need
  // no handle.
  if (!media) return;
  const int64_t duration = TRACED(MediaGetDuration, media);
  // The order makes the reader jump back and forth: a duration of 1'000'000 gives 500'000, 0,
  // 1'000'000 and 600'000. Should damage make the duration 0, kCut still asks for a later picture.
  for (const int64_t time : {duration / 2, int64_t{0}, duration, int64_t{kCut}}) {
    CheckedMediaSnapshot(media, time, kSide, kSide, random.Between(0, 1));
  }
  Ok(MediaClose(media));
}

void AnalyseSound(const char* path) {
  CheckedWavePoints(path, 0, 2 * kSecond, 20);
  CheckedDbPoints(path, kCut, kSecond, 20);
  TavrelBeats* beats = apiCreateCaDence();
  // The path has to be set before the analysis, and the analysis run before the times are read. A
  // refusal does not stop the later steps, so they are tried without a usable sound too.
  TRACED(apiCaDenceSetFilePath, beats, path, 0, 0);
  TRACED(apiCaDenceAnlay, beats);
  CheckedBeatTimes(beats, 0.5);
  Ok(apiCloseCaDence(beats));
}

void Join(const std::string& path, const std::string& intact, Random& random) {
  TavrelJoin* join = MediaJoinCreate();
  // The first part is either the damaged or the intact file, the second is always damaged. With an
  // intact start the join gets under way before it meets the damage.
  TRACED(MediaJoinAddMediaClip, join, random.Pick({&path, &intact})->c_str(), 0, 0);
  TRACED(MediaJoinAddMediaClip, join, path.c_str(), 300'000, 700'000);
  // The output takes the extension of `intact`, so "a.mp4" gives "joined.mp4". `intact` must
  // contain a dot, since substr throws when rfind finds none; callers with a list or URL pass a
  // plain video here.
  CheckedJoin(join, ("joined" + intact.substr(intact.rfind('.'))).c_str());
  Ok(MediaJoinClose(join));
}

void Reverse(const char* path) {
  TavrelReverse* job = qvVEMediaReverseCreate();
  Ok(qvVEMediaReverseSetInputFile(job, path));
  Ok(qvVEMediaReverseSetOutputPath(job, "reversed.mp4"));
  CheckedReverse(job, "reversed.mp4");
  Ok(qvVEMediaReverseClose(job));
}

std::string DamagedCopy(const std::string& name, Random& random) {
  // The copy gets a new name and keeps its extension. The intact file must stay as it was, because
  // Join reads it next to the damaged one.
  return WriteFile("./damaged-" + name, MutateBytes(ReadFile(name), random));
}

TEST(DamagedFiles, Videos) {
  ForEachSeed(1, [](Random& random) {
    Stage stage;
    for (const std::string& intact : PlaceVideos()) {
      const std::string path = DamagedCopy(intact, random);
      TakeStills(path.c_str(), random);
      AnalyseSound(path.c_str());
      Join(path, intact, random);
      Reverse(path.c_str());
      stage.Export(AsClip, path, random);
      // One further use is drawn for each video instead of running all five, since every use costs
      // a full export.
      stage.Export(random.Pick({AsCutAndRepeatedClip, AsOverlayAndSticker, AsTrack, AsMaskVideo,
                                AsCaptionVideo}),
                   path, random);
    }
    // After all the damage the same project must still export an intact video, so no failure may
    // leave it unusable.
    EXPECT_TRUE(stage.Export(AsClip, kPlainVideo, random));
  });
}

TEST(DamagedFiles, Sounds) {
  ForEachSeed(1, [](Random& random) {
    Stage stage;
    for (const std::string& intact : PlaceSounds()) {
      const std::string path = DamagedCopy(intact, random);
      TakeStills(path.c_str(), random);
      AnalyseSound(path.c_str());
      Join(path, intact, random);
      // AsTrack is listed twice to double its share, as a sound is mostly used as a track.
      stage.Export(random.Pick({AsTrack, AsTrack, AsClip, AsCutAndRepeatedClip}), path, random);
    }
    EXPECT_TRUE(stage.Export(AsTrack, kPlainSound, random));
  });
}

TEST(DamagedFiles, Pictures) {
  ForEachSeed(1, [](Random& random) {
    Stage stage;
    // The array behind this list lives as long as `uses`, so the loops and Pick below can read it
    // safely through the whole seed.
    const auto uses = {AsClip, AsOverlayAndSticker, AsCaption, AsMaskAndLookup, AsWipe};
    for (const std::string& intact : PlacePictures()) {
      const std::string path = DamagedCopy(intact, random);
      TakeStills(path.c_str(), random);
      for (const Use use : uses) stage.Show(use, path, random);
      // Snapshots cover every use of every picture; only about one picture in three also pays for
      // an export.
      if (random.OneIn(3)) stage.Export(random.Pick(uses), path, random);
    }
    for (const Use use : uses) EXPECT_TRUE(stage.Show(use, kGreyPicture, random));
  });
}

TEST(DamagedFiles, DefinitionsAndShaders) {
  ForEachSeed(1, [](Random& random) {
    Stage stage;
    const auto uses = {AsFilter, AsTransition, AsAnimation};
    const std::vector<std::string> files = PlaceEffect();
    for (int round = 0; round < 12; ++round) {
      // A project reads a definition once, so each lies in a folder of its own.
      const std::string folder = std::to_string(round) + "/";
      // Half of the rounds damage the definition for certain, the others a random file of the
      // effect.
      const std::string damaged = random.OneIn(2) ? kDefinition : random.Pick(files);
      const auto mutate = damaged.ends_with(".png") ? MutateBytes : MutateText;
      // The order of these three steps matters: all files are copied intact, one is overwritten
      // with its damaged form, and config.json is then copied from the definition in this folder,
      // so that it carries the same damage if the definition was hit.
      for (const std::string& name : files) WriteFile(folder + name, ReadFile(name));
      WriteFile(folder + damaged, mutate(ReadFile(damaged), random));
      WriteFile(folder + "config.json", ReadFile(folder + kDefinition));
      for (const Use use : uses) stage.Show(use, folder + kDefinition, random);
      // The next two calls name shader files directly, so they are read without a definition to
      // lead to them.
      stage.Show(AsFilter, folder + kShader, random);
      stage.Show(AsFilteredTransition, folder + kShadeShader, random);
      if (random.OneIn(6)) stage.Export(random.Pick(uses), folder + kDefinition, random);
    }
    for (const Use use : uses) EXPECT_TRUE(stage.Show(use, kDefinition, random));
  });
}

// A damaged list lies beside the list, where its names lead; a damaged link or URL is a name.
std::string DamagedList(const std::string& intact, Random& random) {
  if (!intact.starts_with("lists/")) return random.OneIn(2) ? intact : MutateText(intact, random);
  // For "lists/a.txt" the name starts at 6, which gives "lists/damaged-a.txt".
  const size_t name = intact.rfind('/') + 1;
  return WriteFile(intact.substr(0, name) + "damaged-" + intact.substr(name),
                   MutateText(ReadFile(intact), random));
}

TEST(DamagedFiles, ListsLinksAndUrls) {
  ForEachSeed(1, [](Random& random) {
    Stage stage;
    PlaceVideos();
    const std::vector<std::string> lists = PlaceLists();
    // Kept from before the first damaged list is read, to compare with at the end.
    const std::string segment = ReadFile(kSegment);
    for (const std::string& intact : lists) {
      const std::string path = DamagedList(intact, random);
      TakeStills(path.c_str(), random);
      Join(path, kPlainVideo, random);
      std::error_code no_file;
      // A damaged link or URL often names no file. With an error code the check then yields false
      // instead of throwing.
      if (random.OneIn(3) && std::filesystem::is_regular_file(path, no_file)) Reverse(path.c_str());
      stage.Export(random.Pick({AsClip, AsTrack, AsMaskVideo, AsCaptionVideo}), path, random);
    }
    EXPECT_TRUE(stage.Export(AsClip, lists.front(), random));
    // Reading, joining or exporting through a list must not write to the segments that it can
    // name.
    EXPECT_TRUE(ReadFile(kSegment) == segment && ReadFile(kOutsideSegment) == segment);
  });
}

/// All 68 landmarks of a face, on a spiral.
std::string SmallFaceModel() {
  TinyModel model{.landmarks = 68, .shape = {}, .leaves = {}};
  for (int i = 0; i < 68; ++i) {
    const auto turn = static_cast<float>(i);
    // The radius grows from 0 to 67 / 140, about 0.48, so every point stays between 0.02 and 0.98
    // and the model itself is valid before it is damaged.
    model.shape.push_back(0.5F + std::cos(turn) * turn / 140);
    model.shape.push_back(0.5F + std::sin(turn) * turn / 140);
    model.leaves += "01000";
  }
  return model.File();
}

// These are read once by a process, from beside the host.
TEST(DamagedFiles, SettingsAndFaceModels) {
  ForEachSeed(1, [](Random& random) {
    // Both files must be in place before the first library call, because a later write would not
    // be read in this process.
    WriteFile("./set.ini", MutateText("[Install]\nKernelLog=1\nShaderKey=qomra\n", random));
    WriteFile("./face_small.dat", MutateBytes(SmallFaceModel(), random));
    EXPECT_EQ(TRACED(qvVECheckOpenGLEnv), 1);

    Project project(128, 150);
    const Shot face = project.AddScene(ImageFixture(Portrait(128, 150)));
    // Both settings need the landmarks of a face, which makes the snapshot read the damaged model.
    // It still has to succeed.
    Ok(qvVESetMediaThinFaceIntensity(face.clip, 100));
    Ok(qvVESetMediaBigEyeIntensity(face.clip, 100));
    EXPECT_EQ(CheckedSnapshot(project, 0, kSide, kSide), 1);

    PlaceEffect();
    WriteFile("data/filter/old/old.frag", ReadFile(kShader));
    // Only the settings are damaged; the shader they name is intact. The entries differ in form:
    // without spaces, with spaces, and behind a semicolon. The loop asks for all three numbers and
    // accepts failure, since damage may remove or rename an entry.
    WriteFile("data/filter/setting.ini",
              MutateText("[Data]\n12=old\n13 = old\n; 14=new\n", random));
    for (const int id : {12, 13, 14}) {
      TRACED(qvVESetFilter, static_cast<TavrelProject*>(project), id, 0, kSecond);
      CheckedSnapshot(project, 0, kSide, kSide);
    }
  });
}

}  // namespace
}  // namespace tavrel::test
