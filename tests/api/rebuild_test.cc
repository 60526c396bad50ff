#include <functional>
#include <random>

#include "api/project_support.h"

namespace tavrel::test {
namespace {

/// Makes the edits that a seed chooses. Some are refused, as those of what has been deleted.
class Editor {
 public:
  Editor(Project& project, unsigned seed) : project_(project), random_(seed) {
    for (int i = 0; i < 4; ++i) Keep(project.AddScene(Media(), i * kStep * 2, (i + 1) * kStep * 2));
  }

  void Edit() {
    const Shot shot = shots_[Below(shots_.size())];
    TavrelScene* scene = shot.scene;
    TavrelClip* clip = shot.clip;
    const int64_t start = Below(6) * kStep;
    const int64_t end = start + (1 + Below(4)) * kStep;
    const float edge = static_cast<float>(Below(5)) / 10;
    const Region place{edge, 0.1, edge + 0.5, 0.7};
    const int choice = Below(360);
    const std::string media = Media();
    const std::function<void()> edits[] = {
        [&] { Keep(project_.AddScene(media, start, end)); },
        [&] { Keep(project_.AddPip(media, place, start, end)); },
        [&] {
          Keep({nullptr, project_.AddCaption(media, place, start, end)});
        },
        [&] { Keep({qvVEAddSticker(project_, media.c_str(), start, end, edge, 0.5, 1, 1)}); },
        [&] {
          Keep({scene, qvVESceneAddMedia(scene, media.c_str())});
        },
        [&] { choice % 2 ? qvVEDeleteScene(scene) : qvVESceneDeleteMedia(clip); },
        [&] { qvVEUpdateSceneTimeline(scene, start, end); },
        [&] { qvVESetSceneRepeat(scene, choice % 2); },
        [&] { qvVESetSceneStatus(scene, choice % 2); },
        [&] { qvVESetPIPSceneLevel(project_, scene, choice % 3); },
        [&] { SetTransition(scene, choice); },
        [&] { SetTransition(shots_[choice % 3].scene, choice / 3); },
        [&] { qvVESetMediaTimeLine(clip, choice % 2 * kStep, choice % 3 * 2 * kStep); },
        [&] { qvVESetMediaCutTime(clip, start / 2, end / 2); },
        [&] { qvVESetMediaPlaySpeed(clip, 0.5 * (1 + choice % 4)); },
        [&] { qvVESetMediaRepeat(clip, choice % 2); },
        [&] { qvVESetMediaDisplayMode(clip, choice % 4); },
        [&] { qvVESetMediaRotateAngle(clip, choice % 4 * 90); },
        [&] { qvVESetMediaClip(clip, edge, 0, 1, 1 - edge); },
        [&] { qvVESetMediaCaptionAnimation(clip, choice % 19); },
        [&] { qvVESetMediaMaskImg(clip, choice % 3 ? ramp_.c_str() : nullptr); },
        [&] { qvVESetMediaMaskVideo(clip, choice % 3 ? media_[choice % 3 - 1].c_str() : nullptr); },
        [&] { qvSetMediaScenceBottomMost(nullptr, clip); },
        [&] { project_.Resize(64 + choice % 2 * 32, 54); },
    };
    edits[Below(std::size(edits))]();
  }

  static constexpr int64_t kStep = 5 * kFrame;

 private:
  int Below(size_t count) { return static_cast<int>(random_() % count); }
  const std::string& Media() { return media_[Below(media_.size())]; }
  void Keep(Shot shot) { shots_.push_back(shot); }

  void SetTransition(TavrelScene* scene, int choice) {
    qvVESetSceneTransitionMode(project_, scene, choice % 5);
    choice % 2 ? qvVESetSceneTransitionWithGrayImage(project_, scene, ramp_.c_str(), kStep)
               : qvVESetSceneTransitionWithShader(project_, scene, dissolve_.c_str(), kStep);
  }

  Project& project_;
  std::mt19937 random_;
  std::vector<Shot> shots_;
  const std::vector<std::string> media_{NumberedVideo(), NumberedVideo({.frames = 5, .rotate = 90}),
                                        QuadrantsPicture(108, 192), NumberedWebp(7, 40)};
  const std::string ramp_ = ImageFixture(Ramp(), ".jpg");
  const std::string dissolve_ =
      ShaderDefinition("gl_FragColor = mix(texture2D(from, uv), texture2D(to, uv), progress);");
};

class Rebuild : public testing::TestWithParam<unsigned> {};
INSTANTIATE_TEST_SUITE_P(Seeds, Rebuild, testing::Range(0U, 3U));

TEST_P(Rebuild, BuildingAfterEveryEditGivesWhatBuildingOnceDoes) {
  constexpr int kSteps = 9;
  Project often(96, 54);
  Project once(96, 54);
  for (Project* project : {&often, &once}) {
    project->AddScene(PlainPicture(kWhite), 0, kSteps * Editor::kStep);
    Editor editor(*project, GetParam());
    for (int edit = 0; edit < 60; ++edit) {
      editor.Edit();
      if (project == &often) often.Snapshot(edit % kSteps * Editor::kStep);
    }
  }
  for (int64_t time = kFrame; time < kSteps * Editor::kStep; time += 3 * kFrame) {
    EXPECT_EQ(MeanDifference(often.Snapshot(time), once.Snapshot(time)), 0) << time;
  }
}

}  // namespace
}  // namespace tavrel::test
