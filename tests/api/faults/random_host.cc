/*
 * Makes up the handles and arguments with which random calls drive the library. The constructor
 * fills the working folder with good and bad files, and each round then furnishes a project and
 * opens one job of each kind. Handles are kept in a list per type, from which later calls draw;
 * freed ones move to a list of deleted handles that outlives the round. Most values are sensible,
 * and two separate chances, one for wild numbers and a rarer one for bad handles and paths, decide
 * when they are not.
 */
#include "api/faults/random_host.h"

#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <limits>

#include "api/faults/samples.h"
#include "api/project_support.h"

namespace tavrel::test {
namespace {

constexpr int64_t kLatestTime = int64_t{1} << 50;  // The library takes none beyond it.
constexpr int64_t kTimeStep = 100'000;

template <typename Number>
Number ExtremeReal(Random& random) {
  using Limits = std::numeric_limits<Number>;
  const Number size = random.Pick<Number>({Limits::quiet_NaN(), Limits::infinity(), Limits::max(),
                                           Limits::denorm_min(), 0, 1e-20F, 1e-6F, 0.001F, 0.1F, 1,
                                           2, 100, 500, 1000, 1e10F});
  return random.OneIn(3) ? -size : size;
}

std::vector<std::string> PlaceBadPaths() {
  std::vector<std::string> paths{"", ".", "no/such/folder.mp4", "%s%n%d.png", "\xFF.mp4"};
  for (const std::string extension : {".mp4", ".gif", ".png", ".jpg", ".webp", ".json"}) {
    // emplace_back returns the new string, so each path is recorded and used in one step. Each
    // extension gets a folder, a pipe, a link to a device on which every write fails for lack of
    // space, and an empty file.
    std::filesystem::create_directory(paths.emplace_back("folder" + extension));
    mkfifo(paths.emplace_back("pipe" + extension).c_str(), S_IRWXU);
    std::filesystem::create_symlink("/dev/full", paths.emplace_back("full" + extension));
    paths.push_back(WriteFile("./empty" + extension, ""));
  }
  return paths;
}

}  // namespace

RandomHost::RandomHost(Random& random) : random_(random), bad_paths_(PlaceBadPaths()) {
  for (const auto& kind : {PlaceVideos(), PlaceSounds(), PlacePictures(), PlaceLists()}) {
    media_.insert(media_.end(), kind.begin(), kind.end());
  }
  PlaceEffect();
  for (const size_t limit : {31, 51, 63, TAVREL_MAX_SHORT_PATH, TAVREL_MAX_PATH, 100'000}) {
    for (const size_t length : {limit, limit + 1}) {
      // The extension counts towards the length: 31 becomes 27 letters and ".mp4". Each limit is
      // met exactly and passed by one.
      long_texts_.push_back(std::string(length - 4, 'x') + ".mp4");
    }
  }
}

void RandomHost::BeginRound() {
  // Drawn anew for each round, so some rounds spoil every second number and others only one in
  // twenty.
  wild_one_in_ = random_.Pick({2, 3, 6, 20});
  FurnishProject();
  OpenJobs();
}

void RandomHost::FurnishProject() {
  TavrelProject* project = Keep(TRACED(qvVEVirtualVideoCreate));
  Ok(qvVESetFrameSize(project, 48, 32));
  Ok(qvVESetFPS(project, 10));
  Ok(qvVESetOutPath(project, (OutputOf(project) = "out.mp4").c_str()));

  std::vector scenes{qvVECreateScene(0, 6 * kTimeStep),
                     qvVECreateScene(random_.Pick({4, 6}) * kTimeStep, 12 * kTimeStep),
                     qvVECreatePIPScene(2 * kTimeStep, 9 * kTimeStep)};
  // Any() favours the first handle kept, so this swap decides which kind of scene collects the
  // most settings in the round.
  std::swap(scenes[0], scenes[random_.Below(scenes.size())]);
  for (TavrelScene* scene : scenes) {
    const std::string path = random_.OneIn(3) ? kPlainVideo : random_.Pick(media_);
    Keep(TRACED(qvVESceneAddMedia, Keep(scene), path.c_str()));
    Ok(TRACED(qvVEAddScene, project, scene));
  }
  TavrelScene* group = Keep(TRACED(qvVECreateGroupCaption, project, 0, kSecond));
  TavrelClip* caption = Keep(qvVECreateCaption(project, kPlainPicture, 0, kSecond, 0, 0, 0.5, 0.5));
  Ok(TRACED(qvVEAddCaption, project, random_.OneIn(2) ? group : nullptr, caption));
  Ok(qvVEAddGroupCaption(project, group));
  Keep(TRACED(qvVEAddAudioMedia, project, kPlainSound, 1.0, 0, 0, 0, kSecond));
}

void RandomHost::OpenJobs() {
  Keep(MediaOpen(kPlainVideo));
  Ok(MediaJoinAddMediaClip(Keep(MediaJoinCreate()), kPlainVideo, 0, 0));
  Ok(apiCaDenceSetFilePath(Keep(apiCreateCaDence()), kPlainSound, 0, 0));
  TavrelReverse* job = Keep(qvVEMediaReverseCreate());
  Ok(qvVEMediaReverseSetInputFile(job, kPlainVideo));
  Ok(qvVEMediaReverseSetOutputPath(job, (OutputOf(job) = "reversed.mp4").c_str()));
}

template <typename Handle>
void RandomHost::FreeAll(int (*close)(Handle*)) {
  // The loop runs over a copy, because Forget erases from the list itself.
  for (Handle* handle : std::vector(std::get<std::vector<Handle*>>(handles_))) {
    if (close) close(handle);
    Forget(handle);
  }
}

void RandomHost::EndRound() {
  Step("\nEverything is freed.");
  FreeAll(qvVEVirtualVideoDestory);
  TavrelScene* bin = Keep(qvVECreateScene(0, kSecond));  // Only a scene frees a clip.
  // Clips still held are handed to the bin, which is itself a kept scene and goes with the others
  // in the next step. This must happen before the scenes are deleted.
  for (TavrelClip* clip : std::get<std::vector<TavrelClip*>>(handles_)) {
    qvVESceneAddMediaHandle(bin, clip);
  }
  FreeAll(qvVEDeleteScene);
  // Without a function to call, these handles are only moved to the deleted ones. The type has to
  // be spelled out, as it cannot be deduced from a null pointer.
  FreeAll<TavrelClip>(nullptr);
  FreeAll<TavrelRegion>(nullptr);
  FreeAll<TavrelZoom>(nullptr);
  FreeAll<TavrelAudioTrack>(nullptr);
  FreeAll(MediaClose);
  FreeAll(MediaJoinClose);
  FreeAll(qvVEMediaReverseClose);
  FreeAll(apiCloseCaDence);
}

void* RandomHost::BadHandle() {
  // The host's own address is a valid pointer that the library never gave out, and it keeps the
  // list from being empty. The newest handle of each type joins it, so a call may get a live
  // handle of the wrong type.
  std::vector<void*> of_any_type{this};
  const auto add = [&](const auto& kept) {
    if (!kept.empty()) of_any_type.push_back(kept.back());
  };
  std::apply([&](const auto&... lists) { (add(lists), ...); }, handles_);
  return random_.Pick<void*>({nullptr, random_.Pick(deleted_), random_.Pick(of_any_type)});
}

int RandomHost::Int(int low, int high) {
  if (!Wild()) return random_.Between(low, high);
  // The neighbours of the range are computed as int, so `low` must lie above INT_MIN and `high`
  // below INT_MAX.
  return random_.Pick(
      {INT_MIN, -1, 0, 1, low - 1, high + 1, 1 << 15, 70'000, INT_MAX - 1, INT_MAX});
}

double RandomHost::Real(double low, double high) {
  // Sensible values lie on 21 even steps: from 0 to 10, a draw of 5 gives 2.5.
  return Wild() ? ExtremeReal<double>(random_) : low + (high - low) * random_.Between(0, 20) / 20;
}

float RandomHost::Fraction() {
  return Wild() ? ExtremeReal<float>(random_) : static_cast<float>(random_.Between(0, 10)) / 10;
}

std::tuple<float, float, float, float> RandomHost::Rect() {
  const float left = Fraction() / 2;
  const float top = Fraction() / 2;
  // The far edges are drawn on their own here, so they can lie before the near ones, as in left
  // 0.3 and right 0.1.
  if (Wild()) return {left, top, Fraction(), Fraction()};
  return {left, top, left + Fraction(), top + Fraction()};
}

// Wild sizes are thin or impossible, never merely enormous: the machine is not what is tested.
std::tuple<int, int> RandomHost::Size() {
  if (Careless()) return {Int(1, 64), Int(1, 64)};
  return {random_.Between(1, 64), random_.Between(1, 64)};
}

int64_t RandomHost::Time() {
  // Whole steps up to 1'200'000 often coincide with the edges of the scenes from FurnishProject.
  if (!Wild()) return random_.Between(0, 12) * kTimeStep;
  return random_.Pick<int64_t>({INT64_MIN, -kLatestTime, -1, 1, 999, 1000, 33'333, 3600 * kSecond,
                                int64_t{INT_MAX} * 1001, kLatestTime / 2, kLatestTime - 1,
                                kLatestTime, kLatestTime + 1, INT64_MAX});
}

int64_t RandomHost::Moment() { return random_.OneIn(4) ? Time() : random_.Between(0, kSecond); }

std::tuple<int64_t, int64_t> RandomHost::Range() {
  const int64_t one = random_.OneIn(3) ? 0 : Time();
  const int64_t other = Time();
  // Only a wild range may run backwards or end at 0; otherwise the two times are sorted.
  if (Wild()) return {one, random_.OneIn(2) ? 0 : other};
  return {std::min(one, other), std::max(one, other)};
}

const char* RandomHost::Text(std::initializer_list<const char*> sensible) {
  if (!Careless()) return random_.Pick(sensible);
  // The long texts are added only in the constructor, so the returned pointer stays valid as long
  // as the host.
  return random_.Pick<const char*>(
      {nullptr, "", long_texts_[random_.Below(long_texts_.size())].c_str()});
}

const char* RandomHost::Input(std::initializer_list<const char*> sensible) {
  if (!Careless()) return Text(sensible);
  // A third of the careless inputs are bad paths. The others are real media, perhaps of a kind
  // that the call does not expect.
  const auto& paths = random_.OneIn(3) ? bad_paths_ : media_;
  return paths[random_.Below(paths.size())].c_str();
}

const char* RandomHost::Media() { return Input({media_[random_.Below(media_.size())].c_str()}); }

const char* RandomHost::Output(std::initializer_list<const char*> sensible) {
  return Careless() ? bad_paths_[random_.Below(bad_paths_.size())].c_str() : Text(sensible);
}

}  // namespace tavrel::test
