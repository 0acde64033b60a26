// computerguess: the child thinks of a number from 1 to guessLimit, the computer finds it
// from the answers J (found), V (further forward, smaller) and H (further back, larger).
#include <cstdint>
#include <string>

#include "lernstand/recorder.h"
#include "games/guess_screen.h"
#include "platform/cp437/cp437.h"
#include "platform/runtime/host.h"
#include "platform/text/console.h"

namespace {

using namespace pc;  // for the _cp literals

constexpr std::int16_t guessLimit = GUESS_LIMIT;
// The headings in drawStart are spelled out for these two limits only.
static_assert(guessLimit == 100 || guessLimit == 1000);

// State of one search: lo and hi bound the range, direction is the sign of the next step from
// guess, and count is the number of guesses made so far.
struct Search {
  std::int16_t lo = 1, hi = guessLimit, guess = 0, previous = 0, direction = 1, count = 0;
};

games::ClockRandom random;

void drawStart(Search& s) {
  s.lo = 1;
  s.hi = guessLimit;
  games::tone(880, 50);
  games::clearPage();
  if (guessLimit == 1000)
    games::writeAt(5, "I C H   E R R A T E   J E D E   G E H E I M Z A H L   B I S   1 0 0 0, ", 5);
  else
    games::writeAt(5, "I C H   E R R A T E   J E D E   G E H E I M Z A H L   B I S   1 0 0, ", 8);
  games::writeAt(7, "D I E   D U   D I R   G E M E R K T   H A S T   ! ! !");
  games::boxColours();
  games::blankRows({9, 10, 11});
  games::tone(440, 100);
  games::pageColours();
  games::writeAt(20, "              <Esc> - Taste  =  E N D E               ");
  games::boxColours();
  s.count = 0;
  s.guess = 0;
  s.direction = 1;
}

// The first guess is random; each later one moves from the previous guess by half the distance
// between the bounds. After H at 40 with hi 100 the step is 30, giving 70; V then sets hi to 71,
// and (71 - 40) / 2 = 15 leads to 55.
void nextGuess(Search& s) {
  random.seedFromClock();
  ++s.count;
  s.previous = s.guess;
  if (s.count == 1)
    s.guess = static_cast<std::int16_t>(random.below(guessLimit));
  else
    s.guess = static_cast<std::int16_t>(s.previous + s.direction * ((s.hi - s.lo) / 2));
  if (s.guess > guessLimit) s.guess = guessLimit;
  // A random first guess can be 0, as below counts from 0; it becomes 1 here.
  if (s.guess < 1) s.guess = 1;
}

// Asks about the guess until the answer is J, V or H, and returns it.
char ask(const Search& s) {
  for (;;) {
    games::blankRows({10}, 53);
    games::writeAt(10, "  Ist es etwa die super geheime Zahl ");
    games::writeNumber(s.guess);
    con::write(" ?!");
    games::blankRows({13, 14, 15});
    games::writeAt(16, "  (J für Ja, V für weiter vorn, H für weiter hinten)   "_cp);
    games::blankRows({17});
    games::writeAt(14, "  Gib J, V oder H ein: ");
    // Esc ends the program inside this call, so the loop only has to deal with other keys.
    int k = games::readKeyOrEnd();
    if (k == 'v' || k == 'h' || k == 'j') k -= 'a' - 'A';
    games::tone(1000, 100);
    // 0 stands for an extended key: nothing is echoed and the question is asked again.
    if (k != 0) con::write(std::string(1, static_cast<char>(k)));
    delay(1000);
    games::blankRows({16}, 53);
    games::writeAt(16, "  Gib J, V oder H ein: ");
    if (k == 'J' || k == 'V' || k == 'H') return static_cast<char>(k);
  }
}

void found(const Search& s) {
  // Recorded before the wait for a key, because Esc there ends the program and the finished game
  // would be lost.
  lernstand::gameFinished(guessLimit, s.count);
  games::tone(500, 50);
  games::tone(800, 150);
  games::tone(500, 100);
  games::blankRows({9, 10, 11});
  games::writeAt(10, "  So, so, das ist also die super geheime Zahl ");
  games::writeNumber(s.guess);
  con::write(" !!");
  games::blankRows({13, 14});
  games::writeAt(15, "  ! ! !  Das habe ich mir doch gleich gedacht  ! ! !   ");
  games::blankRows({16, 17, 19, 20, 21});
  games::writeAt(20, "  Leertaste = nochmal,     < Esc > - Taste = E N D E");
  games::waitForSpaceOrEnd();
}

void playGame() {
  Search s;
  drawStart(s);
  nextGuess(s);
  for (;;) {
    switch (ask(s)) {
      case 'V':
        games::tone(800, 100);
        // Touching bounds give a step of 0 and so the same guess again; here lo goes back to 1,
        // while hi and direction stay as they are.
        if (s.lo + 1 == s.hi) {
          s.lo = 1;
        } else {
          // One above the guess, so that halving can still reach 1: with lo 1 and guess 2, hi 3
          // gives a step of 1, where hi 2 would give 0.
          s.hi = static_cast<std::int16_t>(s.guess + 1);
          s.direction = -1;
        }
        break;
      case 'H':
        games::tone(500, 50);
        // With lo 99 and hi 100 the step is 0 and 100 would stay out of reach; hi 101 makes it
        // (101 - 99) / 2 = 1.
        if (s.hi - 1 == s.lo) {
          s.hi = guessLimit + 1;
        } else {
          s.lo = s.guess;
          s.direction = 1;
        }
        break;
      default:
        found(s);
        return;
    }
    nextGuess(s);
  }
}

}  // namespace

const std::string kName = "computerguess" + std::to_string(guessLimit);
const std::string kPurpose =
    "Dr. Wobbel Ratespiel: Du denkst dir eine Zahl von 1 bis " + std::to_string(guessLimit) +
    ", der Computer rät sie.\n"
    "Antworte mit J (richtig), V (die Zahl liegt weiter vorn, ist kleiner) oder H (weiter\n"
    "hinten, größer). Läuft im Terminal; Esc beendet.";

int main(int argc, char** argv) {
  return games::gameMain(kName, "Der Computer rät bis " + std::to_string(guessLimit), kPurpose,
                         playGame, argc, argv);
}
