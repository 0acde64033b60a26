#pragma once
// Picks the backends for a video kind.
#include <memory>

#include "platform/runtime/settings.h"
#include "platform/sound/sound.h"
#include "platform/video/backend.h"

namespace pc {

std::unique_ptr<VideoBackend> makeVideoBackend(VideoKind kind, const Settings& settings);
std::unique_ptr<SoundBackend> makeSoundBackend(VideoKind kind, const Settings& settings);

}  // namespace pc
