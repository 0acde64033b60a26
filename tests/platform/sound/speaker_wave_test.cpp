#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/sound/sdl_sound.h"

namespace {

constexpr int kRate = 48000;

std::vector<std::int16_t> render(pc::SpeakerWave& wave, int samples) {
  std::vector<std::int16_t> out(static_cast<std::size_t>(samples), 123);
  wave.render(out.data(), samples);
  return out;
}

int soundingSamples(const std::vector<std::int16_t>& s) {
  int n = 0;
  for (auto v : s) n += v != 0;
  return n;
}

int signChanges(const std::vector<std::int16_t>& s) {
  int n = 0;
  for (std::size_t i = 1; i < s.size(); ++i) n += (s[i] > 0) != (s[i - 1] > 0);
  return n;
}

TEST(SpeakerWave, SquareWaveOfTheToneFrequency) {
  for (int hz : {200, 440, 999, 1500}) {
    pc::SpeakerWave wave(kRate);
    wave.tone(hz);
    auto s = render(wave, kRate);  // one second
    EXPECT_EQ(soundingSamples(s), kRate) << hz;
    EXPECT_NEAR(signChanges(s), 2 * hz, 2) << hz;
  }
}

TEST(SpeakerWave, ToneStoppedAtOnceStillSoundsTenMilliseconds) {
  pc::SpeakerWave wave(kRate);
  wave.tone(999);
  wave.quiet();
  auto s = render(wave, kRate / 10);
  EXPECT_EQ(soundingSamples(s), kRate / 100);
  for (int i = 0; i < kRate / 100; ++i) ASSERT_NE(s[static_cast<std::size_t>(i)], 0) << i;
}

TEST(SpeakerWave, QuietAfterTheMinimumStopsAtTheNextBuffer) {
  pc::SpeakerWave wave(kRate);
  wave.tone(440);
  EXPECT_EQ(soundingSamples(render(wave, 960)), 960);
  wave.quiet();
  EXPECT_EQ(soundingSamples(render(wave, 960)), 0);
  EXPECT_FALSE(wave.sounding());
}

TEST(SpeakerWave, SilentOnlyOnceAStoppedToneHasPlayedItsMinimum) {
  pc::SpeakerWave wave(kRate);
  EXPECT_TRUE(wave.silent());
  wave.tone(999);
  wave.quiet();
  EXPECT_FALSE(wave.silent());  // started, not played yet
  render(wave, kRate / 200);
  EXPECT_FALSE(wave.silent());  // half of its ten milliseconds
  render(wave, kRate / 200);
  EXPECT_TRUE(wave.silent());
  wave.tone(440);
  render(wave, kRate);
  EXPECT_FALSE(wave.silent());  // a held tone
}

TEST(SpeakerWave, SilentBeforeAnyToneAndForInaudibleFrequencies) {
  pc::SpeakerWave wave(kRate);
  EXPECT_EQ(soundingSamples(render(wave, 480)), 0);
  wave.tone(30000);  // above half the sample rate
  EXPECT_EQ(soundingSamples(render(wave, 480)), 0);
  wave.tone(0);
  EXPECT_EQ(soundingSamples(render(wave, 480)), 0);
}

}  // namespace

namespace {

// Lets the speaker settle until done() holds (or 5 s have passed): the device pauses once
// the last tone has been rendered.
template <class Done>
void settleUntil(pc::SdlSound& speaker, Done done) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done() && std::chrono::steady_clock::now() < giveUp) {
    speaker.settle();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// SDL's disk driver plays into a file, in real time: the whole device path without a sound card.
TEST(SdlSound, ClickReachesTheDevice) {
  const std::string file = testing::TempDir() + "speaker.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  {
    auto speaker = pc::openSdlSound();
    ASSERT_NE(speaker, nullptr);
    speaker->tone(999);
    speaker->quiet();
    settleUntil(*speaker, [&] { return !speaker->running(); });
    ASSERT_FALSE(speaker->running());
  }  // closing the device ends its thread, the click written
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  std::ifstream in(file, std::ios::binary);
  std::vector<std::int16_t> samples;
  for (std::int16_t v; in.read(reinterpret_cast<char*>(&v), sizeof v);) samples.push_back(v);
  ASSERT_FALSE(samples.empty());
  EXPECT_EQ(soundingSamples(samples), kRate / 100);
}

// The device runs while the speaker sounds, pauses once the last click has played, is closed
// after a longer silence and opened again by the next tone.
TEST(SdlSound, DeviceRunsOnlyWhileTheSpeakerSounds) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto speaker = pc::openSdlSound(100);
  unsetenv("SDL_AUDIODRIVER");
  ASSERT_NE(speaker, nullptr);
  EXPECT_FALSE(speaker->running());
  speaker->tone(999);
  EXPECT_TRUE(speaker->running());
  speaker->settle();
  EXPECT_TRUE(speaker->running());  // a tone that is on
  speaker->quiet();
  settleUntil(*speaker, [&] { return !speaker->running(); });
  EXPECT_FALSE(speaker->running());
  EXPECT_TRUE(speaker->deviceOpen());  // paused, ready for the next click
  speaker->tone(500);
  EXPECT_TRUE(speaker->running());
  speaker->quiet();
  settleUntil(*speaker, [&] { return !speaker->deviceOpen(); });
  EXPECT_FALSE(speaker->deviceOpen());
  speaker->tone(700);
  EXPECT_TRUE(speaker->running());
}

TEST(SdlSound, NoDeviceMeansNoBackend) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_EQ(pc::openSdlSound(), nullptr);
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
