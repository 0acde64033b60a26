// Runs the pause screen in the window again and again, for the CPU load measurement of
// cpu_load.sh.
#include <string>

#include "platform/graphics/graphics.h"
#include "platform/runtime/host.h"
#include "trainer/core/title_pause.h"

int main() {
  return pc::runProgram({"pause_loop", pc::VideoKind::Window}, [] {
    std::string error;
    if (!pc::gfx::initGraph(error)) return 1;
    for (;;) trainer::showPauseScreen();
  });
}
