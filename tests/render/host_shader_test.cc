/*
 * Runs shaders that a host supplies as files through the renderer and checks the pixels, mostly as
 * corner letters. HostShaderTest writes shaders, definitions and pictures to a temporary folder,
 * wraps their paths in frames with Filtered for a filter or Passage for a transition, and draws
 * them with one Renderer that is kept for the whole test. What the renderer remembers between
 * frames is thus under test as well, and several tests change a file or a layer between two draws.
 * The last two tests cover files beside the host and the reading of a damaged definition.
 */
#include <algorithm>
#include <filesystem>

#include "platform/cipher.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "render/compose/commuting_filter.h"
#include "render/context/opengl_ctx.h"
#include "render/program/filter_definition.h"
#include "render/program/shader_text.h"
#include "render_support.h"
#include "support/files.h"
#include "support/host_folder.h"
#include "support/results.h"

namespace tavrel::test {
namespace {

// A fragment shader as hosts write them, in which `at` is the texture coordinate.
std::string Shader(const std::string& uniforms, const std::string& colour) {
  return "precision lowp float;\nvarying highp vec2 textureCoordinate;\n"
         "uniform sampler2D inputImageTexture;\n" +
         uniforms +
         "\nvoid main() { mediump vec2 at = textureCoordinate; gl_FragColor = " + colour + "; }";
}

// The texture coordinate grows upwards, so this blackens the upper half of an upright picture:
// RGBY becomes KKBY.
const std::string kDarkenTop =
    Shader("", "at.y > 0.5 ? vec4(0, 0, 0, 1) : texture2D(inputImageTexture, at)");

class HostShaderTest : public testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    return WriteFile(folder_ / name, text);
  }
  FrameList Filtered(const std::string& path, double progress = 0) {
    FrameLayer filter = CompositeLayer({{VFT_ID_SHADER, path}}, progress);
    // With a duration of 4 seconds each percent of progress is 40 ms, which the tests of keyframes
    // and picture lists count on.
    filter.motion_param.effect_duration = 4 * kSecond;
    return Frame({quadrants_, filter});
  }
  FrameList Passage(const std::string& path, double progress) {
    // Scene 0 is followed by its group, marked as the one being left, and scene 1 by the group
    // that carries the transition. Tests reach into this order by index.
    return Frame({InGroup(0, quadrants_), GroupLayer(0, {{VFT_ID_TRANSITION_FROM}}),
                  GroupLayer(1, {{VFT_ID_TRANSITION, path}}, progress), InGroup(1, turned_)});
  }
  // Returns the renderer's result, negative on failure, for tests that expect the drawing to fail.
  int TryDraw(const FrameList& frame) {
    Image image(kFrame.width, kFrame.height);
    return renderer_.TryDraw(frame, image);
  }

  TempDir folder_;
  Renderer renderer_;
  // Corners gives RGBY for this layer and YBGR for the turned one, so the letters tell which scene
  // is seen and which way up.
  const FrameLayer quadrants_ = Layer(Nv12(Quadrants(64, 36)));
  const FrameLayer turned_ = [&] {
    FrameLayer layer = quadrants_;
    layer.angle = 180;
    return layer;
  }();
};

TEST_F(HostShaderTest, AFilterSeesAnUprightPictureAndLeavesItOpaque) {
  EXPECT_EQ(Corners(renderer_.Draw(Filtered(Write("a.frag", kDarkenTop)))), "KKBY");
  // Here the picture comes through iChannel[0] and the position from gl_FragCoord. The step gives
  // 0 above the middle, for alpha as well as colour, yet the frame must stay opaque there.
  const std::string by_pixel = Shader("uniform sampler2D iChannel[2]; uniform vec3 iResolution;",
                                      "texture2D(iChannel[0], gl_FragCoord.xy / iResolution.xy) * "
                                      "step(gl_FragCoord.y, iResolution.y / 2.0)");
  const Image image = renderer_.Draw(Filtered(Write("b.frag", by_pixel)));
  EXPECT_EQ(Corners(image), "KKBY");
  EXPECT_EQ(image.At(9, 9).a, 255);
}

// Whether or not a filter writes every pixel, the frame keeps its black ground and full alpha.
TEST_F(HostShaderTest, AFilterThatIsTranslucentOrDiscardsLeavesTheFrameOpaque) {
  // Half of red over black comes out as 128 and not 64: the shader's colour counts as already
  // multiplied by its alpha.
  constexpr Color kHalfRed{128, 0, 0};
  constexpr Color kHalfYellow{128, 128, 0};
  const struct {
    const char* name;
    std::string text;
    Color top_left, bottom_right;
  } cases[] = {
      {"half.frag", Shader("", "0.5 * texture2D(inputImageTexture, at)"), kHalfRed, kHalfYellow},
      {"discards.frag",
       "varying vec2 textureCoordinate; uniform sampler2D inputImageTexture;\n"
       "void main() { if (textureCoordinate.y > 0.5) discard;\n"
       "gl_FragColor = texture2D(inputImageTexture, textureCoordinate); }",
       kBlack, kYellow},
      // Its alpha cannot be set after it, so it is drawn as it is.
      {"data.frag",
       "varying vec2 textureCoordinate; uniform sampler2D inputImageTexture;\n"
       "void main() { gl_FragData[0] = 0.5 * texture2D(inputImageTexture, textureCoordinate); }",
       kHalfRed, kHalfYellow},
  };
  for (const auto& [name, text, top_left, bottom_right] : cases) {
    const std::string path = Write(name, text);
    // The answer must hold for later frames as well as for the first, when the renderer has met
    // the shader before.
    for (int frame = 0; frame < 3; ++frame) {
      const Image image = renderer_.Draw(Filtered(path));
      EXPECT_TRUE(Near(image.At(9, 9), top_left, 2)) << name;
      EXPECT_TRUE(Near(image.At(180, 99), bottom_right, 2)) << name;
      EXPECT_EQ(image.At(9, 9).a, 255) << name;
      EXPECT_EQ(image.At(180, 99).a, 255) << name;
    }
  }
}

TEST_F(HostShaderTest, ASamplerOfAnyNameIsThePictureFromTheFirstFrameOn) {
  // No definition names a source for this sampler, so it is given the picture.
  const std::string path = Write("a.frag", Shader("uniform sampler2D own;", "texture2D(own, at)"));
  EXPECT_EQ(Corners(renderer_.Draw(Filtered(path))), "RGBY");
}

TEST_F(HostShaderTest, AFilterGetsItsTimesAndKeyframes) {
  // At progress 40 the shader reads progress as 0.4, time as 40 and iTime as 4, which gives the
  // bytes 102, 102 and 4 / 100 * 255 = 10.
  const std::string times = Shader("uniform float progress, time, iTime;",
                                   "vec4(progress, time / 100.0, iTime / 100.0, 1)");
  EXPECT_TRUE(
      Near(renderer_.Draw(Filtered(Write("a.frag", times), 40)).At(9, 9), {102, 102, 10}, 1));

  // A config.json in the shader's folder supplies its uniforms, although the path given to the
  // filter is that of the shader.
  Write("b/config.json", R"({"uniformParams": [
      {"paramName": "count", "type": "INT", "frameArray": [{"time": 0, "value": [3]}]},
      {"paramName": "tint", "type": "floatArray", "frameArray": [
          {"time": 1, "value": [1, 0, 0]}, {"time": 2, "value": [0, 1, 0]}]},
      {"paramName": "mixer", "type": "Matrix4x4", "frameArray": [
          {"time": 0, "value": [[0, 0, 1, 0], [0, 1, 0, 0], [0, 0, 0, 0], [0, 0, 0, 1]]}]}]})");
  // Each inner list of the matrix is a column for GLSL, so red (1, 0, 0) is turned into the first
  // list, which is blue, while green stays green.
  const std::string path =
      Write("b/b.frag", Shader("uniform int count; uniform vec3 tint; uniform mat4 mixer;",
                               "mixer * vec4(tint * float(count) / 3.0, 1)"));
  // A keyframe's value holds up to and including its time, and the track repeats after the last
  // one, at 2 s. Progress 25 is 1 s and still takes the first value, and 26 the second. Progress
  // 60 is 2.4 s, which repeats 0.4 s and gives the first value again, while 100 ends a round on
  // the second.
  for (const auto& [progress, colour] :
       {std::pair{25, kBlue}, {26, kGreen}, {50, kGreen}, {60, kBlue}, {100, kGreen}}) {
    EXPECT_EQ(renderer_.Draw(Filtered(path, progress)).At(9, 9), colour) << progress;
  }
}

// Over a still picture, a filter that draws the same at every instant is drawn once.
TEST_F(HostShaderTest, AFilterOverAStillPictureFollowsTheClockAndThePicture) {
  // The key marks the picture as unchanged from frame to frame; without it the renderer could not
  // tell that it may keep a result.
  const auto still = [](FrameLayer layer) {
    layer.resourceId = NewPictureKey();
    return InGroup(0, layer);
  };
  const FrameLayer upright = still(quadrants_);
  const FrameLayer upside_down = still(turned_);
  const auto over = [](const FrameLayer& picture, const std::string& path, double progress) {
    return Frame({picture, GroupLayer(0), CompositeLayer({{VFT_ID_SHADER, path}}, progress)});
  };

  const std::string by_progress = Write(
      "a.frag",
      Shader("uniform float progress;", "vec4(progress, texture2D(inputImageTexture, at).gb, 1)"));
  // This filter reads progress, so a result kept from the frame before would show the wrong red:
  // at 30 it must be 30 * 255 / 100 = 76.
  for (const int progress : {10, 20, 30, 40}) {
    EXPECT_TRUE(Near(renderer_.Draw(over(upright, by_progress, progress)).At(9, 99),
                     {progress * 255 / 100, 0, 255}, 2))
        << progress;
  }
  const std::string constant = Write("b.frag", kDarkenTop);
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(Corners(renderer_.Draw(over(upright, constant, frame))), "KKBY");
  }
  // The shader is the same but the picture has another key, so the kept result must be dropped.
  // The turned picture YBGR with its top blackened is KKGR.
  EXPECT_EQ(Corners(renderer_.Draw(over(upside_down, constant, 3))), "KKGR");
}

TEST_F(HostShaderTest, AUniformWhoseNameHoldsAPrecisionWordKeepsIt) {
  Write("config.json", R"({"uniformParams": [
      {"paramName": "lowpass", "type": "float", "frameArray": [{"time": 0, "value": [1]}]},
      {"paramName": "glowpower", "type": "float", "frameArray": [{"time": 0, "value": [1]}]},
      {"paramName": "highpass", "type": "float", "frameArray": [{"time": 0, "value": [1]}]}]})");
  // Each name contains lowp or highp as part of a word. If these were stripped as mere text the
  // names would no longer match the definition, and white needs all three values to arrive.
  const std::string path = Write(
      "a.frag", Shader("uniform lowp float lowpass; uniform mediump float glowpower, highpass;",
                       "vec4(lowpass, glowpower, highpass, 1)"));
  EXPECT_EQ(Corners(renderer_.Draw(Filtered(path))), "WWWW");
}

TEST_F(HostShaderTest, AFilterGetsItsPicturesUprightAndItsTableAsStored) {
  Write("one.png", ReadFile(ImageFixture(Image(8, 8, kWhite))));
  Write("art/two.png", ReadFile(ImageFixture(Quadrants(64, 36))));
  // Adding the alpha of the missing picture changes nothing only if it reads as transparent;
  // otherwise the corners would turn white.
  Write("a.frag", Shader("uniform sampler2D art, missing;",
                         "texture2D(art, at) + texture2D(missing, at).aaaa"));
  // The upper-case extension and the backslash in a picture's path are both accepted.
  const std::string path = Write("a.JSON", R"({"fragShader": "a.frag", "duration": 2,
      "textureParams": [{"paramName": "missing", "source": "none.png"},
                        {"paramName": "art", "source": ["one.png", "art\\two.png"]}]})");
  // The two pictures share the duration of 2 s, one second each, and then repeat. Progress 30 is
  // 1.2 s and shows the second; 55 is 2.2 s, so the first is back.
  for (const auto& [progress, corners] : {std::pair{0, "WWWW"}, {30, "RGBY"}, {55, "WWWW"}}) {
    EXPECT_EQ(Corners(renderer_.Draw(Filtered(path, progress))), corners) << progress;
  }

  const std::string table = Shader("uniform sampler2D iChannel[2];", "texture2D(iChannel[1], at)");
  const FrameList looked_up = Filtered(Write("b.frag", table));
  // There is no Lut.png yet, so the table reads as black and the frame still succeeds.
  EXPECT_EQ(Corners(renderer_.Draw(looked_up)), "KKKK");
  Write("Lut.png", ReadFile(folder_ / "art/two.png"));
  // The file added meanwhile is picked up by the same renderer. BYRG is the picture upside down: a
  // table is handed over as stored, while the pictures of a definition are turned upright.
  EXPECT_EQ(Corners(renderer_.Draw(looked_up)), "BYRG");
}

TEST_F(HostShaderTest, ADefinitionsNameDeciphersItsShaders) {
  Write("a.frag", QvCipherEncrypt2("secret", kDarkenTop));
  // Mirroring x proves that this vertex shader was used and not a built-in one: the lower corners
  // come out as YB instead of BY.
  Write("a.vert", QvCipherEncrypt2("secret", R"(
      attribute vec4 position;
      attribute vec4 inputTextureCoordinate;
      varying highp vec2 textureCoordinate;
      void main() {
        gl_Position = position;
        textureCoordinate = vec2(1.0 - inputTextureCoordinate.x, inputTextureCoordinate.y);
      })"));
  const std::string files = R"("fragShader": "a.frag", "vertShader": "a.vert"})";
  EXPECT_EQ(Corners(renderer_.Draw(Filtered(Write("a.json", R"({"name": "secret", )" + files)))),
            "KKYB");
  // With another name the same files decipher to something that is no shader, so the frame fails.
  EXPECT_LT(TryDraw(Filtered(Write("b.json", R"({"name": "wrong", )" + files))), 0);
}

TEST_F(HostShaderTest, BothKindsOfTransitionPassFromOneGroupToTheOther) {
  // The definition's shader uses named samplers and a progress, the plain one numbered channels
  // and a clock. Both uncover the new scene from the bottom, so at 50 the lower corners are
  // already those of YBGR.
  Write("json.frag", Shader("uniform sampler2D from, to; uniform float progress;",
                            "at.y < progress ? texture2D(to, at) : texture2D(from, at)"));
  const std::string channels =
      Shader("uniform sampler2D iChannel[2]; uniform float iTime, iDuration;",
             "at.y < iTime / iDuration ? texture2D(iChannel[1], at) : texture2D(iChannel[0], at)");
  for (const std::string& path :
       {Write("a.json", R"({"fragShader": "json.frag"})"), Write("b.frag", channels)}) {
    for (const auto& [progress, corners] : {std::pair{0, "RGBY"}, {50, "RGGR"}, {100, "YBGR"}}) {
      FrameList frame = Passage(path, progress);
      EXPECT_EQ(Corners(renderer_.Draw(frame)), corners);
      // The groups are matched by number and not by their place in the list, so the reversed list
      // gives the same picture.
      std::ranges::reverse(frame.layers);
      EXPECT_EQ(Corners(renderer_.Draw(frame)), corners);
    }
  }

  FrameList lone = Passage(folder_ / "b.frag", 0);
  // Without the mark on the outgoing group there is nothing to pass from, so the new scene shows
  // in full even at progress 0.
  lone.layers[1].filter.clear();
  EXPECT_EQ(Corners(renderer_.Draw(lone)), "YBGR");
  lone = Passage(folder_ / "b.frag", 0);
  // Only the outgoing scene and its group remain, and with no successor it is shown as it is.
  lone.layers.resize(2);
  EXPECT_EQ(Corners(renderer_.Draw(lone)), "RGBY");

  // The second scene is leaving for a third before it has fully come.
  FrameList chain = Passage(folder_ / "b.frag", 50);
  // Scene 1 is now both the target of the first transition and the source of the second. At
  // progress 1 the second uncovers about one of 108 rows, so white appears only in row 107.
  chain.layers.push_back(GroupLayer(1, {{VFT_ID_TRANSITION_FROM}}));
  chain.layers.push_back(GroupLayer(2, {{VFT_ID_TRANSITION, folder_ / "b.frag"}}, 1));
  chain.layers.push_back(InGroup(2, Solid(kWhite)));
  const Image image = renderer_.Draw(chain);
  EXPECT_EQ(Corners(image), "RGGR");
  EXPECT_EQ(image.At(9, 107), kWhite);
}

// A filter that reads the picture below it only at the pixel that it writes is drawn in the pass of
// the transition under it, to the picture that a pass of its own gives, with its own uniforms and
// clock whatever names the transition uses.
TEST_F(HostShaderTest, AFilterOverATransitionIsDrawnInItsPassWhenItReadsOnlyItsOwnPixel) {
  // The transition has a strength that nobody sets, so it reads 0 and max lifts it to 1. The
  // filter has a uniform of the same name, which must stay separate when both share a pass.
  const std::string transition =
      Write("push.frag", Shader("uniform sampler2D from, to; uniform float progress, strength;",
                                "max(strength, 1.0) * (at.x < progress"
                                " ? texture2D(to, vec2(at.x - progress + 1.0, at.y))"
                                " : texture2D(from, vec2(at.x - progress, at.y)))"));
  // Each percent sign stands for the expression that reads the picture below, so both filters
  // share this formula and differ only in how they read.
  const std::string shade = "vec4(%.rgb * mix(vec3(1.0), shade, strength * at.x * at.y), %.a)";
  const auto filter = [&](const std::string& name, const std::string& below,
                          const std::string& helper) {
    std::string colour = StrReplaceAll(shade, "%", below);
    Write(name + ".frag", Shader("uniform float strength; uniform vec3 shade;" + helper, colour));
    return Write(name + ".json", R"({"fragShader": ")" + name + R"(.frag", "uniformParams": [
        {"paramName": "strength", "type": "float", "frameArray": [{"time": 0, "value": 0.8}]},
        {"paramName": "shade", "type": "floatArray", "frameArray": [
            {"time": 0, "value": [0.1, 0.9, 0.4]}]}]})");
  };
  const std::string one_pass = filter("one", "texture2D(inputImageTexture, textureCoordinate)", "");
  // The same, read through a function, is drawn in a pass of its own.
  const std::string own_pass =
      filter("own", "Below(at)", " vec4 Below(vec2 p) { return texture2D(inputImageTexture, p); }");

  for (const double progress : {0.0, 30.0, 70.0, 100.0}) {
    SCOPED_TRACE(progress);
    FrameList frame = Passage(transition, progress);
    frame.layers.push_back(CompositeLayer({{VFT_ID_SHADER, one_pass}}));
    const Image in_one_pass = renderer_.Draw(frame);
    frame.layers.back() = CompositeLayer({{VFT_ID_SHADER, own_pass}});
    const Image in_two_passes = renderer_.Draw(frame);
    // The pass of its own stores its input with 8 bits per channel first, so a rounding step of 1
    // is allowed.
    EXPECT_LE(static_cast<int>(std::ranges::max(Difference(in_one_pass, in_two_passes).bgra)), 1);
    // The filter has to change the picture visibly, or the comparison above would prove nothing.
    EXPECT_GT(MeanDifference(in_two_passes, renderer_.Draw(Passage(transition, progress))), 3);
  }
  renderer_.gl().hand_off.Call([&] {
    Painter& painter = *renderer_.gl().painter;
    // The pixels cannot tell how many passes were made, so the decision itself is asked for here.
    EXPECT_TRUE(DrawsAlikeInOnePass(painter, transition, one_pass, kFrame));
    EXPECT_FALSE(DrawsAlikeInOnePass(painter, transition, own_pass, kFrame));
  });
}

// A scene that came in with a transition is shown afterwards as the transition kept it, where it
// covers the frame: over the black ground as over the transparent one. A scene kept over black
// never stands for one over transparency, where what it leaves uncovered shows what lies below.
TEST_F(HostShaderTest, AScenesPictureKeptInATransitionIsShownAfterItWhereItCoversTheFrame) {
  // This lays the new scene over the old with colours already multiplied by alpha, so where the
  // new scene is transparent the old one shows.
  const std::string over = Write("over.frag", Shader("uniform sampler2D from, to;",
                                                     "texture2D(to, at) + texture2D(from, at) * "
                                                     "(1.0 - texture2D(to, at).a)"));
  FrameLayer whole = quadrants_;
  FrameLayer half = Layer(Bgra(Quadrants(64, 36)), {}, {0, 0, 96, 108});
  // The keys let the renderer recognise a scene again when it is shown outside the transition.
  for (FrameLayer* scene : {&whole, &half}) scene->resourceId = NewPictureKey();
  const auto passage = [&](const FrameLayer& scene) {
    return Frame({InGroup(0, Solid(kWhite)), GroupLayer(0, {{VFT_ID_TRANSITION_FROM}}),
                  GroupLayer(1, {{VFT_ID_TRANSITION, over}}, 50), InGroup(1, scene)});
  };
  for (const FrameLayer& scene : {whole, half}) {
    Renderer renderer;
    for (int frame = 0; frame < 2; ++frame) renderer.Draw(passage(scene));
    // A renderer that has been through the transition must give the same bytes as a new one that
    // never saw it, for the scene that fills the frame and for the one that fills half.
    const Image after = renderer.Draw(Frame({InGroup(1, scene), GroupLayer(1)}));
    EXPECT_EQ(Difference(after, Renderer().Draw(Frame({scene}))).bgra,
              std::vector<uint8_t>(after.bgra.size()));
  }
  Renderer renderer;
  // Now the other way round: the half scene is first shown over black, and a picture kept from
  // that would cover the white scene on the right with black.
  for (int frame = 0; frame < 3; ++frame) renderer.Draw(Frame({half}));
  const Image image = renderer.Draw(passage(half));
  EXPECT_EQ(image.At(9, 9), kRed);
  EXPECT_EQ(image.At(180, 50), kWhite);
}

TEST_F(HostShaderTest, AnAnimationIsDrawnWithinItsWindow) {
  // The shader reads its position from another varying, v_TexturePosition. It draws only while
  // time equals twice progress, so in a window of 2 s time must count seconds from the window's
  // start.
  Write("a.frag", R"(
      varying vec2 v_TexturePosition;
      uniform sampler2D inputImageTexture;
      uniform float progress, time, shown;
      void main() {
        bool here = v_TexturePosition.y < progress && abs(time - 2.0 * progress) < 0.01;
        gl_FragColor = texture2D(inputImageTexture, v_TexturePosition) * float(here) * shown;
      })");
  const std::string path = Write("a.json", R"({"fragShader": "a.frag", "uniformParams": [
      {"paramName": "shown", "type": "float",
       "frameArray": [{"time": 1.5, "value": 1}, {"time": 2, "value": 0}]}]})");
  FrameLayer layer = quadrants_;
  layer.show = {96, 0, 192, 54};
  layer.filter = {{VFT_ID_ANIMATION, path, 1, 3}};
  // The window is 1 to 3 s, and outside it the layer is drawn plain. At 1000 progress is 0 and
  // nothing is uncovered, and at 2000 the lower half is. At 2900 the time is 1.9, past the
  // keyframe at 1.5, so shown is 0 and the white below appears.
  for (const auto& [ms, corners] :
       {std::pair{999, "RGBY"}, {1000, "WWWW"}, {2000, "WWBY"}, {2900, "WWWW"}, {3001, "RGBY"}}) {
    const Image image = renderer_.Draw(Frame({Solid(kWhite), layer}, ms * kMillisecond));
    EXPECT_EQ(Corners(image, {0.5, 0, 1, 0.5}), corners) << ms;
  }
}

TEST_F(HostShaderTest, AShaderThatCannotBeUsedFailsTheFrameUntilItIsRepaired) {
  // The function is declared but not defined, so the shader compiles and fails only when it is
  // linked.
  const std::string unlinkable = "void absent(); void main() { absent(); }";
  // The cases fail at different stages: finding the file, reading the definition, the limit on
  // length, compiling and linking.
  for (const std::string& path :
       {folder_ / "missing.frag", Write("empty.frag", ""), Write("cut.json", R"({"fragSha)"),
        Write("long.frag", kDarkenTop + std::string(90000, ' ')), Write("link.frag", unlinkable),
        Write("cut.frag", kDarkenTop.substr(0, 120))}) {
    EXPECT_TRUE(FailsWith(TryDraw(Filtered(path)), ErrorKind::BadArgument)) << path;
    EXPECT_TRUE(FailsWith(TryDraw(Passage(path, 50)), ErrorKind::BadArgument)) << path;
    EXPECT_LT(TryDraw(Frame({Solid(kRed, {{VFT_ID_ANIMATION, path, 0, 1}})})), 0) << path;
  }
  // The file at a path that has just failed is replaced, and the same renderer must draw with it,
  // so a failure may not be remembered beyond a change of the file.
  EXPECT_EQ(Corners(renderer_.Draw(Filtered(Write("cut.frag", kDarkenTop)))), "KKBY");
}

TEST_F(HostShaderTest, AFragmentShaderNamedAsTheVertexShaderIsRefused) {
  // OpenGL's linker reads freed memory when it is handed such a pair.
  const std::string colour = "texture2D(inputImageTexture, at) * 0.5";
  Write("a.frag", Shader("", colour));
  const std::string path = Write("a.json", R"({"fragShader": "a.frag", "vertShader": "a.frag"})");
  EXPECT_TRUE(FailsWith(TryDraw(Filtered(path)), ErrorKind::BadArgument));
}

TEST_F(HostShaderTest, ADefinitionReadsNothingOutsideItsOwnFolder) {
  const std::string outside = Write("outside.frag", kDarkenTop);
  Write("outside.png", ReadFile(ImageFixture(Image(8, 8, kWhite))));
  Write("fx/in.frag", Shader("uniform sampler2D art;", "texture2D(art, at)"));
  Write("fx/in.png", ReadFile(ImageFixture(Quadrants(64, 36))));
  // The folder must exist for the paths that pass through it.
  std::filesystem::create_directory(folder_ / "fx/sub");
  std::filesystem::create_symlink(outside, folder_ / "fx/link.frag");
  const auto definition = [&](const std::string& name, const std::string& shader,
                              const std::string& picture) {
    return Write("fx/" + name, R"({"fragShader": ")" + shader +
                                   R"(", "textureParams": [{"paramName": "art", "source": ")" +
                                   picture + R"("}]})");
  };
  // Going down and up again is accepted, since the path ends inside the folder.
  EXPECT_EQ(Corners(renderer_.Draw(Filtered(definition("ok.json", "sub/../in.frag", "in.png")))),
            "RGBY");
  // Each path leads out of the folder by another way: a parent, an absolute path, a link, and a
  // picture instead of a shader. The last passes through an existing subfolder first, so looking
  // at the beginning of the path is not enough.
  for (const std::string& path : {definition("up.json", "../outside.frag", "in.png"),
                                  definition("absolute.json", outside, "in.png"),
                                  definition("link.json", "link.frag", "in.png"),
                                  definition("picture.json", "in.frag", "../outside.png"),
                                  definition("deep.json", "in.frag", "sub/../../outside.png")}) {
    EXPECT_TRUE(FailsWith(TryDraw(Filtered(path)), ErrorKind::BadArgument)) << path;
  }
  // The rule holds just as well for a config.json that is found beside a plain shader.
  Write("fy/config.json",
        R"({"textureParams": [{"paramName": "art", "source": "../outside.png"}]})");
  const std::string beside = Write("fy/in.frag", ReadFile(folder_ / "fx/in.frag"));
  EXPECT_TRUE(FailsWith(TryDraw(Filtered(beside)), ErrorKind::BadArgument));

  // The files that a shader finds beside itself, when they are links that lead out: white if read.
  const std::string table =
      Write("fz/table.frag",
            Shader("uniform sampler2D iChannel[2];", "texture2D(iChannel[1], at) + at.x * 0.0"));
  std::filesystem::create_symlink(folder_ / "outside.png", folder_ / "fz/Lut.png");
  // A linked table is treated as absent and not as an error, unlike a path written in a
  // definition, so the result is black.
  EXPECT_EQ(Corners(renderer_.Draw(Filtered(table))), "KKKK");
  const std::string gain = Shader("uniform float gain;", "vec4(vec3(gain), 1)");
  const std::string settings = Write("gain.json", R"({"uniformParams": [{"paramName": "gain",
      "type": "float", "frameArray": [{"time": 0, "value": 1}]}]})");
  const std::string linked = Write("fw/gain.frag", gain);
  std::filesystem::create_symlink(settings, folder_ / "fw/config.json");
  // The uniform keeps its 0 because the linked settings are passed over. The same settings as a
  // real file give white below, so the link is what made the difference.
  EXPECT_EQ(Corners(renderer_.Draw(Filtered(linked))), "KKKK");
  Write("fv/config.json", ReadFile(settings));
  EXPECT_EQ(Corners(renderer_.Draw(Filtered(Write("fv/gain.frag", gain)))), "WWWW");
}

TEST(HostData, ListedFiltersAndShadersBesideTheHostAreUsed) {
  const HostFolder host;
  host.AddLibraryData();
  // Only the Data section is a list of filters, so 14, which stands in another one, must not find
  // the shader.
  WriteFile(host / "data/filter/setting.ini", "[Data]\n130=none\n13=top\n[Other]\n14=top\n");
  WriteFile(host / "data/filter/top/top.frag", kDarkenTop);
  WriteFile(host / "set.ini", "[Install]\nShaderKey=abcde\n");
  WriteFile(host / "resource/shader/Beauty.frag", QvCipherEncrypt2("abcde", Shader("", "vec4(1)")));
  // This shader is left as plain text while its neighbours are enciphered with the key from
  // set.ini; both forms have to work.
  WriteFile(host / "resource/shader/blend.frag",
            Shader("uniform int blendType;", "vec4(0, float(blendType == 7), 0, 1)"));
  const ShaderFile vertex = BuiltInShader("General.vsh");
  // The built-in vertex shader is written back enciphered, so the drawings depend on its being
  // deciphered correctly.
  WriteFile(host / "resource/shader/General.vsh",
            QvCipherEncrypt2("abcde", ReadShaderFile(vertex).value()));
  host.Run([] {
    Renderer renderer;
    const auto draw = [&](int id) {
      const FrameLayer filter = CompositeLayer({{static_cast<VideoFilterType>(id)}});
      return Corners(renderer.Draw(Frame({Layer(Bgra(Quadrants(64, 36))), filter})));
    };
    EXPECT_EQ(draw(13), "KKBY");
    // Numbers that are negative, unlisted or listed without a usable folder leave the picture as
    // it is instead of failing the frame.
    for (const int id : {-1, 0, 1, 3, 14, 256, 999}) EXPECT_EQ(draw(id), "RGBY") << id;
    // The replacement paints plain white, which a beauty filter could not make of red, so the
    // host's file must have taken the place of the built-in shader.
    EXPECT_EQ(Corners(renderer.Draw(Frame({Solid(kRed, {{VFT_ID_BEAUTY, BeautyParam{}}})}))),
              "WWWW");
    // Green appears only if the shader was given the mode number 7; another number would give
    // black.
    EXPECT_EQ(Corners(renderer.Draw(Frame({Solid(kRed, {{VFT_ID_BLEND, 7}})}))), "GGGG");
  });
}

TEST(FilterDefinition, PassesOverWhatIsDamaged) {
  std::string numbers = "0";
  // The list has 1500 entries, and apart from the first they lie beyond the range of a double.
  // Reading stops at 1024 values.
  for (int i = 1; i < 1500; ++i) numbers += ",1e999";
  const std::string text = R"({"name": 5, "duration": "long", "fragShader": "absent.frag",
      "uniformParams": [7, {"paramName": "a", "type": "vec9", "frameArray": [1]},
        {"paramName": "m", "type": "matrix4x4", "frameArray": [
          {"time": 0, "value": [[1,2,3,4], [1,2,3,4], [1,2,3,4]]}, {"value": 1},
          {"time": 1, "value": [[1,2,3,4], [5], [1,2,3,4], [1,2,3,4]]}]},
        {"paramName": "f", "type": "frameArray", "frameArray": [{"time": 0, "value": [)" +
                           numbers + R"(]}]}],
      "textureParams": [{"source": "a.png"}, {"paramName": "t"}]})";
  const TempDir folder;
  // The path set beforehand survives, because the definition names a shader that does not exist.
  FilterDefinition definition{.fragment_path = "kept.frag"};
  ReadFilterJson(WriteFile(folder / "a.json", text), definition);

  EXPECT_EQ(definition.fragment_path, "kept.frag");
  // The number in the list and the parameter of unknown type are dropped, which leaves m and f.
  ASSERT_EQ(definition.uniform_params.size(), 2U);
  ASSERT_EQ(definition.uniform_params[0].keyframes.size(), 1U);
  // The matrix of three rows and the entry without a time are passed over. In the one that is
  // kept, the short second row ends the reading and the rest stays 0.
  EXPECT_EQ(definition.uniform_params[0].keyframes[0].values,
            (std::vector<float>{1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(definition.uniform_params[1].keyframes.at(0).values.size(), 1024U);
  ASSERT_EQ(definition.texture_params.size(), 1U);
  // A picture without a name is dropped, while a name without a picture is kept with an empty
  // source.
  EXPECT_EQ(definition.texture_params[0].sources, std::vector<std::string>{""});
}

}  // namespace
}  // namespace tavrel::test
