// A build without the school server's client (the browser's, or one made without it).
#include <cstdio>

#include "chooser/join_command.h"

namespace chooser {

int joinMain(int, char**) {
  std::fprintf(stderr, "mathe: diese Ausgabe kann sich nicht mit einer Klasse verbinden.\n");
  return kJoinFailed;
}

}  // namespace chooser
