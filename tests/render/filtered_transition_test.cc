/*
 * Tests the merging of a filter's shader into that of a transition, so that both could be drawn in
 * one pass. FilteredTransitionText returns the merged text, or nothing when the filter might read
 * the picture anywhere but at the pixel being written. The tests look at the text alone and
 * compile none of it.
 */
#include "render/program/filtered_transition.h"

#include <gtest/gtest.h>

#include "platform/text.h"
#include "render/program/shader_text.h"

namespace tavrel::test {
namespace {

// It declares a strength that it does not use, so that the filter's uniform of the same name would
// clash if it were not renamed.
constexpr const char* kTransition =
    "precision mediump float;\n"
    "uniform sampler2D from, to; uniform float progress, strength;\n"
    "varying vec2 textureCoordinate;\n"
    "void main() { gl_FragColor = mix(texture2D(from, textureCoordinate),\n"
    "                                 texture2D(to, textureCoordinate), progress); }\n";

// A filter as hosts write them, around the colour that it gives.
std::string Filter(const std::string& colour, const std::string& more = "") {
  // The text holds what a merger has to step over or rename: a conditional block, a precision
  // statement, a comment, a macro, and a local variable that copies the coordinate.
  return "#ifdef GL_ES\nprecision lowp float;\n#endif\n"
         "varying highp vec2 textureCoordinate;\n"
         "uniform lowp sampler2D inputImageTexture;\n"
         "uniform float strength; // how much\n"
         "#define SHADE vec3(0.3, 0.25, 0.35)\n" +
         more + "\nvoid main() {\n  vec2 at = textureCoordinate;\n  gl_FragColor = " + colour +
         ";\n}\n";
}

TEST(FilteredTransition, TakesAFilterThatReadsThePictureOnlyAtItsOwnPixel) {
  // The comment passed along reads the picture at another coordinate name; it must not count as a
  // read.
  const std::optional<std::string> text = FilteredTransitionText(
      kTransition, Filter("vec4(texture2D(inputImageTexture, textureCoordinate).rgb * "
                          "mix(vec3(1.0), SHADE, strength * distance(at, vec2(0.5))), 1.0)",
                          "/* texture2D(inputImageTexture, at) in a comment */"));
  ASSERT_TRUE(text);
  // Its names are its own, the coordinate and the built-ins are shared, and it reads the
  // transition's colour in place of the picture.
  for (const char* word :
       {"tavrelFilter_strength", "tavrelFilter_SHADE", "tavrelFilter_at", "tavrelFilter_main",
        "tavrelTransitionMain", "tavrelBelow", "textureCoordinate", "distance", "GL_ES"}) {
    EXPECT_TRUE(HasWord(*text, word)) << word;
  }
  // The picture's sampler has to be gone, and neither the coordinate, a built-in function nor a
  // swizzle may have been given the prefix.
  for (const char* word : {"inputImageTexture", "tavrelFilter_textureCoordinate",
                           "tavrelFilter_distance", "tavrelFilter_rgb"}) {
    EXPECT_FALSE(HasWord(*text, word)) << word;
  }
  // The filter's uniform is declared once, beside the transition's own of that name.
  EXPECT_EQ(StrReplaceAll(*text, "uniform float tavrelFilter_strength;", "").size() +
                std::string_view("uniform float tavrelFilter_strength;").size(),
            text->size());
}

TEST(FilteredTransition, RefusesAFilterThatMayReadThePictureElsewhere) {
  // This is the one read that is accepted. Many cases below contain it unchanged and are refused
  // for what stands beside it.
  const std::string sample = "texture2D(inputImageTexture, textureCoordinate)";
  // Some cases do read elsewhere. Others only make that hard to rule out, such as a parameter that
  // hides the coordinate, a pasted name or a continued line, and must be refused as well.
  const struct {
    const char* why;
    std::string filter;
  } cases[] = {
      {"a neighbour", Filter("texture2D(inputImageTexture, at + vec2(0.01, 0.0))")},
      {"through a function",
       Filter("Below(at)", "vec4 Below(vec2 p) { return texture2D(inputImageTexture, p); }")},
      {"another coordinate",
       Filter("Below(textureCoordinate.yx)",
              "vec4 Below(vec2 textureCoordinate) { return " + sample + "; }")},
      {"before main", Filter("colour", "vec4 colour = " + sample + ";")},
      {"a second sampler of the picture",
       "varying vec2 textureCoordinate; uniform sampler2D inputImageTexture, lut;\n"
       "void main() { gl_FragColor = " +
           sample + "; }"},
      {"another name of it",
       Filter("texture2D(iChannel[0], at)", "uniform sampler2D iChannel[2];")},
      {"a name of a transition's picture",
       Filter("texture2D(from, at)", "uniform sampler2D from;")},
      {"a macro", Filter("BELOW", "#define BELOW texture2D(inputImageTexture, at)")},
      {"a pasted name", Filter(sample, "#define JOIN(a, b) a ## b")},
      {"a continued line", Filter(sample, "#define LONG 1.0 + \\\n 2.0")},
      {"fields", Filter(sample, "struct Shade { float a; };")},
      {"a version of its own", "#version 120\n" + Filter(sample)},
      {"discarding", Filter(sample, "void Drop() { discard; }")},
      {"a name of ours", Filter(sample, "uniform float tavrelBelow;")},
      {"an open comment", Filter(sample, "/* never closed")},
  };
  for (const auto& [why, filter] : cases) {
    EXPECT_FALSE(FilteredTransitionText(kTransition, filter)) << why;
  }
  // The plain filter passes, which shows that the cases above fail for their additions and not for
  // the common frame around them.
  EXPECT_TRUE(FilteredTransitionText(kTransition, Filter(sample)));
  // A sampler named in this list is a picture of the filter's own, so it may be read at any
  // coordinate, here through the copy in at.
  const std::string set[] = {"grain"};
  EXPECT_TRUE(FilteredTransitionText(
      kTransition, Filter(sample + " * texture2D(grain, at)", "uniform sampler2D grain;"), set));
  // A transition that writes gl_FragData leaves no gl_FragColor for the filter to take over.
  EXPECT_FALSE(
      FilteredTransitionText("void main() { gl_FragData[0] = vec4(1.0); }", Filter(sample)));
}

}  // namespace
}  // namespace tavrel::test
