/*
 * Lays out the trainer's screen as bands across its full width and redraws the topic, help and
 * counter bands. Each drawing routine clears its window first, which also makes it the viewport,
 * so text positions count from that band's corner. Graphics must be open before the windows are
 * defined, since their sizes come from the largest x and y.
 */
#include "common/trainer_screen.h"

#include <string>

#include "common/graphics_start.h"
#include "common/window_table.h"
#include "platform/graphics/graphics.h"
#include "platform/runtime/message.h"

namespace common {

namespace gfx = pc::gfx;

void defineTrainerWindows() {
  int w = gfx::getMaxX(), h = gfx::getMaxY();
  defineWindow(kWholeScreen, 0, 0, w, h);
  defineWindow(kTitleBand, 0, 0, w, fractionY(0.29));
  defineWindow(kTopicLine, 0, fractionY(0.6), w, fractionY(0.7));
  defineWindow(kHelpLines, 0, fractionY(0.7), w, fractionY(0.9));
  defineWindow(kCounterLine, 0, fractionY(0.9), w, h);
  defineWindow(kTaskArea, 0, fractionY(0.29), w, fractionY(0.7));
  // Both mistake windows share the topic line's rectangle, at the foot of the task area, so
  // clearing one wipes what the others showed.
  defineWindow(kFirstMistake, 0, fractionY(0.6), w, fractionY(0.7));
  defineWindow(kFurtherMistake, 0, fractionY(0.6), w, fractionY(0.7));
}

void showTopicTitle(std::string_view topicTitle) {
  clearWindow(kTopicLine, kRed);
  gfx::setColor(kYellow);
  gfx::setTextJustify(gfx::kLeftText, gfx::kTopText);
  smallText(7);
  gfx::outTextXY(fractionX(0.02), fractionY(0.05), topicTitle);
}

void showPromptLines(std::string_view helpLine1, std::string_view helpLine2) {
  clearWindow(kHelpLines, kLightGrey);
  gfx::setColor(kWhite);
  gfx::setTextJustify(gfx::kLeftText, gfx::kTopText);
  smallText(5);
  gfx::outTextXY(fractionX(0.02), 0, helpLine1);
  gfx::outTextXY(fractionX(0.02), fractionY(0.032), helpLine2);
}

void showCounters(std::uint16_t taskCount, std::uint16_t errorCount) {
  clearWindow(kCounterLine, kLightGrey);
  gfx::setColor(kBrown);
  sansText(0);
  gfx::setTextJustify(gfx::kCenterText, gfx::kTopText);
  std::string line = pc::counted(taskCount, "Aufgabe", "Aufgaben") + "                " +
                     pc::counted(errorCount, "Fehler", "Fehler");
  gfx::outTextXY(gfx::getMaxX() / 2, fractionY(0.01), line);
  // Justification outlasts this call; left is restored so later text is not centred.
  gfx::setTextJustify(gfx::kLeftText, gfx::kTopText);
}

}  // namespace common
