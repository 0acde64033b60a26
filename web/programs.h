#pragma once
// The programs of the browser edition, all in one module: each program's own main, built
// under a name of its own (see CMakeLists.txt).
#include <string_view>

namespace web {

using ProgramMain = int (*)(int argc, char** argv);

// The main of the program called name, or nullptr when the module has none of that name.
ProgramMain programMain(std::string_view name);
// The names, blank-separated, for messages.
std::string_view programNames();

}  // namespace web
