// The backends of a program that never shows a screen nor makes a sound (the school's server):
// whatever kind is asked for, the screen is kept in memory and the speaker is silent.
#include "platform/video/backends.h"
#include "platform/video/headless.h"

namespace pc {

std::unique_ptr<VideoBackend> makeVideoBackend(VideoKind, const Settings&) {
  return std::make_unique<HeadlessBackend>();
}

std::unique_ptr<SoundBackend> makeSoundBackend(VideoKind, const Settings&) {
  return std::make_unique<SilentSound>();
}

}  // namespace pc
