#include "platform/runtime/host.h"
#include "trainer/core/entry.h"

int main(int argc, char** argv) {
  return pc::runProgram({"trainer", pc::VideoKind::Window}, [&] { return trainer::trainerMain(argc, argv); });
}
