#pragma once
// The BIOS data area as far as the programs touch it: the video-mode byte at 0040h:0049h
// (3 for colour text, 12h while 640 x 480 graphics is open).
#include <cstdint>

namespace pc::bios {

inline constexpr std::uint8_t kColourText = 0x03, kVga640x480 = 0x12;

std::uint8_t videoModeByte();
void setVideoModeByte(std::uint8_t value);

}  // namespace pc::bios
