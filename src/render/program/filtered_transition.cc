/*
 * Joins a transition and a filter into one fragment shader by rewriting their source text. Each
 * text first loses its comments, then is cut into tokens and edited through Rewrite, which reads
 * the original tokens and writes to a separate list. The transition keeps its names apart from
 * `main`; the filter's names take a prefix, and its samples of the picture become reads of a
 * global variable. The joint `main` runs the transition, rounds its colour into that variable and
 * then runs the filter. Text that breaks a rule gives nothing at all, not a partly rewritten
 * shader.
 */
#include "render/program/filtered_transition.h"

#include <algorithm>
#include <array>
#include <vector>

#include "render/program/shader_text.h"

namespace tavrel {
namespace {

// FilterPart accepts this name in two places only: in its declaration, and in a sample at
// kCoordinate inside a function.
constexpr std::string_view kInput = "inputImageTexture";
// The filter's declaration of this varying is cut out, so a filter that uses the coordinate
// outside its samples leans on the transition's declaration.
constexpr std::string_view kCoordinate = "textureCoordinate";
// The global variable that carries the transition's colour to the filter. Both parts refuse names
// that start with `tavrel`, so neither text can already hold this one.
constexpr std::string_view kBelow = "tavrelBelow";

// GLSL's own words, up to version 1.20 and ES 1.00: keywords, types, qualifiers, built-in
// functions and the preprocessor's words. A built-in that is missing here is renamed like the
// filter's own names, and the program then fails to compile, which only costs the single pass.
constexpr auto kReserved = std::to_array<std::string_view>({"attribute",
                                                            "const",
                                                            "uniform",
                                                            "varying",
                                                            "centroid",
                                                            "invariant",
                                                            "break",
                                                            "continue",
                                                            "do",
                                                            "for",
                                                            "while",
                                                            "if",
                                                            "else",
                                                            "in",
                                                            "out",
                                                            "inout",
                                                            "true",
                                                            "false",
                                                            "return",
                                                            "void",
                                                            "bool",
                                                            "int",
                                                            "float",
                                                            "vec2",
                                                            "vec3",
                                                            "vec4",
                                                            "bvec2",
                                                            "bvec3",
                                                            "bvec4",
                                                            "ivec2",
                                                            "ivec3",
                                                            "ivec4",
                                                            "mat2",
                                                            "mat3",
                                                            "mat4",
                                                            "mat2x2",
                                                            "mat2x3",
                                                            "mat2x4",
                                                            "mat3x2",
                                                            "mat3x3",
                                                            "mat3x4",
                                                            "mat4x2",
                                                            "mat4x3",
                                                            "mat4x4",
                                                            "sampler1D",
                                                            "sampler2D",
                                                            "sampler3D",
                                                            "samplerCube",
                                                            "sampler1DShadow",
                                                            "sampler2DShadow",
                                                            "lowp",
                                                            "mediump",
                                                            "highp",
                                                            "precision",
                                                            "radians",
                                                            "degrees",
                                                            "sin",
                                                            "cos",
                                                            "tan",
                                                            "asin",
                                                            "acos",
                                                            "atan",
                                                            "pow",
                                                            "exp",
                                                            "log",
                                                            "exp2",
                                                            "log2",
                                                            "sqrt",
                                                            "inversesqrt",
                                                            "abs",
                                                            "sign",
                                                            "floor",
                                                            "ceil",
                                                            "fract",
                                                            "mod",
                                                            "min",
                                                            "max",
                                                            "clamp",
                                                            "mix",
                                                            "step",
                                                            "smoothstep",
                                                            "length",
                                                            "distance",
                                                            "dot",
                                                            "cross",
                                                            "normalize",
                                                            "ftransform",
                                                            "faceforward",
                                                            "reflect",
                                                            "refract",
                                                            "matrixCompMult",
                                                            "outerProduct",
                                                            "transpose",
                                                            "lessThan",
                                                            "lessThanEqual",
                                                            "greaterThan",
                                                            "greaterThanEqual",
                                                            "equal",
                                                            "notEqual",
                                                            "any",
                                                            "all",
                                                            "not",
                                                            "texture1D",
                                                            "texture1DProj",
                                                            "texture1DLod",
                                                            "texture1DProjLod",
                                                            "texture2D",
                                                            "texture2DProj",
                                                            "texture2DLod",
                                                            "texture2DProjLod",
                                                            "texture3D",
                                                            "texture3DProj",
                                                            "texture3DLod",
                                                            "texture3DProjLod",
                                                            "textureCube",
                                                            "textureCubeLod",
                                                            "shadow1D",
                                                            "shadow2D",
                                                            "shadow1DProj",
                                                            "shadow2DProj",
                                                            "shadow1DLod",
                                                            "shadow2DLod",
                                                            "shadow1DProjLod",
                                                            "shadow2DProjLod",
                                                            "dFdx",
                                                            "dFdy",
                                                            "fwidth",
                                                            "noise1",
                                                            "noise2",
                                                            "noise3",
                                                            "noise4",
                                                            "define",
                                                            "undef",
                                                            "ifdef",
                                                            "ifndef",
                                                            "elif",
                                                            "endif",
                                                            "error",
                                                            "pragma",
                                                            "line",
                                                            "defined",
                                                            "GL_ES",
                                                            "__LINE__",
                                                            "__FILE__",
                                                            "__VERSION__",
                                                            "GL_FRAGMENT_PRECISION_HIGH",
                                                            "optimize",
                                                            "debug",
                                                            "on",
                                                            "off"});

// Words that would let a filter read the picture below elsewhere, or that the two parts cannot
// share: another name of the picture, fields, discarding, and the names that the joint program
// gives itself.
constexpr auto kRefused = std::to_array<std::string_view>(
    {"struct", "discard", "gl_FragData", "from", "to", "currentFrameTexture", "iChannel"});

// Only words are candidates for renaming. Numbers have a kind of their own so that the letters in
// `1e5` or `0xFF` are not taken for names.
enum class TokenKind { Word, Number, Space, Other };

// `text` points into the string that was cut up, so that string has to outlive the token.
struct Token {
  TokenKind kind;
  std::string_view text;
};

// A digit can continue a name but not start one; Tokens tells `2` from `x2` by this.
bool IsWordStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Compares whole words and their case, so `Mix` or `mixer` is not found where the list has `mix`.
template <size_t N>
bool IsOneOf(std::string_view word, const std::array<std::string_view, N>& words) {
  return std::ranges::find(words, word) != words.end();
}

// A comment becomes a space, and keeps its line ends, so that directives keep their lines.
std::optional<std::string> WithoutComments(std::string_view text) {
  std::string result;
  for (size_t at = 0; at < text.size();) {
    if (text.substr(at, 2) == "//") {
      // Stops at the line end without taking it; the next round copies it like other text. On a
      // last line without one, the rest of the text is dropped.
      at = std::min(text.find('\n', at), text.size());
    } else if (text.substr(at, 2) == "/*") {
      const size_t end = text.find("*/", at + 2);
      if (end == std::string_view::npos) return std::nullopt;
      result.push_back(' ');
      // With a comment over three lines, two line ends follow the space, and what comes after the
      // comment keeps its line number.
      result.append(std::count(text.begin() + static_cast<ptrdiff_t>(at),
                               text.begin() + static_cast<ptrdiff_t>(end), '\n'),
                    '\n');
      at = end + 2;
    } else {
      result.push_back(text[at++]);
    }
  }
  return result;
}

// Cuts the text without gaps or losses: the tokens put end to end give the text again, which
// Rewrite::Text relies on. A character that is neither word, number nor space is a token of its
// own, so `==` gives two tokens.
std::vector<Token> Tokens(std::string_view text) {
  std::vector<Token> tokens;
  for (size_t at = 0; at < text.size();) {
    const size_t start = at;
    const char c = text[at];
    TokenKind kind = TokenKind::Other;
    // The word test comes before the number test, and a word runs on over its digits: `vec2` is
    // one word, not `vec` and `2`.
    if (IsWordStart(c)) {
      kind = TokenKind::Word;
      while (at < text.size() && IsIdentifierChar(text[at])) ++at;
    } else if (IsDigit(c) || (c == '.' && at + 1 < text.size() && IsDigit(text[at + 1]))) {
      kind = TokenKind::Number;
      // In a hexadecimal number `e` is a digit, not an exponent. `0x1e-3` is therefore cut into
      // `0x1e`, `-` and `3`, while `1e-3` stays one token.
      const bool hex = text.substr(at, 2) == "0x" || text.substr(at, 2) == "0X";
      for (++at; at < text.size(); ++at) {
        const char next = text[at];
        // A sign belongs to the number only directly after the exponent's letter: `2.0-x` ends at
        // `2.0`. Reading `text[at - 1]` is within bounds, as the loop starts one past the first
        // character.
        const bool sign =
            (next == '+' || next == '-') && !hex && (text[at - 1] == 'e' || text[at - 1] == 'E');
        if (!IsIdentifierChar(next) && next != '.' && !sign) break;
      }
    } else if (IsSpace(c)) {
      // A run of spaces and line ends is one token, so Rewrite can skip it as one and still write
      // it back as it was.
      kind = TokenKind::Space;
      while (at < text.size() && IsSpace(text[at])) ++at;
    } else {
      // Takes one character, so that each round moves on and the loop ends whatever the text
      // holds.
      ++at;
    }
    tokens.push_back({kind, text.substr(start, at - start)});
  }
  return tokens;
}

// A text's tokens, with those that are not space counted apart, and what each is written as.
class Rewrite {
 public:
  // `tokens_` and `written_` run in step, one entry for each token, and `words_` holds the indexes
  // of those that are not space. For `a + b` there are five tokens and `words_` is 0, 2, 4. The
  // string behind `text` has to live as long as this object.
  explicit Rewrite(std::string_view text) : tokens_(Tokens(text)) {
    for (size_t i = 0; i < tokens_.size(); ++i) {
      written_.emplace_back(tokens_[i].text);
      if (tokens_[i].kind != TokenKind::Space) words_.push_back(i);
    }
  }

  // Counts punctuation and numbers as well as words; just space is left out. The positions that
  // the other methods take are counted in the same way.
  size_t size() const { return words_.size(); }
  // Gives the original token, even after Write or Replace. Rules that look at neighbours thus see
  // the source as it was, whatever has been rewritten before. `n` has to be below size().
  const Token& operator[](size_t n) const { return tokens_[words_[n]]; }
  /// The text of the n-th token that is not space, or nothing beyond either end.
  std::string_view At(ptrdiff_t n) const {
    // Positions before the first token are allowed, which lets callers look back from the start of
    // the text without a test of their own.
    return n >= 0 && static_cast<size_t>(n) < words_.size() ? tokens_[words_[n]].text : "";
  }
  // Compares the tokens after the n-th, not the n-th itself. Beyond the end At gives an empty
  // text, which equals no token, so a pattern cut short by the end of the text does not match.
  bool Follows(size_t n, std::initializer_list<std::string_view> texts) const {
    ptrdiff_t at = static_cast<ptrdiff_t>(n);
    return std::ranges::all_of(texts, [&](std::string_view text) { return At(++at) == text; });
  }

  // Changes only what Text gives out; the space around the token stays.
  void Write(size_t n, std::string text) { written_[words_[n]] = std::move(text); }
  /// Writes `text` in place of the tokens from the first to the last, and of the space between.
  void Replace(size_t first, size_t last, std::string_view text) {
    // The two positions leave out space, but the indexes between them do not, so the space inside
    // the range goes too. The new text then takes the place of the first token. Both positions
    // have to exist, with `first` not after `last`.
    for (size_t i = words_[first]; i <= words_[last]; ++i) written_[i].clear();
    written_[words_[first]] = text;
  }

  // Without a Write or Replace this gives back the source, character for character.
  std::string Text() const {
    std::string text;
    for (const std::string& piece : written_) text += piece;
    return text;
  }

 private:
  std::vector<Token> tokens_;
  std::vector<size_t> words_;
  std::vector<std::string> written_;
};

// Where the n-th token is the name in `qualifier [precision] type name;`, the first token of that.
std::optional<size_t> DeclarationStart(const Rewrite& text, size_t n, std::string_view qualifier,
                                       std::string_view type) {
  // The name has to be the only one declared: in `uniform sampler2D a, inputImageTexture;` the
  // token before it is a comma, not the type, and there is no match. Qualifier and type need two
  // tokens before the name.
  if (text.At(static_cast<ptrdiff_t>(n) + 1) != ";" || n < 2) return std::nullopt;
  size_t at = n - 1;
  if (text.At(static_cast<ptrdiff_t>(at)) != type) return std::nullopt;
  // Steps over one optional precision word. In `uniform lowp sampler2D inputImageTexture;` the
  // name is token 3 and the type token 2; `lowp` moves `at` to 1, and the result is 0, the place
  // of `uniform`.
  if (at > 0 && IsOneOf(text.At(static_cast<ptrdiff_t>(at) - 1), kPrecisionQualifiers)) --at;
  if (at == 0 || text.At(static_cast<ptrdiff_t>(at) - 1) != qualifier) return std::nullopt;
  return at - 1;
}

// `n` is the place of the picture's name, so a match spans the tokens from n - 2 to n + 3, which
// FilterPart replaces. The closing bracket is part of the pattern: a third argument, or arithmetic
// such as `textureCoordinate + 0.1`, does not match.
bool IsSampleOfInput(const Rewrite& text, size_t n) {
  return n >= 2 && text.At(static_cast<ptrdiff_t>(n) - 2) == "texture2D" &&
         text.At(static_cast<ptrdiff_t>(n) - 1) == "(" && text.Follows(n, {",", kCoordinate, ")"});
}

// Whether the samplers that a declaration from the n-th token on names are all the picture or set.
bool NamesSetSamplers(const Rewrite& text, size_t n, std::span<const std::string> set_samplers) {
  // Reads on to the next semicolon, so each name in a list such as `uniform sampler2D a, b;` is
  // checked. A sampler as a function's parameter is caught as well, since its name has to be in
  // the set like the others.
  for (size_t at = n + 1; at < text.size() && text[at].text != ";"; ++at) {
    const std::string_view name = text[at].text;
    if (text[at].kind == TokenKind::Word && name != kInput &&
        !IsOneOf(name, kPrecisionQualifiers) &&
        std::ranges::find(set_samplers, name) == set_samplers.end()) {
      return false;
    }
  }
  return true;
}

// The filter with its own names prefixed, its declarations of the picture and of the coordinate
// left out, and each sample of the picture read from the transition's result.
std::optional<std::string> FilterPart(std::string_view filter,
                                      std::span<const std::string> set_samplers) {
  // Comments go first, so that a name or a brace inside one is neither counted nor refused.
  const std::optional<std::string> plain = WithoutComments(filter);
  // Line continuations and pasted tokens would hide names from the renaming.
  if (!plain || plain->find('\\') != std::string::npos || plain->find("##") != std::string::npos) {
    return std::nullopt;
  }
  // `text` refers to the characters of `plain`, which therefore has to stay alive and unchanged to
  // the end of the function.
  Rewrite text(*plain);
  // Count the declarations that were cut out; the test after the loop wants exactly one of each.
  int inputs = 0;
  int coordinates = 0;
  int depth = 0;  // Of braces: outside them, a sample would be taken before the transition's.
  for (size_t n = 0; n < text.size(); ++n) {
    // A `}` lowers the depth at once, so declarations between two functions are seen at depth 0.
    if (text[n].text == "{" || text[n].text == "}") depth += text[n].text == "{" ? 1 : -1;
    if (text[n].kind != TokenKind::Word) continue;
    const std::string_view name = text[n].text;
    const std::string_view before = text.At(static_cast<ptrdiff_t>(n) - 1);
    // `#version` has to come before the other code of a shader, and `#extension` before what is
    // not a directive, but this text is placed after the transition. The test looks at tokens, so
    // `# version` is found too.
    if (IsOneOf(name, kRefused) || name.starts_with("tavrel") ||
        (before == "#" && (name == "version" || name == "extension"))) {
      return std::nullopt;
    }
    // Runs at the type's word, before the loop reaches the names declared after it.
    if ((name == "sampler2D" || name == "samplerCube") &&
        !NamesSetSamplers(text, n, set_samplers)) {
      return std::nullopt;
    }
    if (name == kInput) {
      if (IsSampleOfInput(text, n) && depth > 0) {
        // Writes `tavrelBelow` over the whole call. `texture2D(inputImageTexture,
        // textureCoordinate).rgb` becomes `tavrelBelow.rgb`, since the swizzle lies outside the
        // range.
        text.Replace(n - 2, n + 3, kBelow);
        // Jumps to the closing bracket, and the loop's own step goes past it. The coordinate
        // inside the call is thus not looked at again.
        n += 3;
      } else if (const auto start = DeclarationStart(text, n, "uniform", "sampler2D")) {
        // The range runs to the semicolon at n + 1, so no empty statement is left behind.
        text.Replace(*start, n + 1, "");
        ++inputs;
      } else {
        // Each other use ends here, such as handing the picture to a function, where the place of
        // the reading could no longer be told from the text.
        return std::nullopt;
      }
    } else if (name == kCoordinate) {
      if (const auto start = DeclarationStart(text, n, "varying", "vec2")) {
        text.Replace(*start, n + 1, "");
        ++coordinates;
      } else if (!before.empty() && IsIdentifierChar(before.back()) && before != "return") {
        return std::nullopt;  // Declared again, as a parameter or a local.
      }
    } else if (!IsOneOf(name, kReserved) && !name.starts_with("gl_") && before != ".") {
      text.Write(n, std::string(kFilterNamePrefix).append(name));
    }
  }
  // A filter that declares the picture twice, say in both branches of an `#ifdef`, is refused, as
  // is one that leaves either declaration out.
  if (inputs != 1 || coordinates != 1) return std::nullopt;
  return text.Text();
}

// The transition with its main renamed.
std::optional<std::string> TransitionPart(std::string_view transition) {
  // Names are kept here, so line continuations and pasted tokens are no reason to refuse, as they
  // are in FilterPart.
  const std::optional<std::string> plain = WithoutComments(transition);
  if (!plain) return std::nullopt;
  Rewrite text(*plain);
  for (size_t n = 0; n < text.size(); ++n) {
    const std::string_view name = text[n].text;
    // The joint `main` reads the result from `gl_FragColor`, so it may not go to `gl_FragData`. A
    // `discard` would end the pixel before the filter has run.
    if (name == "gl_FragData" || name == "discard" || name.starts_with("tavrel")) {
      return std::nullopt;
    }
    // The whole token has to match: `mainImage` keeps its name.
    if (name == "main") text.Write(n, "tavrelTransitionMain");
  }
  return text.Text();
}

}  // namespace

// The order of the parts matters: the variable has to be declared before the filter's functions
// that read it, and both renamed mains before the joint one. The transition comes first, so a
// `#version` line of its own keeps its place ahead of the rest.
std::optional<std::string> FilteredTransitionText(std::string_view transition,
                                                  std::string_view filter,
                                                  std::span<const std::string> set_samplers) {
  const std::optional<std::string> first = TransitionPart(transition);
  const std::optional<std::string> second = FilterPart(filter, set_samplers);
  // Either refusal is enough; the caller is not told which text was at fault.
  if (!first || !second) return std::nullopt;
  // Rounding is to the nearest of 256 steps: 0.5 gives floor(127.5 + 0.5) = 128, and so 128 / 255,
  // about 0.502. A value of 1.2 is first clamped to 1.0. The filter runs last, so what it writes
  // to `gl_FragColor` is the program's output.
  const std::string below(kBelow);
  // The canvas between the two passes keeps 8 bits of each colour, and full alpha.
  return *first + "\nvec4 " + below + ";\n" + *second +
         "\nvoid main() {\n  tavrelTransitionMain();\n  " + below +
         " = vec4(floor(clamp(gl_FragColor.rgb, 0.0, 1.0) * 255.0 + 0.5) * (1.0 / 255.0), 1.0);\n  " +
         std::string(kFilterNamePrefix) + "main();\n}\n";
}

}  // namespace tavrel
