/*
 * Reads and writes the emulated video-mode byte, which lives in the host's screen model.
 */
#include "platform/graphics/bios.h"

#include "platform/runtime/host.h"

namespace pc::bios {

std::uint8_t videoModeByte() { return host().screen().biosVideoMode; }
void setVideoModeByte(std::uint8_t value) { host().screen().biosVideoMode = value; }

}  // namespace pc::bios
