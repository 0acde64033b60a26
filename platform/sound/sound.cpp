/*
 * Passes the program's speaker calls to the current host's sound backend, tracing each one first.
 */
#include "platform/sound/sound.h"

#include <string>

#include "platform/runtime/host.h"

namespace pc {

void sound(int hz) {
  Host& h = host();
  h.trace().line("tone", std::to_string(hz));
  h.sound().tone(hz);
}

void noSound() {
  Host& h = host();
  h.trace().line("quiet");
  h.sound().quiet();
}

}  // namespace pc
