#pragma once

#include <tavrel/tavrel.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "api/faults/seeded_run.h"

namespace tavrel::test {

/// A careless host: it keeps the handles that it is given, and makes up arguments. Most are
/// sensible, so that projects grow; the others are null, deleted, foreign or extreme.
class RandomHost {
 public:
  /// Fills the working folder with the files that paths will name.
  explicit RandomHost(Random& random);

  /// Begins with a project that has something of everything, and a handle of every other type.
  void BeginRound();

  /// Frees all that is left, whose handles later rounds go on using.
  void EndRound();

  template <typename Handle>
  Handle* Keep(Handle* handle) {
    if (handle) std::get<std::vector<Handle*>>(handles_).push_back(handle);
    return handle;
  }

  template <typename Handle>
  void Forget(Handle* handle) {
    if (std::erase(std::get<std::vector<Handle*>>(handles_), handle)) deleted_.push_back(handle);
  }

  template <typename Handle>
  Handle* Any() {
    const auto& kept = std::get<std::vector<Handle*>>(handles_);
    if (kept.empty() || Careless()) return static_cast<Handle*>(BadHandle());
    // The first is favoured, so that many settings meet in it.
    return random_.OneIn(std::is_same_v<Handle, TavrelProject> ? 8 : 2) ? random_.Pick(kept)
                                                                        : kept[0];
  }

  TavrelProject* Project() { return Any<TavrelProject>(); }
  TavrelScene* Scene() { return Any<TavrelScene>(); }
  TavrelClip* Clip() { return Any<TavrelClip>(); }

  int Int(int low, int high);
  double Real(double low, double high);
  float Fraction();
  std::tuple<float, float, float, float> Rect();
  std::tuple<int, int> Size();
  int64_t Time();
  /// A time at which there is mostly something to see.
  int64_t Moment();
  std::tuple<int64_t, int64_t> Range();

  const char* Text(std::initializer_list<const char*> sensible);
  const char* Input(std::initializer_list<const char*> sensible);
  const char* Media();
  const char* Output(std::initializer_list<const char*> sensible);

  /// The output path that a project or a job has accepted.
  std::string& OutputOf(const void* handle) { return outputs_[handle]; }

  Random& random() { return random_; }

 private:
  template <typename... Handles>
  using Lists = std::tuple<std::vector<Handles*>...>;

  bool Wild() { return random_.OneIn(wild_one_in_); }
  /// A bad handle or path keeps a call, or a whole project, from getting far. So they stay rare.
  bool Careless() { return random_.OneIn(12); }
  void* BadHandle();
  void FurnishProject();
  void OpenJobs();

  template <typename Handle>
  void FreeAll(int (*close)(Handle*));

  Random& random_;
  size_t wild_one_in_ = 1;
  std::vector<std::string> media_;
  std::vector<std::string> bad_paths_;
  std::vector<std::string> long_texts_;
  Lists<TavrelProject, TavrelScene, TavrelClip, TavrelRegion, TavrelZoom, TavrelAudioTrack,
        TavrelMedia, TavrelJoin, TavrelReverse, TavrelBeats>
      handles_;
  std::vector<void*> deleted_{nullptr};
  std::map<const void*, std::string> outputs_;
};

}  // namespace tavrel::test
