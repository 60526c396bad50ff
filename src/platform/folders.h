#pragma once

#include <string>
#include <string_view>

namespace tavrel {

/// The path of a data file: in the host executable's folder when it is there, else in the folder
/// "tavrel" beside the library, whether or not it exists there.
std::string FindDataFile(std::string_view relative_path);

/// The user's XDG desktop folder, else the home folder.
std::string DesktopFolder();

}  // namespace tavrel
