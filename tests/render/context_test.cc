/*
 * Draws small frames through Renderer and checks the pixels read back, over changing sizes,
 * failures, threads and a long run. Tests that need another driver setup or changed library data
 * arrange it around HostFolder::Run, before the Renderer that has to meet it is made.
 */
#include <cstdlib>

#include "render/context/opengl_ctx.h"
#include "render_support.h"
#include "support/files.h"
#include "support/host_folder.h"
#include "support/results.h"

namespace tavrel::test {
namespace {

void ExpectUprightAtEachSizeAndInEitherOrder(Renderer& renderer) {
  const FrameList frame = Frame({Layer(Nv12(Quadrants(64, 36)))});
  // The size grows and then shrinks again, so buffers left from another size would show.
  for (const Size size : {Size{64, 36}, Size{361, 641}, Size{64, 36}}) {
    EXPECT_EQ(Corners(renderer.Draw(frame, size)), "RGBY");
  }
  // An empty frame must come out black, with nothing left of the one before.
  EXPECT_EQ(renderer.Draw(Frame({})).At(0, 0), kBlack);

  Image wide(128, 36, kWhite);
  // The view covers 64 of 128 columns but steps by the full row, so a writer that ignored the
  // stride would spill into the white right half.
  const PixelView left_half{wide.bgra.data(), {64, 36}, 128 * kBytesPerPixel};
  ASSERT_EQ(apiOpenGLEncodeRenderData(renderer.gl(), frame, KernelPixFmt::Rgba, left_half), kOk);
  // Rgba bytes are read here as an image in Bgra order, so red and blue trade places: the red top
  // left corner reads as blue, the blue bottom left as red.
  EXPECT_TRUE(Near(wide.At(0, 0), kBlue));
  EXPECT_TRUE(Near(wide.At(0, 35), kRed));
  EXPECT_EQ(Corners(wide, {0.5, 0, 1, 1}), "WWWW");
}

TEST(Context, ReadsBackAtEachSizeAndInEitherOrder) {
  Renderer renderer;
  ExpectUprightAtEachSizeAndInEitherOrder(renderer);
}

TEST(Context, ReadsBackOnADriverThatCannotReverseTheRows) {
  const HostFolder host;
  host.AddLibraryData();
  host.Run([] {
    setenv("MESA_EXTENSION_OVERRIDE", "-GL_MESA_pack_invert", 1);
    Renderer renderer;
    ASSERT_EQ(renderer.start_result(), kOk);
    // Makes sure that the override took effect; otherwise the checks would pass without trying the
    // other way of reading back.
    ASSERT_FALSE(renderer.gl().reads_top_down);
    ExpectUprightAtEachSizeAndInEitherOrder(renderer);
  });
}

TEST(Context, AFrameThatCannotBeDrawnFailsAndTheNextIsDrawn) {
  Renderer renderer;
  Image too_wide(70000, 1);
  EXPECT_LT(renderer.TryDraw(Frame({Solid(kRed)}), too_wide), 0);
  Image image(64, 36);
  const FrameList unloadable = Frame({Layer(Bgra(too_wide))});
  EXPECT_LT(renderer.TryDraw(unloadable, image), 0);
  // A second try must fail too: a picture that could not be loaded must not be remembered as
  // loaded.
  EXPECT_LT(renderer.TryDraw(unloadable, image), 0);
  EXPECT_EQ(Corners(renderer.Draw(Frame({Solid(kRed)}))), "RRRR");

  apiOpenGLStopRender(renderer.gl());
  EXPECT_LT(renderer.TryDraw(Frame({}), image), 0);
}

TEST(Context, ShowsEachNewFrameOfARecycledPicture) {
  Renderer renderer;
  PicturePool pool;
  for (const Color color : {kRed, kGreen, kBlue}) {
    // The picture and the frame holding it end with each round, so the pool can hand out the same
    // memory again. A texture matched by address alone would still show the previous colour.
    const std::shared_ptr<Picture> picture = pool.Take(KernelPixFmt::Bgra, {8, 8});
    std::ranges::copy(Image(8, 8, color).bgra, picture->pixels.get());
    const FrameList frame = Frame({Layer(picture), Solid(kWhite, {}, {0, 0, 96, 108})});
    const Image image = renderer.Draw(frame);
    EXPECT_EQ(image.At(150, 9), color);
    EXPECT_EQ(image.At(9, 9), kWhite);
  }
}

TEST(Context, SeveralRenderAtOnceAndOutliveEachOther) {
  Renderer survivor;
  std::vector<std::jthread> threads;
  for (const Color color : {kRed, kGreen, kBlue}) {
    threads.emplace_back([color] {
      for (int round = 0; round < 2; ++round) {
        // This Renderer is a temporary: its context is made and torn down within the statement,
        // while other threads draw.
        EXPECT_EQ(Renderer().Draw(Frame({Solid(color)})).At(9, 9), color);
        EXPECT_EQ(apiOpenGLCheckStatus(), 1);
      }
    });
  }
  // Destroying a jthread joins it, so the other renderers have all gone before the survivor draws
  // again.
  threads.clear();
  EXPECT_EQ(survivor.Draw(Frame({Solid(kYellow)})).At(9, 9), kYellow);
  EXPECT_NE(CheckedOpenGLVersion(), "");
}

// A layer's callback runs on the render thread, where it can see the context.
void CountGlObjects(int64_t, int, int, int, uint8_t*, void* user) {
  // Each glIs call gives 1 for a name in use, so the sum is the number of live objects with names
  // below 20000. It is added to the caller's counter, which must start at zero.
  int& count = *static_cast<int*>(user);
  for (GLuint name = 1; name < 20000; ++name) {
    count += glIsTexture(name) + glIsFramebuffer(name) + glIsBuffer(name) + glIsProgram(name) +
             glIsShader(name);
  }
}

TEST(Context, GlObjectsDoNotGrowOverAThousandFrames) {
  const TempDir folder;
  WriteFile(folder / "a.frag", "void main() { gl_FragColor = vec4(1.0); }");
  Renderer renderer;
  int early = 0;
  int late = 0;
  for (int i = 0; i < 1000; ++i) {
    // A new path every 25 frames makes 1000 / 25 = 40 animations, far more than the programs that
    // are kept, so old ones have to be released.
    const std::string animation = folder / (std::to_string(i / 25) + ".json");
    if (i % 25 == 0) WriteFile(animation, R"({"fragShader": "a.frag"})");
    FrameLayer still = Layer(Bgra(Image(1 + i % 50, 8)), {{VFT_ID_ANIMATION, animation, 0, 1}},
                             {0, 0, static_cast<float>(20 + i % 150), 50});
    // A new key each frame, along with changing sizes, makes each still a new picture to load.
    still.resourceId = i + 1;
    FrameLayer fade = GroupLayer(i);
    fade.transparency = 50;
    FrameLayer probe = Solid(kRed);
    // By frame 299 twelve animations have been met (299 / 25 = 11, counted from 0), so the ten
    // kept programs can already be there at the first count. The allowance below is 10 programs
    // with 2 shaders each, 30 objects.
    if (i == 299 || i == 999) probe.user_draw = {CountGlObjects, i == 299 ? &early : &late};
    renderer.Draw(Frame({probe, InGroup(i, Layer(Nv12(Image(16, 16)))), fade, still}), {48, 27});
  }
  EXPECT_GT(early, 0);
  // Up to ten programs, each with two shaders, are kept before any is let go.
  EXPECT_LE(late, early + 30);
}

TEST(Context, FailsWithoutOpenGl) {
  const HostFolder host;
  host.Run([&] {
    // The variable replaces the list of EGL drivers with a path that this test does not create,
    // leaving none to load.
    setenv("__EGL_VENDOR_LIBRARY_FILENAMES", (host / "none.json").c_str(), 1);
    EXPECT_EQ(apiOpenGLCheckStatus(), 0);
    EXPECT_TRUE(FailsWith(Renderer().start_result(), ErrorKind::OpenGl));
  });
}

TEST(Context, FailsTheCheckWithoutARequiredExtension) {
  const HostFolder host;
  host.Run([] {
    setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_vertex_array_object", 1);
    EXPECT_EQ(apiOpenGLCheckStatus(), 0);
    EXPECT_TRUE(FailsWith(Renderer().start_result(), ErrorKind::OpenGl));
  });
}

TEST(Context, FailsWithADamagedBaseProgram) {
  const HostFolder host;
  host.AddLibraryData();
  // The body is never closed, so the program cannot compile, and starting the renderer has to
  // report it.
  WriteFile(host / "resource/shader/General.fsh", "void main() {");
  host.Run([] { EXPECT_TRUE(FailsWith(Renderer().start_result(), ErrorKind::Shader)); });
}

}  // namespace
}  // namespace tavrel::test
