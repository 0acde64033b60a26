/*
 * Maps a program's name to its entry function, so that one module can start any of the nine
 * programs by name.
 */
#include "web/programs.h"

#include <array>
#include <utility>

// The programs' mains, renamed by the build.
int webMain_mathe(int, char**);
int webMain_trainer(int, char**);
int webMain_clockhands(int, char**);
int webMain_clockset(int, char**);
int webMain_clockread(int, char**);
int webMain_computerguess100(int, char**);
int webMain_computerguess1000(int, char**);
int webMain_playerguess100(int, char**);
int webMain_playerguess1000(int, char**);

namespace web {

namespace {
// The size is fixed: a tenth entry needs the 9 raised, and a removed one needs it lowered, or an
// empty name with a null function remains.
constexpr std::array<std::pair<std::string_view, ProgramMain>, 9> kPrograms = {{
    {"mathe", webMain_mathe},
    {"trainer", webMain_trainer},
    {"clockhands", webMain_clockhands},
    {"clockset", webMain_clockset},
    {"clockread", webMain_clockread},
    {"computerguess100", webMain_computerguess100},
    {"computerguess1000", webMain_computerguess1000},
    {"playerguess100", webMain_playerguess100},
    {"playerguess1000", webMain_playerguess1000},
}};
}  // namespace

// Names must match exactly, including case; callers have to test for nullptr before calling.
ProgramMain programMain(std::string_view name) {
  for (const auto& [n, main] : kPrograms)
    if (n == name) return main;
  return nullptr;
}

// Written out separately from kPrograms, so a program added there has to be added here too.
std::string_view programNames() {
  return "mathe trainer clockhands clockset clockread computerguess100 computerguess1000 "
         "playerguess100 playerguess1000";
}

}  // namespace web
