/*
 * Plays the game in which the player guesses a number, one process per key script, and checks
 * hints, attempt counts, tones and screen rows. Many tests need the secret, which secretOf finds
 * by playing with the hints; this holds for later runs only because they start with the same clock
 * and so draw the same number. Exit code 3 means that the keys ran out while the game was waiting,
 * 0 that Esc ended it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/games/game_run.h"

using games_test::GameRun;
using games_test::play;

namespace {

std::string program(int limit) { return "playerguess" + std::to_string(limit); }

// Guesses 50 and 75 become "50{Enter}75{Enter}".
std::string typed(const std::vector<int>& guesses) {
  std::string keys;
  for (int g : guesses) keys += std::to_string(g) + "{Enter}";
  return keys;
}

// The secret of the first game under the simulated clock, found by halving with the hints.
int secretOf(int limit, const std::string& clock = games_test::kClock) {
  int lo = 1, hi = limit;
  std::vector<int> guesses;
  while (lo <= hi) {
    // For limit 100 the first guess is 50, then 25 or 75, so at most 7 runs are needed, and 10 for
    // limit 1000.
    const int g = (lo + hi) / 2;
    guesses.push_back(g);
    // Each round replays all guesses so far in a new process; the final screen shows the hint for
    // the last one.
    const GameRun run = play(program(limit), typed(guesses), clock);
    const std::string hint = run.text(16, 14);
    if (hint == "    Versuch es mit einer GRÖSSEREN Zahl!") {
      lo = g + 1;
    } else if (hint == "    Versuch es mit einer KLEINEREN Zahl!") {
      hi = g - 1;
    } else {
      // Without either hint the guess should be the secret, and the row above the hint has to
      // confirm it. EXPECT is used because ASSERT cannot leave a function that returns a value.
      EXPECT_EQ(run.text(14, 14),
                "           ***  Hurra, " + std::to_string(g) + " ist richtig.  ***");
      return g;
    }
  }
  // Reached only if the hints contradict each other and leave no number between lo and hi.
  ADD_FAILURE() << "no secret found";
  return -1;
}

// Pads the attempt to two characters, so that " 1." and "10." take the same room.
std::string promptFor(int attempt) {
  return std::string("   Gib deinen ") + (attempt < 10 ? " " : "") + std::to_string(attempt) +
         ". Versuch ein:";
}

}  // namespace

TEST(PlayerGuess, FoundAtTheFirstAttempt) {
  for (int limit : {100, 1000}) {
    const int secret = secretOf(limit);
    ASSERT_GE(secret, 1);
    ASSERT_LE(secret, limit);
    const GameRun run = play(program(limit), typed({secret}));
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.text(14, 14),
              "           ***  Hurra, " + std::to_string(secret) + " ist richtig.  ***");
    EXPECT_EQ(run.text(16, 14), " Ich gratuliere! Du hast es in 1 Versuch geschafft.");
    EXPECT_EQ(run.text(20, 14), " Leertaste = nochmal,      < Esc > - Taste = E N D E");
    EXPECT_EQ(run.whiteNumbers(16), std::vector<int>{1});
    // Two start tones, one for the accepted number and three for the find.
    EXPECT_EQ(run.tones(), (std::vector<std::string>{"880/50", "440/100", "1000/100", "440/500",
                                                     "880/500", "440/1000"}));
  }
}

// A number over the limit uses up no attempt: the prompt stays at 1, and a correct number after it
// still counts as found in one.
TEST(PlayerGuess, AGuessAboveTheLimitIsAskedAgainUnderTheSameAttempt) {
  const int secret = secretOf(100);
  const GameRun asked = play("playerguess100", "150{Enter}");
  EXPECT_EQ(asked.exitCode, 3);
  EXPECT_EQ(asked.text(10, 14), promptFor(1));
  EXPECT_EQ(asked.tones(), (std::vector<std::string>{"880/50", "440/100"}));  // no answer tone
  // The number right after it is still the first attempt.
  const GameRun run = play("playerguess100", "150{Enter}" + typed({secret}));
  EXPECT_EQ(run.text(16, 14), " Ich gratuliere! Du hast es in 1 Versuch geschafft.");
  // 150 is a fine guess with the limit 1000.
  const GameRun big = play("playerguess1000", "150{Enter}");
  EXPECT_EQ(big.text(10, 14), promptFor(2));
}

// Input that cannot be used leaves the previous guess in place, which is 0 at the start, and still
// costs an attempt. 32768 is the first value beyond a signed 16-bit number. Five digits are kept,
// so "00042" is 42 but "000042" becomes "00004", that is 4. Backspace deletes nothing.
TEST(PlayerGuess, TypedNumbers) {
  struct Case {
    const char* keys;
    int guess;  // the number the hint row names
  } cases[] = {
      {"{Enter}", 0},             // nothing typed yet: the guess of the program start
      {"99999{Enter}", 0},        // does not fit 16 bits
      {"32768{Enter}", 0},        //
      {"00042{Enter}", 42},       //
      {"000042{Enter}", 4},       // a sixth digit is shown but not kept
      {"4x-{Left}2{Enter}", 42},  // other keys are ignored
      {"7{Backspace}{Enter}", 7},
  };
  for (const auto& c : cases) {
    const GameRun run = play("playerguess1000", c.keys);
    EXPECT_EQ(run.exitCode, 3) << c.keys;
    EXPECT_EQ(run.whiteNumbers(14), std::vector<int>{c.guess}) << c.keys;
    EXPECT_EQ(run.text(14, 14), "    " + std::to_string(c.guess) + " ist es nicht.") << c.keys;
    EXPECT_EQ(run.text(10, 14), promptFor(2)) << c.keys;
  }
  // 0 lies below every possible secret, so the hint is known here without looking the secret up.
  const GameRun zero = play("playerguess100", "{Enter}");
  EXPECT_EQ(zero.text(16, 14), "    Versuch es mit einer GRÖSSEREN Zahl!");
  EXPECT_EQ(zero.tones().back(), "800/100");
}

TEST(PlayerGuess, EnterAloneRepeatsTheLastGuessAlsoInTheNextGame) {
  const int secret = secretOf(100);
  // A number that is certainly wrong, whatever the secret is.
  const int other = secret == 1 ? 2 : 1;
  const GameRun run = play("playerguess100", typed({other}) + "{Enter}");
  EXPECT_EQ(run.whiteNumbers(14), (std::vector<int>{other, other}));
  EXPECT_EQ(run.text(10, 14), promptFor(3));
  // After a found number and the space bar the guess is still the found one.
  const GameRun next = play("playerguess100", typed({secret}) + " {Enter}");
  // One number comes from the first game and one from the second, where Enter alone was pressed.
  // This holds whether or not the new secret is the same.
  EXPECT_EQ(next.whiteNumbers(14).size(), 2u);
  EXPECT_EQ(next.whiteNumbers(14).back(), secret);
}

TEST(PlayerGuess, HintsAndTheirTones) {
  const int secret = secretOf(1000);
  if (secret > 1) {
    const GameRun run = play("playerguess1000", typed({secret - 1}));
    EXPECT_EQ(run.text(16, 14), "    Versuch es mit einer GRÖSSEREN Zahl!");
    EXPECT_EQ(run.tones().back(), "800/100");
  }
  // With secret 1000 the next number would be over the limit and be asked again instead of getting
  // a hint.
  if (secret < 1000) {
    const GameRun run = play("playerguess1000", typed({secret + 1}));
    EXPECT_EQ(run.text(14, 14), "    " + std::to_string(secret + 1) + " ist es nicht.");
    EXPECT_EQ(run.text(16, 14), "    Versuch es mit einer KLEINEREN Zahl!");
    EXPECT_EQ(run.tones().back(), "500/50");
  }
  // The first guess avoids the secret, and 0 can never be it, so the third attempt is the one that
  // finds it.
  const GameRun three = play("playerguess1000", typed({secret == 1000 ? 999 : 1000, 0, secret}));
  EXPECT_EQ(three.text(16, 14), " Ich gratuliere! Du hast es in 3 Versuchen geschafft.");
}

TEST(PlayerGuess, StartScreenRowsColumnsAndColours) {
  for (int limit : {100, 1000}) {
    const GameRun run = play(program(limit), "");
    EXPECT_EQ(run.text(7, 14), limit == 100 ? "   R A T E   E I N E   Z A H L   B I S  1 0 0   ! !"
                                            : "   R A T E   E I N E   Z A H L   B I S  1 0 0 0  !");
    EXPECT_EQ(run.text(10, 14), promptFor(1));
    EXPECT_EQ(run.text(20, 14), "              <Esc> - Taste  =  E N D E");
    std::vector<std::string> written;
    for (const auto& s : run.screenLines())
      written.push_back(s.fields[1] + "," + s.fields[2] + "," + s.fields[3] + "," + s.fields[4]);
    // The opening words of the prompt take 14 characters from column 14, so the white attempt
    // number stands in column 28; it is two wide, and the rest goes on in column 30.
    EXPECT_EQ(written, (std::vector<std::string>{
                           "14,7,0,7", "14,9,14,6", "14,10,14,6", "14,11,14,6", "14,10,14,6",
                           "14,20,0,7", "14,10,14,6", "14,10,14,6", "28,10,15,6", "30,10,14,6"}));
    // The secret is thought of during a wait of four seconds.
    bool waited = false;
    // The wait may stand anywhere in the trace, so one match is enough.
    for (const auto& t : run.trace)
      waited = waited || t.fields == std::vector<std::string>{"delay", "4000"};
    EXPECT_TRUE(waited);
  }
}

TEST(PlayerGuess, EscEndsWhileTypingAndAtTheEnd) {
  const int secret = secretOf(100);
  // Esc is tried before typing, in the middle of a number and on the end screen after a key that
  // is ignored. The elements are spelled out as std::string because a braced list in a range-for
  // needs one common type.
  for (const std::string& keys :
       {std::string("{Esc}"), std::string("12{Esc}"), typed({secret}) + "x{Esc}"}) {
    const GameRun run = play("playerguess100", keys);
    EXPECT_EQ(run.exitCode, 0) << keys;
    ASSERT_FALSE(run.trace.empty());
    EXPECT_EQ(run.trace.back().fields, (std::vector<std::string>{"key", "Esc"})) << keys;
  }
  // The space bar starts a new game with the waiting text.
  const GameRun again = play("playerguess100", typed({secret}) + " ");
  EXPECT_EQ(again.text(10, 14), promptFor(1));
  // Six tones from the game won at the first attempt and two from the new start.
  EXPECT_EQ(again.tones().size(), 8u);
}
