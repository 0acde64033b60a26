#pragma once
// Starting the other programs of the suite from the chooser. On the desktop each program is
// a process of its own (process_launch.cpp); in the browser edition a fresh instance of the
// one module (web/).
#include <string>
#include <vector>

#include "platform/runtime/settings.h"

namespace chooser {

// The program's path: beside the running mathe, else along PATH; empty when it is nowhere.
std::string findProgram(const std::string& name);

// The environment for a child: the key script and the snapshot belong to mathe. The child
// shows itself where mathe does (headless or in a window, filling the screen when mathe's
// window does: fullScreen); from mathe's terminal a text program takes the terminal and a
// graphics program opens its window.
std::vector<std::string> childEnvironment(char** environment, bool graphics, pc::VideoKind mathe,
                                          bool fullScreen = false);

struct ChildResult {
  bool started = false;
  int exitCode = 0;  // 128 + signal when a signal ended it
};

// Runs the program to its end. The screen is handed over meanwhile: the terminal is left
// and taken back, then redrawn.
ChildResult runChild(const std::string& path, const std::vector<std::string>& args, bool graphics);

}  // namespace chooser
