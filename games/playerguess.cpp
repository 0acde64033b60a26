// playerguess: the computer thinks of a number from 1 to guessLimit, the child guesses it
// with the hints larger or smaller, and is told how many tries it took.
#include <cstdint>
#include <string>

#include "lernstand/recorder.h"
#include "games/guess_screen.h"
#include "platform/clock/clock.h"
#include "platform/cp437/cp437.h"
#include "platform/keyboard/keys.h"
#include "platform/runtime/host.h"
#include "platform/text/console.h"

namespace {

using namespace pc;  // for the _cp literals

constexpr std::int16_t guessLimit = GUESS_LIMIT;
static_assert(guessLimit == 100 || guessLimit == 1000);
// Five digits reach at most 99999, which the 32-bit sum in valueOf holds without overflow.
constexpr std::size_t kMaxDigits = 5;

games::ClockRandom random;
// Kept between attempts and games: Enter without a digit submits it again.
std::int16_t guess = 0;

// The typed digits as a signed 16-bit number, 0 when they do not fit.
std::int16_t valueOf(const std::string& digits) {
  std::int32_t v = 0;
  for (char d : digits) v = v * 10 + (d - '0');
  // 32767 is kept; 32768 and above become 0 instead of wrapping to a negative number.
  return v > INT16_MAX ? 0 : static_cast<std::int16_t>(v);
}

std::int16_t drawStart() {
  games::tone(880, 50);
  games::clearPage();
  if (guessLimit == 100)
    games::writeAt(7, "   R A T E   E I N E   Z A H L   B I S  1 0 0   ! !    ");
  else
    games::writeAt(7, "   R A T E   E I N E   Z A H L   B I S  1 0 0 0  !     ");
  games::boxColours();
  games::blankRows({9, 10, 11});
  games::writeAt(10, "   Bitte warte - ich denke mir eine Zahl aus!");
  delay(4000);
  // Seeded for each game, after the pause, so the secret depends on the clock time at this point.
  random.seedFromClock();
  // below(100) gives 0 to 99; adding 1 makes the secret 1 to 100.
  const auto secret = static_cast<std::int16_t>(random.below(guessLimit) + 1);
  games::tone(440, 100);
  games::pageColours();
  games::writeAt(20, "              <Esc> - Taste  =  E N D E               ");
  games::boxColours();
  return secret;
}

// Reads one guess up to Enter; Esc ends the program.
void readGuess() {
  std::string typed;
  for (;;) {
    const int k = games::readKeyOrEnd();
    // Without a digit, guess keeps its old value; at the first prompt of the program that is 0,
    // which is below every secret.
    if (k == key::Enter) return;
    // Everything but a digit is skipped, including the 0 that stands for an extended key, so a
    // typed digit cannot be taken back.
    if (k < '0' || k > '9') continue;
    games::writeNumber(k - '0');
    // A sixth digit is still shown but no longer changes the value.
    if (typed.size() < kMaxDigits) typed += static_cast<char>(k);
    // The value is renewed with each digit: typing 4 and then 2 makes it 4, then 42.
    guess = valueOf(typed);
  }
}

// Plays one game: draws the page, then reads guesses and gives hints until the secret is hit,
// records the result and waits for the space bar. Returning lets gameMain start the next game.
void playGame() {
  const std::int16_t secret = drawStart();
  std::uint8_t attempt = 0;
  for (;;) {
    ++attempt;
    // A guess above the limit, such as 250 when it is 100, is asked for again under the same
    // attempt number and so costs no try.
    do {
      games::blankRows({10}, 53);
      games::writeAt(10, "   Gib deinen ");
      games::writeNumber(attempt, 2);
      con::write(". Versuch ein: ");
      readGuess();
    } while (guess > guessLimit);
    games::tone(1000, 100);
    delay(1000);
    // Clears the previous hint before the comparison, so the praise after a hit also starts on
    // empty rows.
    games::blankRows({13, 14, 15, 16, 17});
    if (guess == secret) break;
    if (guess < secret)
      games::tone(800, 100);
    else
      games::tone(500, 50);
    games::writeAt(14, "    ");
    games::writeNumber(guess);
    con::write(" ist es nicht.");
    games::writeAt(16, guess < secret ? "    Versuch es mit einer GRÖSSEREN Zahl!"_cp
                                      : "    Versuch es mit einer KLEINEREN Zahl!"_cp);
  }
  // Recorded before the closing tones and the wait, since Esc at the wait ends the program. The
  // attempt that hit is included, so a hit at once counts as 1.
  lernstand::gameFinished(guessLimit, attempt);
  games::tone(440, 500);
  games::tone(880, 500);
  games::tone(440, 1000);
  games::writeAt(14, "           ***  Hurra, ");
  games::writeNumber(guess);
  con::write(" ist richtig.  ***");
  games::writeAt(16, " Ich gratuliere! ");
  con::write("Du hast es in ");
  games::writeNumber(attempt);
  con::write(attempt == 1 ? " Versuch geschafft. " : " Versuchen geschafft. ");
  games::blankRows({19, 20, 21});
  games::writeAt(20, " Leertaste = nochmal,      < Esc > - Taste = E N D E");
  games::waitForSpaceOrEnd();
}

}  // namespace

const std::string kName = "playerguess" + std::to_string(guessLimit);
const std::string kPurpose =
    "Dr. Wobbel Ratespiel: Der Computer denkt sich eine Zahl von 1 bis " +
    std::to_string(guessLimit) +
    ", du rätst sie.\n"
    "Nach jedem Versuch sagt er, ob seine Zahl größer oder kleiner ist. Läuft im Terminal;\n"
    "Esc beendet.";

int main(int argc, char** argv) {
  return games::gameMain(kName, "Rate die Zahl bis " + std::to_string(guessLimit), kPurpose,
                         playGame, argc, argv);
}
