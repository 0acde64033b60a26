/*
 * Builds the environment for a program started from mathe: a filtered copy of mathe's own, with
 * the video settings added anew to fit where mathe is showing itself.
 */
#include "chooser/launch.h"

namespace chooser {

namespace {
bool startsWith(const std::string& s, std::string_view prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}
}  // namespace

std::vector<std::string> childEnvironment(char** environment, bool graphics, pc::VideoKind mathe,
                                          bool fullScreen) {
  const bool window = mathe == pc::VideoKind::Window;
  std::vector<std::string> out;
  for (char** e = environment; e && *e; ++e) {
    const std::string var = *e;
    // The "=" belongs to the prefix, so a longer name such as PC_KEYS_X passes. PC_FULLSCREEN is
    // dropped only when a new value is added below; otherwise the child inherits it.
    if (startsWith(var, "PC_KEYS=") || startsWith(var, "PC_SNAPSHOT=") ||
        startsWith(var, "PC_VIDEO=") || (window && startsWith(var, "PC_FULLSCREEN=")))
      continue;
    out.push_back(var);
  }

  if (mathe == pc::VideoKind::Headless) out.push_back("PC_VIDEO=headless");
  if (mathe == pc::VideoKind::Window) out.push_back("PC_VIDEO=window");
  if (mathe == pc::VideoKind::Terminal)
    out.push_back(graphics ? "PC_VIDEO=window" : "PC_VIDEO=terminal");
  // From a window the program takes its place as it is now.
  if (window) out.push_back(fullScreen ? "PC_FULLSCREEN=on" : "PC_FULLSCREEN=off");
  return out;
}

}  // namespace chooser
