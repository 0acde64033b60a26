#include "common/graphics_start.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/cp437/cp437.h"
#include "platform/graphics/bios.h"
#include "platform/graphics/graphics.h"
#include "platform/runtime/host.h"
#include "platform/text/console.h"

namespace common {

using pc::operator""_cp;

namespace {
std::uint8_t savedVideoMode = pc::bios::kColourText;
// With a Hercules card the byte still reads 7 (monochrome text) after the start; the
// trainer then writes 6, a graphics mode, in its place.
constexpr std::uint8_t kMonoText = 7, kPatchedMode = 6;
}  // namespace

void graphStart() {
  using pc::gfx::Driver;
  for (Driver d : {Driver::Att, Driver::Cga, Driver::EgaVga, Driver::Hercules}) {
    if (!pc::gfx::registerDriver(d)) {
      pc::con::textMode();
      pc::con::write("Grafiktreiber nicht vorhanden"_cp);
      // The message is the whole report; the program ends as after Esc.
      pc::exitProgram(0);
    }
  }
  savedVideoMode = pc::bios::videoModeByte();
  std::string error;
  if (!pc::gfx::initGraph(error)) {
    std::fprintf(stderr, "%s: %s\n", pc::host().program().name.c_str(), error.c_str());
    pc::exitProgram(1);
  }
  if (pc::bios::videoModeByte() == kMonoText) pc::bios::setVideoModeByte(kPatchedMode);
}

void graphStop() {
  pc::bios::setVideoModeByte(savedVideoMode);
  pc::gfx::closeGraph();
}

void sansText(int size) {
  pc::gfx::setTextStyle(pc::gfx::kSansSerifFont, pc::gfx::kHorizDir, size);
}
void smallText(int size) { pc::gfx::setTextStyle(pc::gfx::kSmallFont, pc::gfx::kHorizDir, size); }
void triplexText(int size) {
  pc::gfx::setTextStyle(pc::gfx::kTriplexFont, pc::gfx::kHorizDir, size);
}

}  // namespace common
