// A build without the school server's client (the browser's, or one made without it).
#include <cstdio>

#include "chooser/join_command.h"

namespace chooser {

namespace {
constexpr const char* kNoClass = "diese Ausgabe kann sich nicht mit einer Klasse verbinden.";
}

JoinOutcome joinChild(lernstand::Store&, std::string, const std::string&, const std::string&) {
  return {kJoinFailed, kNoClass};
}

int joinMain(int, char**) {
  std::fprintf(stderr, "mathe: %s\n", kNoClass);
  return kJoinFailed;
}

}  // namespace chooser
