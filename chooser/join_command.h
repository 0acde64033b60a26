#pragma once
#include <string>
#include <string_view>

namespace lernstand {
class Store;
}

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
struct JoinOutcome {
  int exit;             // 0, kJoinRefused or kJoinFailed
  std::string message;  // German, UTF-8: what became of the link, or why there is none
};
// Links the child named (or, when its code is linked here already, that child) to the child of
// the join code on the server at url, and sends what it practised. Throws StoreError.
JoinOutcome joinChild(lernstand::Store& store, std::string url, const std::string& code,
                      const std::string& wanted);
// The exit code.
int joinMain(int argc, char** argv);

}  // namespace chooser
