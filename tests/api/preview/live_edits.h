#pragma once

#include <functional>
#include <vector>

#include "api/project_support.h"

namespace tavrel::test {

/// A scene, a picture-in-picture and a caption.
struct Stage {
  /// `picture` fills the scene. All three last from 0 to `end`.
  Stage(Project& owner, const std::string& picture, int64_t end);

  Project& project;
  int64_t length;
  Shot main;
  Shot pip;
  TavrelClip* caption;
};

/// A change that can be seen in the middle of a stage's time. Whatever moves takes all that time.
struct LiveEdit {
  const char* name;
  std::function<int(Stage&)> apply;
};

/// One or two of each family of setters.
const std::vector<LiveEdit>& LiveEdits();

}  // namespace tavrel::test
