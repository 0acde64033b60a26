/*
 * Gives the guessing games their text page, tones, random numbers and key reading, and runs them.
 * Colours are set on the console and stay until the next change, so a caller picks page or box
 * colours before writing. gameMain's loop has no exit of its own: Esc ends the program from within
 * readKeyOrEnd.
 */
#include "games/guess_screen.h"

#include <cstdio>
#include <string>

#include "lernstand/recorder.h"
#include "platform/clock/clock.h"
#include "platform/keyboard/keyboard.h"
#include "platform/keyboard/keys.h"
#include "platform/runtime/help.h"
#include "platform/runtime/host.h"
#include "platform/sound/sound.h"
#include "platform/text/console.h"

namespace games {

namespace {
constexpr int kBlack = 0, kBrown = 6, kLightGrey = 7, kYellow = 14, kWhite = 15;
}

void pageColours() {
  pc::con::textColor(kBlack);
  pc::con::textBackground(kLightGrey);
}

void boxColours() {
  pc::con::textColor(kYellow);
  pc::con::textBackground(kBrown);
}

void openScreen() {
  std::string error;
  if (!pc::host().openVideo(error)) {
    std::fprintf(stderr, "%s: %s\n", pc::host().program().name.c_str(), error.c_str());
    pc::exitProgram(1);
  }
}

void clearPage() {
  pc::con::textBackground(kLightGrey);
  pc::con::clearScreen();
  pc::con::textColor(kBlack);
}

void writeAt(int row, std::string_view cp437, int col) {
  pc::con::gotoXY(col, row);
  pc::con::write(cp437);
}

// The blanks take the current background colour, so the wanted colours must be set first.
void blankRows(std::initializer_list<int> rows, int width) {
  const std::string blanks(static_cast<std::size_t>(width), ' ');
  for (int row : rows) writeAt(row, blanks);
}

void writeNumber(int n, int width) {
  std::string text = std::to_string(n);
  // Pads on the left only: 7 at width 2 becomes " 7", while a longer number is written in full.
  if (static_cast<int>(text.size()) < width)
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  pc::con::textColor(kWhite);
  pc::con::write(text);
  pc::con::textColor(kYellow);
}

void tone(int hz, int ms) {
  pc::sound(hz);
  pc::delay(ms);
  pc::noSound();
}

void ClockRandom::seedFromClock() {
  const pc::Time t = pc::getTime();
  // The halves cannot overlap: at 23:59:59.99 they are 5947 and 15203, both within 16 bits.
  seed_ = static_cast<std::uint32_t>(t.hour * 256 + t.minute) |
          (static_cast<std::uint32_t>(t.second * 256 + t.hundredths) << 16);
}

int ClockRandom::below(int n) {
  seed_ = seed_ * 134775813u + 1u;
  // The top 32 bits of seed times n are the result, always below n: a seed of 2^31 with n 100
  // gives 50. For n of 0 or less the result is 0, though the seed still moves on.
  return n <= 0 ? 0
                : static_cast<int>(
                      (static_cast<std::uint64_t>(seed_) * static_cast<std::uint32_t>(n)) >> 32);
}

int readKeyOrEnd() {
  const int k = pc::readKey();
  if (k == pc::key::Esc) pc::exitProgram(0);
  if (k == 0) pc::readKey();
  return k;
}

void waitForSpaceOrEnd() {
  while (readKeyOrEnd() != pc::key::Space) {
  }
}

int gameMain(const std::string& name, const std::string& title, const std::string& purpose,
             void (*playGame)(), int argc, char** argv) {
  // Help and version are answered before any record or screen is opened.
  if (pc::answerHelpOrVersion({name,
                               name,
                               purpose,
                               "",
                               {{0, "beendet mit Esc oder durch Schließen des Fensters"}},
                               pc::kScreenSettings | pc::kSpeakerSetting | pc::kRecordSettings},
                              argc, argv))
    return 0;
  return pc::runProgram({name, pc::VideoKind::Terminal, title}, [playGame] {
    // Comes before openScreen, so a child's name for the window title can reach the host before
    // the window opens.
    lernstand::beginRun();
    openScreen();
    for (;;) playGame();
    return 0;
  });
}

}  // namespace games
