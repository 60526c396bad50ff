/*
 * Reads shader files and rewrites their OpenG ES text into desktop GLSL. ReadShaderFile yields the
 * plain text; the two Desktop functions then strip the precision qualifiers, and WithPreamble puts
 * the version and the defines in place. All of this is text replacement without parsing, so
 * comments in a shader are rewritten too, and a declaration is recognised only in the exact
 * spelling searched for.
 */
#include "render/program/shader_text.h"

#include "platform/cipher.h"
#include "platform/folders.h"
#include "platform/ini.h"
#include "platform/path.h"
#include "platform/text.h"

namespace tavrel {
namespace {

constexpr size_t kMaxShaderBytes = 81919;
constexpr const char* kDefaultShaderKey = "qomra";

// Replaces `word` only where it is a whole identifier, so that a uniform named "lowpass" or
// "glowpower" keeps its name.
std::string ReplaceWord(std::string_view text, std::string_view word,
                        std::string_view replacement) {
  std::string result;
  size_t done = 0;
  for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const size_t end = at + word.size();
    if ((at > 0 && IsIdentifierChar(text[at - 1])) ||
        (end < text.size() && IsIdentifierChar(text[end]))) {
      continue;
    }
    result.append(text.substr(done, at - done)).append(replacement);
    done = end;
    // The loop adds 1, so the search goes on right behind the match. Only the original text is
    // searched, so a replacement may contain the word itself.
    at = end - 1;
  }
  return result.append(text.substr(done));
}

// Desktop GLSL 1.20 knows no precision qualifiers.
std::string WithoutPrecision(std::string text) {
  for (const std::string_view qualifier : kPrecisionQualifiers) {
    // Whole statements go first. Were the bare qualifier removed before them, "precision highp
    // float;" would leave a broken "precision  float;" behind.
    for (const char* type : {" float;", " int;", " sampler2D;"}) {
      text = StrReplaceAll(text, std::string("precision ").append(qualifier).append(type), "");
    }
    text = ReplaceWord(text, qualifier, "");
  }
  return text;
}

// A text that names a desktop version keeps it. Line numbers stay those of the file.
std::string WithPreamble(std::string text, std::string_view defines) {
  text = StrReplaceAll(text, "#version 100", "");
  size_t body = text.find("#version");
  if (body != std::string::npos) body = text.find('\n', body);
  if (body != std::string::npos) return text.insert(body + 1, defines);
  return std::string("#version 120\n").append(defines).append("#line 0\n").append(text);
}

}  // namespace

bool IsIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

ShaderFile BuiltInShader(std::string_view file_name) {
  const auto key = ReadIniValue(FindDataFile("set.ini"), "Install", "ShaderKey");
  return {FindDataFile(JoinPath("resource/shader", file_name)), key.value_or(kDefaultShaderKey)};
}

std::optional<std::string> ReadShaderFile(const ShaderFile& file) {
  std::optional<std::string> stored = ReadWholeFile(file.path, kMaxShaderBytes);
  if (!stored || stored->empty()) return std::nullopt;
  // A text that does not decipher is used as it stands, so plain files load as well. The byte
  // order mark can only be looked for after deciphering.
  return std::string(WithoutByteOrderMark(QvCipherDecrypt2(file.key, *stored).value_or(*stored)));
}

std::string DesktopVertexText(std::string text, std::string_view defines) {
  text = WithoutPrecision(std::move(text));
  // The declaration is rewritten before the word, which would otherwise turn it into an
  // expression. "gl_Position" and "vertexPosition" are safe from the second step, being other
  // identifiers.
  text = StrReplaceAll(text, "attribute vec4 position;", "attribute vec2 vertexPosition;");
  text = ReplaceWord(text, "position", "vec4(vertexPosition,0.0,1.0)");
  text = StrReplaceAll(text, "attribute vec4 inputTextureCoordinate;",
                       "attribute vec2 inputTextureCoordinate;");
  return WithPreamble(std::move(text), defines);
}

bool HasWord(std::string_view text, std::string_view word) {
  return ReplaceWord(text, word, "").size() != text.size();
}

std::string DesktopFragmentText(std::string text, std::string_view defines, bool opaque_output) {
  text = WithoutPrecision(std::move(text));
  if (!opaque_output) return WithPreamble(std::move(text), defines);
  // The shader's own main runs under another name, and the real one sets the alpha after it.
  text.append("\n#undef main\nvoid main() {\n  tavrelShaderMain();\n  gl_FragColor.a = 1.0;\n}\n");
  return WithPreamble(std::move(text),
                      std::string(defines).append("#define main tavrelShaderMain\n"));
}

}  // namespace tavrel
