#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrel {

/// The key of enciphered built-in shaders: "ShaderKey" in the section "Install" of "set.ini".
std::string ShaderKey();

/// The text of a shader file, deciphered when it was enciphered with `key`. Nothing for a file that
/// is unreadable, empty or too long.
std::optional<std::string> ReadShaderFile(const std::string& path, std::string_view key);

/// Shaders are written for OpenGL ES. These give desktop GLSL, with `defines` in front.
std::string DesktopVertexText(std::string text, std::string_view defines);
std::string DesktopFragmentText(std::string text, std::string_view defines);

}  // namespace tavrel
