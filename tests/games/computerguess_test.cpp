/*
 * Plays the game in which the computer guesses a number, one process per key script, and checks
 * screen, tones and trace of each run. A run that uses up its keys while the game still waits ends
 * with exit code 3, and one ended by Esc with 0. No state passes between runs: a longer game is
 * replayed from the start with one more answer, which works because the same clock and keys lead
 * to the same guesses. playTruthfully uses this to walk through the whole tree of answers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/games/game_run.h"

using games_test::GameRun;
using games_test::play;

namespace {

std::string program(int limit) { return "computerguess" + std::to_string(limit); }

// The number the game asks about at the end of the run.
int askedGuess(const GameRun& run) {
  const std::string prefix = "  Ist es etwa die super geheime Zahl ";
  const std::string row = run.text(10, 14);
  if (row.rfind(prefix, 0) != 0) return -1;
  return std::stoi(row.substr(prefix.size()));
}

// The numbers asked about, in order, from the trace.
std::vector<int> guessesAsked(const GameRun& run) { return run.whiteNumbers(10); }

// Plays truthfully for every secret at once: one run per answer prefix tells the next
// guess, the secrets still possible split into found, smaller (V) and larger (H).
void playTruthfully(int limit, const std::set<int>& secrets, const std::string& clock,
                    std::map<int, int>& guessesNeeded) {
  // A point in the game: the answers given so far and the secrets for which all of them are true.
  struct Node {
    std::string answers;
    std::set<int> secrets;
  };
  std::vector<Node> open = {{"", secrets}};
  // Pure halving would need 7 guesses for 100 numbers and 10 for 1000 (2^7 = 128, 2^10 = 1024), so
  // both bounds leave three to spare.
  const int maxGuesses = limit == 100 ? 10 : 13;
  while (!open.empty()) {
    // The node is moved out before pop_back destroys its place. Taking from the back makes the
    // walk depth first, which keeps the list of open nodes short.
    Node node = std::move(open.back());
    open.pop_back();
    const GameRun run = play(program(limit), node.answers, clock);
    // An ASSERT leaves only this function, which must return void for it; that is why the counts
    // go out through guessesNeeded. Secrets not yet reached are then missing from the map, and the
    // callers' size checks fail too.
    ASSERT_EQ(run.exitCode, 3) << node.answers;  // still asking
    const int guess = askedGuess(run);
    ASSERT_GE(guess, 1) << node.answers;
    ASSERT_LE(guess, limit) << node.answers;
    // The guess on screen follows the answers already given, so after "vh" it is the third.
    const int count = static_cast<int>(node.answers.size()) + 1;
    Node smaller{node.answers + "v", {}}, larger{node.answers + "h", {}};
    for (int s : node.secrets) {
      if (s == guess) {
        // The J that ends the game, for the edges and a sample of the rest.
        if (s <= 2 || s >= limit - 1 || s % 10 == 0) {
          // Each extra run costs a process, hence the sample: for limit 100 it covers 1, 2, 99 and
          // the ten round tens, 13 runs in all.
          const GameRun done = play(program(limit), node.answers + "j", clock);
          EXPECT_EQ(done.text(10, 14),
                    "  So, so, das ist also die super geheime Zahl " + std::to_string(s) + " !!");
        }
        guessesNeeded[s] = count;
      } else {
        (s < guess ? smaller : larger).secrets.insert(s);
      }
    }
    for (Node* next : {&smaller, &larger}) {
      if (next->secrets.empty()) continue;
      // A secret still in a set needs at least one more guess, so count must be below the bound
      // here: after guess 10 of 10 both sets have to be empty.
      ASSERT_LT(count, maxGuesses)
          << "not found within " << maxGuesses << " guesses: " << *next->secrets.begin();
      open.push_back(std::move(*next));
    }
  }
}

}  // namespace

TEST(ComputerGuess, FindsEverySecretTo100WithinTenGuesses) {
  std::set<int> all;
  for (int s = 1; s <= 100; ++s) all.insert(s);
  std::map<int, int> needed;
  playTruthfully(100, all, games_test::kClock, needed);
  // The map is keyed by secret, so 100 entries mean that each one was found; the number of guesses
  // was already checked on the way.
  EXPECT_EQ(needed.size(), 100u);
}

TEST(ComputerGuess, FindsASpreadOfSecretsTo1000WithinThirteenGuesses) {
  std::set<int> spread = {1, 2, 3, 500, 998, 999, 1000};
  // Adds 37, 74 and so on up to 999. Since 999 is 27 x 37 and already in the set, 33 different
  // secrets are played, not 34.
  for (int s = 37; s < 1000; s += 37) spread.insert(s);
  std::map<int, int> needed;
  playTruthfully(1000, spread, "2024-03-04T17:42:09.37", needed);
  EXPECT_EQ(needed.size(), spread.size());
}

TEST(ComputerGuess, Secret100ClimbsTo99AsksItTwiceThenReaches100) {
  // Twelve answers of H are more than the climb needs, so the run also shows what happens once 100
  // has been reached.
  const GameRun run = play("computerguess100", std::string(12, 'h'));
  std::vector<int> asked = guessesAsked(run);
  ASSERT_GE(asked.size(), 3u);
  const auto at99 = std::find(asked.begin(), asked.end(), 99);
  ASSERT_NE(at99, asked.end());
  // is_sorted alone would let equal neighbours pass; adjacent_find returns the end of its range,
  // at99, only if there are none.
  EXPECT_TRUE(std::is_sorted(asked.begin(), at99) &&
              std::adjacent_find(asked.begin(), at99) == at99)
      << "the guesses climb strictly up to 99";
  // Guards at99[1] and at99[2] below against reading past the end.
  ASSERT_GE(asked.end() - at99, 3);
  EXPECT_EQ(at99[1], 99);
  EXPECT_EQ(at99[2], 100);
  EXPECT_TRUE(std::all_of(at99 + 2, asked.end(), [](int g) { return g == 100; }));
}

TEST(ComputerGuess, OtherKeysAskTheSameNumberAgain) {
  const GameRun first = play("computerguess1000", "");
  const int guess = askedGuess(first);
  // {Up} comes as 0 and scan code 72, which must not count as an H.
  for (const char* keys : {"x", "{Enter}", "{Up}", "{F1}", "5", "{Space}"}) {
    const GameRun run = play("computerguess1000", keys);
    EXPECT_EQ(run.exitCode, 3) << keys;
    // The number appears twice: once when the game starts and once after the key that was no
    // answer. The scan code 72 is also the ASCII code of 'H', so a program that reads it as a
    // character would climb instead.
    EXPECT_EQ(guessesAsked(run), (std::vector<int>{guess, guess})) << keys;
    // The key costs a tone and a second, and nothing else.
    EXPECT_EQ(run.tones(), (std::vector<std::string>{"880/50", "440/100", "1000/100"})) << keys;
    EXPECT_EQ(run.text(16, 14), "  (J für Ja, V für weiter vorn, H für weiter hinten)") << keys;
  }
  // Upper and lower case are the same answer.
  for (const auto& [a, b] : {std::pair{"v", "V"}, std::pair{"h", "H"}, std::pair{"j", "J"}})
    EXPECT_EQ(play("computerguess1000", a).rows, play("computerguess1000", b).rows) << a;
}

TEST(ComputerGuess, ContradictoryAnswersKeepTheGuessWithinTheLimit) {
  // A fixed seed repeats the same scripts on each test run. Taking the lowest bit directly avoids
  // the library distributions, whose results may differ between implementations.
  std::mt19937 gen(7);
  for (int limit : {100, 1000}) {
    std::vector<std::string> scripts = {std::string(40, 'v'), std::string(40, 'h'), "vh", "hv"};
    // Indexes 2 and 3 are the "vh" and "hv" entries above; they grow to 12 and 22 answers.
    for (int i = 0; i < 5; ++i) scripts[2] += "vh", scripts[3] += "hhvv";
    for (int i = 0; i < 4; ++i) {
      std::string s;
      for (int k = 0; k < 60; ++k) s += (gen() & 1) ? 'v' : 'h';
      scripts.push_back(s);
    }
    for (const auto& keys : scripts) {
      const GameRun run = play(program(limit), keys);
      EXPECT_EQ(run.exitCode, 3) << keys;
      const auto asked = guessesAsked(run);
      // No script contains a J, so each answer leads to one more question after the first.
      EXPECT_EQ(asked.size(), keys.size() + 1) << keys;
      for (int g : asked) {
        EXPECT_GE(g, 1) << keys;
        EXPECT_LE(g, limit) << keys;
      }
    }
  }
}

TEST(ComputerGuess, EscEndsAtOnceWithoutClosingText) {
  for (const char* keys : {"{Esc}", "hv{Esc}", "j{Esc}"}) {
    const GameRun run = play("computerguess100", keys);
    EXPECT_EQ(run.exitCode, 0) << keys << run.err;
    ASSERT_FALSE(run.trace.empty());
    // Nothing happens after the Esc key was read.
    EXPECT_EQ(run.trace.back().fields, (std::vector<std::string>{"key", "Esc"})) << keys;
  }
}

TEST(ComputerGuess, StartScreenRowsColumnsAndColours) {
  for (int limit : {100, 1000}) {
    const GameRun run = play(program(limit), "");
    const std::string title =
        limit == 1000 ? "I C H   E R R A T E   J E D E   G E H E I M Z A H L   B I S   1 0 0 0,"
                      : "I C H   E R R A T E   J E D E   G E H E I M Z A H L   B I S   1 0 0,";
    EXPECT_EQ(run.text(5, limit == 1000 ? 5 : 8), title);
    // The position counts from 0 and screen columns from 1, so column 5 is found at 4 and column 8
    // at 7.
    EXPECT_EQ(run.text(5, 1).find_first_not_of(' '), limit == 1000 ? 4u : 7u);
    EXPECT_EQ(run.text(7),
              std::string(13, ' ') + "D I E   D U   D I R   G E M E R K T   H A S T   ! ! !");
    EXPECT_EQ(run.text(14), std::string(13, ' ') + "  Gib J, V oder H ein:");
    EXPECT_EQ(run.text(20), std::string(13, ' ') + "              <Esc> - Taste  =  E N D E");
    // Trace: column, row, foreground, background of every text.
    std::vector<std::string> written;
    for (const auto& s : run.screenLines())
      written.push_back(s.fields[1] + "," + s.fields[2] + "," + s.fields[3] + "," + s.fields[4]);
    // The question is 37 characters long and starts in column 14, which puts the white number in
    // column 51. The empty entry stands for a text that must be written but whose position and
    // colours are left open.
    const std::vector<std::string> expected = {limit == 1000 ? "5,5,0,7" : "8,5,0,7",
                                               "14,7,0,7",
                                               "14,9,14,6",
                                               "14,10,14,6",
                                               "14,11,14,6",
                                               "14,20,0,7",
                                               "14,10,14,6",
                                               "14,10,14,6",
                                               "51,10,15,6",
                                               "",
                                               "14,13,14,6",
                                               "14,14,14,6",
                                               "14,15,14,6",
                                               "14,16,14,6",
                                               "14,17,14,6",
                                               "14,14,14,6"};
    // The sizes must agree before the loop indexes both lists.
    ASSERT_EQ(written.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
      if (!expected[i].empty()) {
        EXPECT_EQ(written[i], expected[i]) << i;
      }
    EXPECT_EQ(run.tones(), (std::vector<std::string>{"880/50", "440/100"}));
  }
}

TEST(ComputerGuess, AnswerTonesAndTheFoundScreen) {
  const GameRun run = play("computerguess100", "vhj");
  // The first two tones belong to the start. Each key then sounds 1000/100, followed by 800/100
  // for V, 500/50 for H and the last three for J.
  EXPECT_EQ(run.tones(),
            (std::vector<std::string>{"880/50", "440/100", "1000/100", "800/100", "1000/100",
                                      "500/50", "1000/100", "500/50", "800/150", "500/100"}));
  const int guess = guessesAsked(run).back();
  EXPECT_EQ(run.text(10, 14),
            "  So, so, das ist also die super geheime Zahl " + std::to_string(guess) + " !!");
  EXPECT_EQ(run.text(15, 14), "  ! ! !  Das habe ich mir doch gleich gedacht  ! ! !");
  EXPECT_EQ(run.text(20, 14), "  Leertaste = nochmal,     < Esc > - Taste = E N D E");
  for (int row : {9, 11, 13, 14, 16, 17, 19, 21}) EXPECT_EQ(run.text(row, 14), "") << row;
  // Other keys wait; the space bar starts a new game.
  const GameRun again = play("computerguess100", "vhjx ");
  EXPECT_EQ(again.text(10, 14).rfind("  Ist es etwa die super geheime Zahl ", 0), 0u);
  // On the end screen the x makes no sound, unlike a wrong key during the questions; only the two
  // start tones are added.
  EXPECT_EQ(again.tones().size(), run.tones().size() + 2);
}
