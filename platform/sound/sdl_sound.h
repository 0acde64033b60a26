#pragma once
// The PC speaker through SDL audio: a square wave of the tone's frequency.
#include <chrono>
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
  // Quiet and nothing more to play: no tone asked for, and a stopped one has played its
  // minimum.
  bool silent() const { return requestedHz_ == 0 && !started_ && minLeft_ == 0; }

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

// The speaker on an SDL audio device. The device runs only while the speaker sounds: it is
// paused once a tone has played out, and closed after closeAfterMs of silence, for even a
// paused device has its thread feed silence about a hundred times a second. The next tone
// opens it again.
class SdlSound : public SoundBackend {
 public:
  static constexpr int kCloseAfterMs = 3000;  // longer than the silences of a running clock
  explicit SdlSound(int closeAfterMs = kCloseAfterMs);
  ~SdlSound() override;
  SdlSound(const SdlSound&) = delete;
  SdlSound& operator=(const SdlSound&) = delete;

  // Opens the default device, paused; false when there is none.
  bool open();
  void tone(int hz) override;
  void quiet() override;
  void settle() override;
  bool running() const { return device_ != 0 && !paused_; }
  bool deviceOpen() const { return device_ != 0; }

 private:
  static void callback(void* self, std::uint8_t* stream, int bytes);

  int closeAfterMs_;
  std::uint32_t device_ = 0;
  SpeakerWave wave_{48000};
  bool paused_ = true;
  std::chrono::steady_clock::time_point pausedAt_;
};

// The speaker on the default audio device; nullptr when there is none.
std::unique_ptr<SdlSound> openSdlSound(int closeAfterMs = SdlSound::kCloseAfterMs);

}  // namespace pc
