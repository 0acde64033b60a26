#pragma once
// The speaker in the browser: a WebAudio square wave, played by the page.
#include "platform/sound/sound.h"

namespace pc {

class WebSound : public SoundBackend {
 public:
  void tone(int hz) override;
  void quiet() override;
};

}  // namespace pc
