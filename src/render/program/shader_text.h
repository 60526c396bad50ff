#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel {

struct ShaderFile {
  std::string path;
  std::string key;
};

/// One of the library's own files. Its key is "ShaderKey" in the section "Install" of "set.ini".
ShaderFile BuiltInShader(std::string_view file_name);

/// The text of a shader file, deciphered when it was enciphered with its key. Nothing for a file
/// that is unreadable, empty or too long.
std::optional<std::string> ReadShaderFile(const ShaderFile& file);

/// Shaders are written for OpenGL ES. These give desktop GLSL, with `defines` in front. With
/// `opaque_output`, every pixel that the fragment shader writes gets full alpha.
std::string DesktopVertexText(std::string text, std::string_view defines);
std::string DesktopFragmentText(std::string text, std::string_view defines,
                                bool opaque_output = false);

/// Whether `word` stands in `text` as a whole identifier.
bool HasWord(std::string_view text, std::string_view word);

/// Whether `c` may stand in a GLSL identifier.
bool IsIdentifierChar(char c);

/// OpenGL ES's precision qualifiers, which desktop GLSL 1.20 does not know.
inline constexpr std::array<std::string_view, 3> kPrecisionQualifiers = {"highp", "mediump",
                                                                         "lowp"};

}  // namespace tavrel
