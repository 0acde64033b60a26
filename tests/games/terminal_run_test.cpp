// Each game played once in a real terminal (tmux), read from the screen as a player would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_process.h"
#include "tests/support/tmux.h"

using testing_support::TmuxTerminal;

namespace {

class GameInTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxTerminal::available()) GTEST_SKIP() << "tmux is not installed";
    dir_ = testing_support::tempDir();
  }

  void start(const std::string& program) {
    ASSERT_TRUE(term_.startProgram(testing_support::builtProgram("games/" + program),
                                   {{"TERM", "tmux-256color"},
                                    {"LANG", "C.UTF-8"},
                                    {"PC_AUDIO", "off"},
                                    {"PC_CLOCK", "2024-03-04T10:00:00"},
                                    {"PC_TRACE", trace()}},
                                   dir_));
  }

  std::string trace() const { return dir_ + "/trace.txt"; }

  // Row r (counted from 1) of the terminal.
  std::string row(int r) {
    const auto lines = term_.lines();
    return r <= static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(r - 1)] : "";
  }

  bool waitForRow(int r, const std::string& part) {
    return TmuxTerminal::waitUntil([&] { return row(r).find(part) != std::string::npos; });
  }

  // The number after prefix on row r, or -1.
  int numberAfter(int r, const std::string& prefix) {
    const std::string text = row(r);
    const auto at = text.find(prefix);
    if (at == std::string::npos) return -1;
    return std::atoi(text.c_str() + at + prefix.size());
  }

  void endWithEsc() {
    term_.sendKeys({"Escape"});
    EXPECT_EQ(term_.waitForExit(), 0);
    // The terminal's settings are back and the game's screen is gone.
    EXPECT_EQ(testing_support::readFile(dir_ + "/stty.after"),
              testing_support::readFile(dir_ + "/stty.before"));
    EXPECT_EQ(term_.screen().find("E N D E"), std::string::npos);
  }

  TmuxTerminal term_;
  std::string dir_;
};

}  // namespace

class ComputerGuessInTerminal : public GameInTerminal, public ::testing::WithParamInterface<int> {
 protected:
  // The guess the program asks about once it has read `keys` keys: the number it wrote on
  // row 10 after the last of them, followed by the prompt on row 14; -1 before that. The
  // trace goes in the program's order, while the terminal may still show the last question
  // for a moment after the key has been read.
  int askedAfter(int keys) {
    int seen = 0, guess = -1;
    bool prompted = false;
    for (const auto& t : testing_support::readTrace(trace())) {
      if (t[0] == "key") {
        if (++seen > keys) break;
        guess = -1;
        prompted = false;
      } else if (seen == keys && t[0] == "screen" && t.size() == 6) {
        if (t[2] == "10" && t[3] == "15") guess = std::atoi(t[5].c_str());
        if (t[2] == "14" && t[5] == "  Gib J, V oder H ein: ") prompted = guess > 0;
      }
    }
    return prompted ? guess : -1;
  }

  // Answers truthfully until the computer names secret; returns the number of guesses.
  int answerFor(int secret, int limit) {
    const std::string ask = "Ist es etwa die super geheime Zahl ";
    for (int count = 1; count <= 13; ++count) {
      int guess = -1;
      EXPECT_TRUE(TmuxTerminal::waitUntil([&] { return (guess = askedAfter(count - 1)) > 0; }))
          << "guess " << count;
      // Answered as a player does: once the question is on the screen (one capture for both
      // rows).
      EXPECT_TRUE(TmuxTerminal::waitUntil([&] {
        const auto lines = term_.lines();
        return lines.size() >= 14 &&
               lines[9].find(ask + std::to_string(guess) + " ?!") != std::string::npos &&
               lines[13].find("Gib J, V oder H ein:") != std::string::npos;
      })) << "guess "
          << count << ": " << guess;
      EXPECT_LE(guess, limit);
      if (guess == secret) {
        term_.sendKeys({"j"}, true);
        EXPECT_TRUE(waitForRow(
            10, "So, so, das ist also die super geheime Zahl " + std::to_string(secret) + " !!"));
        return count;
      }
      term_.sendKeys({guess > secret ? "v" : "h"}, true);
    }
    ADD_FAILURE() << "not found";
    return -1;
  }
};

TEST_P(ComputerGuessInTerminal, FindsTheSecretAndEndsOnEsc) {
  const int limit = GetParam();
  start("computerguess" + std::to_string(limit));
  ASSERT_TRUE(waitForRow(7, "D I E   D U   D I R   G E M E R K T   H A S T   ! ! !"));
  EXPECT_NE(row(16).find("(J für Ja, V für weiter vorn, H für weiter hinten)"), std::string::npos);
  EXPECT_EQ(row(20),
            std::string(27, ' ') + "<Esc> - Taste  =  E N D E");  // capture drops trailing blanks
  // Brown box, yellow text, white number on a light grey page, in the 256 colours.
  const std::string colours = term_.screen(true);
  for (const char* sgr : {"48;5;248", "48;5;130", "38;5;227", "38;5;231"})
    EXPECT_NE(colours.find(sgr), std::string::npos) << sgr;
  const int secret = limit == 100 ? 42 : 777;
  const int guesses = answerFor(secret, limit);
  EXPECT_GE(guesses, 1);
  EXPECT_NE(row(15).find("! ! !  Das habe ich mir doch gleich gedacht  ! ! !"), std::string::npos);
  EXPECT_NE(row(20).find("Leertaste = nochmal,     < Esc > - Taste = E N D E"), std::string::npos);
  endWithEsc();
}

INSTANTIATE_TEST_SUITE_P(Limits, ComputerGuessInTerminal, ::testing::Values(100, 1000));

class PlayerGuessInTerminal : public GameInTerminal, public ::testing::WithParamInterface<int> {};

TEST_P(PlayerGuessInTerminal, GuessesByTheHintsAndEndsOnEsc) {
  const int limit = GetParam();
  start("playerguess" + std::to_string(limit));
  ASSERT_TRUE(waitForRow(7, limit == 100 ? "R A T E   E I N E   Z A H L   B I S  1 0 0   ! !"
                                         : "R A T E   E I N E   Z A H L   B I S  1 0 0 0  !"));
  int lo = 1, hi = limit, attempt = 1;
  for (; attempt <= 12; ++attempt) {
    const std::string prompt =
        std::string(attempt < 10 ? " " : "") + std::to_string(attempt) + ". Versuch ein:";
    ASSERT_TRUE(waitForRow(10, "Gib deinen " + prompt)) << row(10);
    const int guess = (lo + hi) / 2;
    term_.sendKeys({std::to_string(guess)}, true);
    ASSERT_TRUE(waitForRow(10, prompt + " " + std::to_string(guess)));  // the digits are echoed
    term_.sendKeys({"Enter"});
    ASSERT_TRUE(TmuxTerminal::waitUntil([&] {
      return row(14).find(std::to_string(guess) + " ist") != std::string::npos &&
             (row(16).find("Zahl!") != std::string::npos ||
              row(16).find("geschafft") != std::string::npos);
    }));
    if (row(16).find("GRÖSSEREN") != std::string::npos) {
      lo = guess + 1;
    } else if (row(16).find("KLEINEREN") != std::string::npos) {
      hi = guess - 1;
    } else {
      break;
    }
  }
  EXPECT_NE(row(14).find("***  Hurra, "), std::string::npos);
  EXPECT_NE(row(16).find(" Ich gratuliere! Du hast es in " + std::to_string(attempt) +
                         " Versuchen geschafft."),
            std::string::npos)
      << row(16);
  endWithEsc();
}

INSTANTIATE_TEST_SUITE_P(Limits, PlayerGuessInTerminal, ::testing::Values(100, 1000));
