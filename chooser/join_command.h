#pragma once
#include <string_view>

// mathe --join URL CODE [--child NAME]: links a child of the Lernstand to the child of that
// join code on the school's server, from the shell.
namespace chooser {

inline constexpr int kJoinRefused = 5;  // the server refused the code
inline constexpr int kJoinFailed = 6;   // no link: arguments, no answer, the record

inline bool wantsJoin(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--join") return true;
  return false;
}
// The exit code.
int joinMain(int argc, char** argv);

}  // namespace chooser
