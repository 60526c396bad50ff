/*
 * Shows frames in a real X window and checks what the window then holds. Each case runs twice,
 * once with the context on the window and once with the XCB platform hidden from the renderer,
 * which takes the other route to the screen. Show usually hands a frame over and returns before it
 * is drawn, so the cases wait for a matching picture or for the renderer to be idle before they
 * judge. Nothing may be written to stderr in any case, even where a shader, the window or the
 * display fails.
 */
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>

#include <atomic>
#include <future>

#include "render/context/opengl_ctx.h"
#include "render_support.h"
#include "support/files.h"
#include "support/results.h"
#include "support/x_display.h"

namespace {
// Read when the renderer opens its display, so it has to be set before the renderer is made.
std::atomic<bool> g_driver_knows_xcb = true;
}

// Comes before the real one, so that a test can play a driver without the XCB platform.
EGLDisplay eglGetPlatformDisplay(EGLenum platform, void* native, const EGLAttrib* attributes) {
  if (platform == EGL_PLATFORM_XCB_EXT && !g_driver_knows_xcb) return EGL_NO_DISPLAY;
  // RTLD_NEXT finds the next definition after this one; calling by name would end up here again
  // without end.
  return reinterpret_cast<PFNEGLGETPLATFORMDISPLAYPROC>(dlsym(RTLD_NEXT, "eglGetPlatformDisplay"))(
      platform, native, attributes);
}

namespace tavrel::test {
namespace {

class PreviewTest : public testing::TestWithParam<bool> {
 protected:
  // The capture starts first so that messages from the renderer's start count too. The last check
  // makes sure that the intended route is in use, since otherwise both variants could pass on the
  // same one.
  void SetUp() override {
    testing::internal::CaptureStderr();
    g_driver_knows_xcb = GetParam();
    renderer_.emplace(window_);
    ASSERT_EQ(renderer_->start_result(), kOk);
    ASSERT_EQ(renderer_->gl().context->IsOnWindow(), GetParam());
  }
  void TearDown() override {
    // The renderer goes before the capture is read, so that what it prints while closing is seen
    // as well.
    renderer_.reset();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }

  int Show(const FrameList& frame) { return apiOpenGLPreviewRenderFrame(renderer_->gl(), frame); }

  // Returns the corners of the picture the wait came back with, so a failed comparison names what
  // was on screen.
  std::string WaitForCorners(const std::string& corners, Region region = {}) {
    const auto matches = [&](const Image& image) { return Corners(image, region) == corners; };
    return Corners(display_.WaitForPicture(window_, matches), region);
  }

  // The order of these members matters: window_ is made from display_, and in destruction the
  // renderer goes before the display it draws to.
  XDisplay display_;
  WindowId window_ = display_.CreateWindow(kFrame.width, kFrame.height);
  std::optional<Renderer> renderer_;
  const FrameLayer quadrants_ = Layer(Nv12(Quadrants(64, 36)));
};

INSTANTIATE_TEST_SUITE_P(, PreviewTest, testing::Bool(),
                         [](const auto& driver) { return driver.param ? "Direct" : "ReadBack"; });

TEST_P(PreviewTest, ShowsWhatIsReadBack) {
  const TempDir folder;
  // Darkens the picture along y, so one that is upside down on screen cannot match.
  const std::string filter = WriteFile(folder / "a.frag", R"(
      varying vec2 textureCoordinate;
      uniform sampler2D inputImageTexture;
      void main() {
        gl_FragColor = texture2D(inputImageTexture, textureCoordinate) * textureCoordinate.y;
      })");
  FrameLayer inset =
      Layer(Bgra(Quadrants(32, 32)), {{VFT_ID_MOSAIC, Rect{0, 0, 0.7F, 0.4F}}}, {20, 10, 100, 70});
  inset.rotation = 30;
  const FrameLayer looks = Layer(Nv12(Quadrants(48, 48)),
                                 {{VFT_ID_CHROMA_KEY, ChromaKeyParam{{0, 255, 0}, {}, 0.3, 0.6, 1}},
                                  {VFT_ID_BEAUTY, BeautyParam{50, 50, 50}},
                                  {VFT_ID_DELOGO, Rect{0.4F, 0.4F, 0.6F, 0.6F}},
                                  {VFT_ID_BLEND, 9}},
                                 {110, 40, 180, 100});
  const FrameList frame =
      Frame({quadrants_, inset, looks, CompositeLayer({{VFT_ID_SHADER, filter}})});
  // Drawn by a second renderer that has no window, as the reference for both routes.
  const Image expected = Renderer().Draw(frame);

  ASSERT_EQ(Show(frame), kOk);
  const auto is_same = [&](const Image& image) { return MeanDifference(image, expected) < 0.01; };
  EXPECT_TRUE(is_same(display_.WaitForPicture(window_, is_same)));
}

TEST_P(PreviewTest, IsLetterboxedAfterEachResizeWithOrWithoutANewFrame) {
  Show(Frame({quadrants_}));
  ASSERT_EQ(WaitForCorners("RGBY"), "RGBY");

  // At 16:9 a width of 1001 needs about 563 of the 601 rows, which leaves some 19 black rows above
  // and below.
  display_.Resize(window_, 1001, 601);
  Show(Frame({Solid(kBlue)}));
  apiOpenGLWaitRenderIdle(renderer_->gl());
  Image image = display_.WaitForPicture(
      window_, [](const Image& shown) { return shown.At(999, 580) == kBlue; });
  EXPECT_EQ(image.At(0, 20), kBlue);
  EXPECT_EQ(image.At(0, 19), kBlack);
  EXPECT_EQ(image.At(999, 582), kBlack);

  Show(Frame({quadrants_}));
  ASSERT_EQ(WaitForCorners("RGBY", {0, 0.04, 1, 0.96}), "RGBY");
  // No frame is sent after this resize, so the last one has to be drawn again by itself. At a
  // height of 108 it is 192 wide and centred: columns 96 to 287.
  display_.Resize(window_, 384, 108);
  EXPECT_EQ(WaitForCorners("RGBY", {0.25, 0, 0.75, 1}), "RGBY");
  image = display_.Screenshot(window_);
  EXPECT_EQ(image.At(95, 50), kBlack);
  EXPECT_EQ(image.At(288, 50), kBlack);

  // Another window being destroyed must not be taken for the end of this one.
  display_.DestroyWindow(display_.CreateWindow(400, 400));
  EXPECT_EQ(WaitForCorners("RGBY", {0.25, 0, 0.75, 1}), "RGBY");
}

// A frame that comes while it is drawing waits for it, in place of any that was waiting: a renderer
// that takes a little longer than a frame then shows every frame a little late rather than every
// other one. One that is forced is never passed over.
TEST_P(PreviewTest, ShowsTheLatestFrameThatCameWhileItWasBusy) {
  // The callback sets entered once drawing has begun, then blocks until the test sets opened. A
  // promise can be set only once, so each slow frame needs its own gate.
  struct Gate {
    std::promise<void> entered;
    std::promise<void> opened;
  };
  // Shows red once the gate is opened.
  const auto slow = [](Gate& gate) {
    FrameLayer layer = Solid(kRed);
    layer.user_draw = {[](int64_t, int, int, int, uint8_t*, void* user) {
                         auto& held = *static_cast<Gate*>(user);
                         held.entered.set_value();
                         held.opened.get_future().wait();
                       },
                       &gate};
    return Frame({layer});
  };
  const auto unforced = [](Color color, bool& drawn) {
    FrameList frame = Frame({Solid(color)});
    // Without flags the frame is not forced and may be passed over.
    frame.flags = 0;
    frame.layers[0].user_draw = {
        [](int64_t, int, int, int, uint8_t*, void* user) { *static_cast<bool*>(user) = true; },
        &drawn};
    return frame;
  };

  bool drew_first = false;
  bool drew_second = false;
  Gate gate;
  Show(slow(gate));
  // Only from here on is red certain to be drawing, so that the next two frames arrive while the
  // renderer is busy. Blue waits, green takes its place, and Show still returns kOk for both.
  gate.entered.get_future().wait();
  EXPECT_EQ(Show(unforced(kBlue, drew_first)), kOk);
  EXPECT_EQ(Show(unforced(kGreen, drew_second)), kOk);
  gate.opened.set_value();
  apiOpenGLWaitRenderIdle(renderer_->gl());
  EXPECT_FALSE(drew_first);
  EXPECT_TRUE(drew_second);
  EXPECT_EQ(WaitForCorners("GGGG"), "GGGG");

  bool drew_third = false;
  Gate again;
  Show(slow(again));
  again.entered.get_future().wait();
  // This frame is forced and keeps its place; the unforced blue one after it is dropped instead.
  Show(Frame({quadrants_}));
  Show(unforced(kBlue, drew_third));
  again.opened.set_value();
  apiOpenGLWaitRenderIdle(renderer_->gl());
  EXPECT_FALSE(drew_third);
  EXPECT_EQ(WaitForCorners("RGBY"), "RGBY");
}

TEST_P(PreviewTest, WaitsForARebuiltFrameSoThatPlaybackStartsFromIt) {
  std::atomic<bool> drawn = false;
  FrameList rebuilt = Frame({Solid(kGreen)});
  rebuilt.flags = kFrameRebuilt;
  rebuilt.layers[0].user_draw = {[](int64_t, int, int, int, uint8_t*, void* user) {
                                   *static_cast<std::atomic<bool>*>(user) = true;
                                 },
                                 &drawn};
  EXPECT_EQ(Show(rebuilt), kOk);
  // Checked with no wait in between: Show itself must not return before a rebuilt frame is drawn.
  EXPECT_TRUE(drawn);
  apiOpenGLWaitRenderIdle(renderer_->gl());
}

TEST_P(PreviewTest, GoesOnWithoutAShaderThatDoesNotCompile) {
  const TempDir folder;
  const std::string path = WriteFile(folder / "a.frag", "void main() { nonsense }");
  const FrameLayer broken = CompositeLayer({{VFT_ID_SHADER, path}});
  Show(Frame({quadrants_, broken}));
  EXPECT_EQ(WaitForCorners("RGBY"), "RGBY");

  // It would show now, if it were compiled for every frame.
  WriteFile(path, "void main() { gl_FragColor = vec4(1.0); }");
  // The failure is remembered, so the mended file is not read yet and green stays visible.
  FrameList frame = Frame({Solid(kGreen), broken});
  Show(frame);
  EXPECT_EQ(WaitForCorners("GGGG"), "GGGG");
  // A rebuilt frame has the shader compiled anew, and its white now covers the green.
  frame.flags = kFrameRebuilt;
  Show(frame);
  EXPECT_EQ(WaitForCorners("WWWW"), "WWWW");
}

TEST_P(PreviewTest, FailsOnceTheWindowIsDestroyed) {
  Show(Frame({quadrants_}));
  display_.DestroyWindow(window_);
  // The result is left unchecked, as the loss may not be noticed yet. Once the renderer is idle,
  // the next call has to report it.
  Show(Frame({quadrants_}));
  apiOpenGLWaitRenderIdle(renderer_->gl());
  EXPECT_TRUE(FailsWith(Show(Frame({quadrants_})), ErrorKind::OpenGl));
  EXPECT_TRUE(FailsWith(Renderer(window_).start_result(), ErrorKind::BadArgument));
}

TEST_P(PreviewTest, OutlivesAWindowThatIsDestroyedInMidFrame) {
  FrameLayer layer = Solid(kRed);
  layer.user_draw = {[](int64_t window, int, int, int, uint8_t*, void* display) {
                       static_cast<XDisplay*>(display)->DestroyWindow(window);
                     },
                     &display_};
  // The window's id travels as the pts and the display as the user pointer, because the callback
  // captures nothing. The window thus vanishes while its own frame is being drawn.
  Show(Frame({layer}, static_cast<int64_t>(window_)));
  Show(Frame({quadrants_}));
  apiOpenGLWaitRenderIdle(renderer_->gl());
  EXPECT_TRUE(FailsWith(Show(Frame({quadrants_})), ErrorKind::OpenGl));
}

TEST_P(PreviewTest, FailsOnceTheDisplayIsGone) {
  Show(Frame({quadrants_}));
  // Makes sure that the preview was working before the display is taken away.
  ASSERT_EQ(WaitForCorners("RGBY"), "RGBY");
  display_.Kill();
  Show(Frame({quadrants_}));
  apiOpenGLWaitRenderIdle(renderer_->gl());
  EXPECT_TRUE(FailsWith(Show(Frame({quadrants_})), ErrorKind::OpenGl));
}

}  // namespace
}  // namespace tavrel::test
