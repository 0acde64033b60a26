// The browser edition's backends: the canvas for the window and the terminal alike (the
// text page drawn as in the window), WebAudio for the speaker.
#include "platform/video/backends.h"

#include "platform/video/headless.h"
#include "platform/web/canvas.h"
#include "platform/web/web_sound.h"

namespace pc {

std::unique_ptr<VideoBackend> makeVideoBackend(VideoKind kind, const Settings&) {
  if (kind == VideoKind::Headless) return std::make_unique<HeadlessBackend>();
  return std::make_unique<CanvasBackend>();
}

std::unique_ptr<SoundBackend> makeSoundBackend(VideoKind kind, const Settings& settings) {
  if (kind != VideoKind::Headless && settings.audio) return std::make_unique<WebSound>();
  return std::make_unique<SilentSound>();
}

}  // namespace pc
