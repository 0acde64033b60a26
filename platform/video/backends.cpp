/*
 * Chooses the video and sound backends for a run from the video kind and the settings; neither
 * factory returns null.
 */
#include "platform/video/backends.h"

#include "platform/sound/sdl_sound.h"
#include "platform/video/headless.h"
#include "platform/video/sdl_window.h"
#include "platform/video/terminal.h"

namespace pc {

std::unique_ptr<VideoBackend> makeVideoBackend(VideoKind kind, const Settings& settings) {
  switch (kind) {
    case VideoKind::Window:
      return std::make_unique<SdlWindow>(
          settings.scale, settings.wholeScale ? Fit::Whole : Fit::Fill, settings.fullScreen);
    case VideoKind::Terminal:
      return std::make_unique<TerminalBackend>();
    // Shares the return after the switch, which also serves a kind outside the enumeration.
    case VideoKind::Headless:
      break;
  }
  return std::make_unique<HeadlessBackend>();
}

std::unique_ptr<SoundBackend> makeSoundBackend(VideoKind kind, const Settings& settings) {
  // Headless runs never touch an audio device.
  if (kind != VideoKind::Headless && settings.audio)
    if (auto speaker = openSdlSound()) return speaker;
  // Reached as well when openSdlSound yields nothing, so a missing device means silence, not
  // failure.
  return std::make_unique<SilentSound>();
}

}  // namespace pc
