#include "platform/sound/sdl_sound.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace pc {

namespace {
constexpr std::int16_t kAmplitude = 6000;  // loud enough, not harsh
}

SpeakerWave::SpeakerWave(int sampleRate, int minMs)
    : rate_(sampleRate), minSamples_(sampleRate * minMs / 1000) {}

void SpeakerWave::tone(int hz) {
  if (hz <= 0) return quiet();
  requestedHz_ = hz;
  startedHz_ = hz;
  started_ = true;
}

void SpeakerWave::quiet() { requestedHz_ = 0; }

void SpeakerWave::render(std::int16_t* out, int samples) {
  if (started_) {
    if (hz_ == 0) phase_ = 0;
    hz_ = startedHz_;
    minLeft_ = minSamples_;
    started_ = false;
  }
  if (requestedHz_ > 0) hz_ = requestedHz_;
  for (int i = 0; i < samples; ++i) {
    if (hz_ > 0 && requestedHz_ == 0 && minLeft_ == 0) hz_ = 0;
    // A tone above half the sample rate cannot be played; it is silent, as it is inaudible.
    if (hz_ > 0 && hz_ < rate_ / 2) {
      out[i] = phase_ < 0x80000000u ? kAmplitude : static_cast<std::int16_t>(-kAmplitude);
      phase_ += static_cast<std::uint32_t>((std::uint64_t{static_cast<std::uint32_t>(hz_)} << 32) /
                                           static_cast<std::uint64_t>(rate_));
    } else {
      out[i] = 0;
    }
    if (minLeft_ > 0) --minLeft_;
  }
}

namespace {
// The audio libraries write their complaints about a missing device straight to standard
// error, which would spoil a terminal screen; no device simply means silence.
class StderrMuted {
 public:
  StderrMuted() : saved_(dup(STDERR_FILENO)) {
    int null = ::open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~StderrMuted() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  StderrMuted(const StderrMuted&) = delete;
  StderrMuted& operator=(const StderrMuted&) = delete;

 private:
  int saved_;
};
}  // namespace

SdlSound::SdlSound(int closeAfterMs) : closeAfterMs_(closeAfterMs) {}

SdlSound::~SdlSound() {
  if (device_) SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

bool SdlSound::open() {
  StderrMuted muted;
  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;  // about 10 ms: a tone starts without a noticeable lag
  want.callback = &SdlSound::callback;
  want.userdata = this;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (!device_) return false;
  wave_ = SpeakerWave(have.freq);  // the device starts paused, so the callback waits for this
  paused_ = true;
  pausedAt_ = std::chrono::steady_clock::now();
  return true;
}

void SdlSound::tone(int hz) {
  if (hz <= 0) return quiet();
  if (!device_ && !open()) return;  // the device has gone: silence, as without one
  SDL_LockAudioDevice(device_);
  wave_.tone(hz);
  SDL_UnlockAudioDevice(device_);
  if (paused_) {
    SDL_PauseAudioDevice(device_, 0);
    paused_ = false;
  }
}

void SdlSound::quiet() {
  if (!device_) return;
  SDL_LockAudioDevice(device_);
  wave_.quiet();
  SDL_UnlockAudioDevice(device_);
}

void SdlSound::settle() {
  if (!device_) return;
  if (paused_) {
    // A paused device still has its thread feed silence; after a longer silence it is closed.
    if (std::chrono::steady_clock::now() - pausedAt_ >= std::chrono::milliseconds(closeAfterMs_)) {
      SDL_CloseAudioDevice(device_);
      device_ = 0;
    }
    return;
  }
  SDL_LockAudioDevice(device_);
  const bool silent = wave_.silent();
  SDL_UnlockAudioDevice(device_);
  if (!silent) return;
  SDL_PauseAudioDevice(device_, 1);
  paused_ = true;
  pausedAt_ = std::chrono::steady_clock::now();
}

void SdlSound::callback(void* self, std::uint8_t* stream, int bytes) {
  static_cast<SdlSound*>(self)->wave_.render(reinterpret_cast<std::int16_t*>(stream),
                                             bytes / static_cast<int>(sizeof(std::int16_t)));
}

std::unique_ptr<SdlSound> openSdlSound(int closeAfterMs) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  {
    StderrMuted muted;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
  }
  auto sound = std::make_unique<SdlSound>(closeAfterMs);
  if (!sound->open()) return nullptr;
  return sound;
}

}  // namespace pc
