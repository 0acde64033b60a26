#pragma once
// The PC speaker: one square-wave tone at a time.

namespace pc {

// The program's calls.
void sound(int hz);
void noSound();

class SoundBackend {
 public:
  virtual ~SoundBackend() = default;
  virtual void tone(int hz) = 0;
  virtual void quiet() = 0;
  // Called while the program waits: a speaker that has fallen silent may rest its device.
  virtual void settle() {}
};

class SilentSound : public SoundBackend {
 public:
  void tone(int) override {}
  void quiet() override {}
};

}  // namespace pc
