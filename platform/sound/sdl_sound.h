#pragma once
// The PC speaker through SDL audio: a square wave of the tone's frequency.
#include <cstdint>
#include <memory>

#include "platform/sound/sound.h"

namespace pc {

// The speaker's signal, sample by sample. A started tone sounds for at least minMs, even
// when it is stopped at once, so that a click can be heard.
class SpeakerWave {
 public:
  SpeakerWave(int sampleRate, int minMs = 10);
  void tone(int hz);
  void quiet();
  void render(std::int16_t* out, int samples);
  bool sounding() const { return hz_ > 0 || minLeft_ > 0; }

 private:
  int rate_;
  int minSamples_;
  int requestedHz_ = 0;      // what the program asks for; 0: quiet
  int startedHz_ = 0;        // the last tone started
  int hz_ = 0;               // what sounds now
  int minLeft_ = 0;          // samples the current tone sounds for at least
  bool started_ = false;     // a tone started since the last render
  std::uint32_t phase_ = 0;  // of the square wave, as a fraction of 2^32
};

// The speaker on the default audio device; nullptr when there is none.
std::unique_ptr<SoundBackend> openSdlSound();

}  // namespace pc
