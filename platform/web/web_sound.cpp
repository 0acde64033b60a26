/*
 * Passes tones to the page; zero or less means silence.
 */
#include "platform/web/web_sound.h"

#include "platform/web/page.h"

namespace pc {

void WebSound::tone(int hz) {
  if (hz <= 0) return quiet();
  wobbel_tone(hz);
}

void WebSound::quiet() { wobbel_quiet(); }

}  // namespace pc
