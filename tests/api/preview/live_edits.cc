/*
 * Holds the table of edits that the live editing tests and the random runs share, and builds the
 * stage they act on. An edit gives 1 when it succeeds: setters return their own result, and calls
 * that return a handle go through Made. Edits are chosen to show at half of the stage's length, so
 * time spans are either the whole length or its first quarter. The pointers in a Stage belong to
 * what it added, and die when that is deleted or cleared.
 */
#include "api/preview/live_edits.h"

namespace tavrel::test {
namespace {

// Brings a handle into line with the setters' results: 1 for a handle, and the negated kind of the
// last error for null.
int Made(const void* handle) { return handle ? 1 : -LastErrorKind(); }

std::string Inverter() {
  return ShaderDefinition("gl_FragColor = vec4(1.0 - texture2D(inputImageTexture, uv).rgb, 1.0);");
}

void PaintWhite(int64_t /*time*/, int width, int height, int /*angle*/, uint8_t* pixels,
                void* /*user*/) {
  // Four bytes a pixel with no gap between rows, so 2 by 2 pixels take 16 bytes. All channels get
  // the same value, so their order does not matter.
  std::fill_n(pixels, width * height * 4, UINT8_MAX);
}

}  // namespace

// Members are set up in the order Stage declares them, so the main scene is added before the other
// two. The inset takes the lower right quarter and the caption the upper left, so neither hides
// the other.
Stage::Stage(Project& owner, const std::string& picture, int64_t end)
    : project(owner),
      length(end),
      main(owner.AddScene(picture, 0, end)),
      pip(owner.AddPip(ImageFixture(Ramp()), {0.5, 0.5, 1, 1}, 0, end)),
      caption(owner.AddCaption(ImageFixture(Chequers()), {0, 0, 0.4, 0.4}, 0, end)) {}

const std::vector<LiveEdit>& LiveEdits() {
  // An edit that deletes something must have a name that starts with "delete". RandomRun::Edit
  // looks for that prefix to know that the stage holds a dead handle and has to be rebuilt.
  static const std::vector<LiveEdit> edits = {
      {"place", [](Stage& s) { return qvVESetMediaShowRect(s.pip.clip, 0, 0.5, 0.5, 1); }},
      {"crop", [](Stage& s) { return qvVESetMediaClip(s.main.clip, 0, 0, 0.5, 0.5); }},
      {"blurred fill",
       [](Stage& s) {
         // The picture fills the scene, so it is first narrowed to leave a quarter of the width
         // free on either side for the blur to show. The smaller of the two results is 1 only if
         // both calls succeed. C++ does not fix which argument runs first, so neither call may
         // rely on the other.
         return std::min(qvVESetMediaShowRect(s.main.clip, 0.25, 0, 0.75, 1),
                         qvVESetMediaDisplayMode(s.main.clip, TAVREL_DISPLAY_FIT_OVER_BLUR));
       }},
      {"background",
       [](Stage& s) {
         // The red, too, is seen only in the two free quarters.
         return std::min(qvVESetMediaShowRect(s.main.clip, 0.25, 0, 0.75, 1),
                         qvVESetMediaBkColor(s.main.clip, TAVREL_COLOR(255, 0, 0)));
       }},
      {"turn", [](Stage& s) { return qvVESetMediaRotateAngle(s.main.clip, 90); }},
      {"flip", [](Stage& s) { return qvVESetMediaFlip(s.main.clip, TAVREL_FLIP_VERTICAL); }},
      {"timing", [](Stage& s) { return qvVESetMediaTimeLine(s.pip.clip, 0, s.length / 4); }},
      {"opacity", [](Stage& s) { return qvVESetMediaTransparency(s.pip.clip, 0.3); }},
      {"fade", [](Stage& s) { return qvVESetMediaViewFadeTime(s.main.clip, s.length, 0); }},
      {"colour", [](Stage& s) { return qvVESetMediaSaturation(s.main.clip, -100); }},
      {"blend", [](Stage& s) { return qvVESetMediaBlendMode(s.pip.clip, TAVREL_BLEND_MULTIPLY); }},
      {"key", [](Stage& s) { return qvVESetMediaChromaKey(s.main.clip, 1, 0, 255, 0, 30, 0, 0); }},
      {"mask",
       [](Stage& s) { return qvVESetMediaMaskImg(s.main.clip, ImageFixture(Ramp()).c_str()); }},
      {"mask video",
       [](Stage& s) { return qvVESetMediaMaskVideo(s.main.clip, StillVideo(Ramp()).c_str()); }},
      {"animation",
       [](Stage& s) { return qvVESetMediaAnimation(s.main.clip, Inverter().c_str(), 0, 0, 0); }},
      {"drawing", [](Stage& s) { return qvVESetMediaUserDraw(s.main.clip, PaintWhite, nullptr); }},
      {"region",
       [](Stage& s) { return Made(qvVEMediaAddDeLogo(s.main.clip, 0.1F, 0.1F, 0.9F, 0.9F)); }},
      {"zoom",
       [](Stage& s) { return Made(qvVEMediaAddZoom(s.main.clip, 0, s.length, 0, 0, 0.5, 0.5)); }},
      {"new clip",
       [](Stage& s) { return Made(qvVESceneAddMedia(s.main.scene, PlainPicture(kBlue).c_str())); }},
      {"scene time",
       [](Stage& s) { return qvVEUpdateSceneTimeline(s.pip.scene, 0, s.length / 4); }},
      {"scene status", [](Stage& s) { return qvVESetSceneStatus(s.main.scene, 0); }},
      {"caption place",
       [](Stage& s) { return qvVESetCaptionShowRect(s.project, s.caption, 0.5, 0, 1, 0.5); }},
      {"caption entry",
       [](Stage& s) {
         // The wipe takes the whole length, so it is half done in the middle.
         return std::min(qvVESetCaptionAnimation(s.project, s.caption, TAVREL_ENTRY_WIPE_FROM_LEFT),
                         qvVESetCaptionAnimationTime(s.project, s.caption, s.length));
       }},
      {"overlay",
       [](Stage& s) {
         return Made(qvVEAddOverlay(s.project, PlainPicture(kRed).c_str(), 0, s.length));
       }},
      {"sticker",
       [](Stage& s) {
         // The upper right quarter is free of both the inset and the caption.
         return Made(
             qvVEAddSticker(s.project, PlainPicture(kWhite).c_str(), 0, s.length, 0.5, 0, 1, 0.5));
       }},
      {"filter",
       [](Stage& s) { return Made(qvVEAddFilter(s.project, Inverter().c_str(), 0, s.length)); }},
      {"delete clip", [](Stage& s) { return qvVESceneDeleteMedia(s.main.clip); }},
      {"delete scene", [](Stage& s) { return qvVEDeleteScene(s.pip.scene); }},
      {"delete caption", [](Stage& s) { return qvVEDeleteCaption(s.project, s.caption); }},
  };
  return edits;
}

}  // namespace tavrel::test
