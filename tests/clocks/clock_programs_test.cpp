// The three clock programs run headless with key scripts and the simulated clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "clocks/clockread.h"
#include "tests/clocks/clock_run.h"

using clocks_test::ClockRun;
using clocks_test::numberOf;
using clocks_test::runClock;

namespace {

// A count of zero or less gives an empty string, so callers can pass a computed number of presses
// without first checking that any are needed.
std::string repeat(const std::string& keys, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += keys;
  return out;
}

// Picks the delay records out of the trace and keeps their second field as text, in the order the
// program made them. Tests compare the whole list, so an extra pause anywhere in the run fails
// them too.
std::vector<std::string> delays(const ClockRun& run) {
  std::vector<std::string> out;
  for (const auto& t : run.trace)
    if (t[0] == "delay") out.push_back(t[1]);
  return out;
}

// Drops the tones recorded as exactly "999", the once-a-second click of a running clock. What is
// left are the tones played for a verdict, whose number does not depend on how many seconds pass.
std::vector<std::string> tonesBut999(const ClockRun& run) {
  std::vector<std::string> out;
  for (const auto& t : run.tones())
    if (t != "999") out.push_back(t);
  return out;
}

// The hour and minute named in a sentence "... auf sieben Uhr und zwölf Minuten.".
struct HourMinute {
  // The value -1 stands for a sentence that could not be read. Tests check hour >= 1 before
  // calculating with a target, because a negative value would give meaningless key counts.
  int hour = -1, minute = -1;
  bool operator==(const HourMinute&) const = default;
};

// Cuts the sentence at fixed phrases and hands the words between them to numberOf. With the lead
// "Stelle die Zeiger auf ", the sentence "Stelle die Zeiger auf vier Uhr und eine Minute." leaves
// "vier" for the hour and "eine Minute." as the rest.
HourMinute namedIn(const std::string& sentence, const std::string& lead) {
  const std::string uhr = " Uhr und ", minuten = " Minuten.";
  std::size_t h = sentence.find(uhr);
  // rfind with position 0 can match only at the very start, so this is a prefix test. Both checks
  // must come before the substr below, whose length is counted from the end of the lead.
  if (sentence.rfind(lead, 0) != 0 || h == std::string::npos) return {};
  const int hour = numberOf(sentence.substr(lead.size(), h - lead.size()));
  const std::string rest = sentence.substr(h + uhr.size());
  // The singular has a different ending and a different word for one, so it is matched whole
  // before the plural form is tried.
  if (rest == "eine Minute.") return {hour, 1};
  // The size must be larger than the ending, not equal to it, so that at least one character is
  // left as the number word.
  if (rest.size() <= minuten.size() || !rest.ends_with(minuten)) return {};
  return {hour, numberOf(rest.substr(0, rest.size() - minuten.size()))};
}

// Each sentence once, in the order shown.
std::vector<std::string> changes(const std::vector<std::string>& drawn) {
  // Only neighbouring repeats are merged. A value that comes back later is listed again, which is
  // how a clock set back to an earlier time shows up as "07 : 30", "07 : 32", "07 : 30".
  std::vector<std::string> out;
  for (const auto& s : drawn)
    if (out.empty() || out.back() != s) out.push_back(s);
  return out;
}

// The hours and minutes of the readouts ("12 : 05"), each once, in the order shown.
std::vector<std::string> readoutMinutes(const ClockRun& run) {
  std::vector<std::string> minutes;
  // The first seven characters of "12 : 05 : 00" are "12 : 05". Without the seconds, all redraws
  // within one minute become equal and changes() merges them.
  for (const auto& r : run.readouts()) minutes.push_back(r.substr(0, 7));
  return changes(minutes);
}

// Lets the simulated clock run for the given minutes, the program drawing every one of them.
std::string minutesPass(int minutes) { return repeat("{skip 59000}{wait 1000}", minutes); }

// ---- clockhands -------------------------------------------------------------------------

const std::string kTenPastTwelve = "2024-03-04T12:10:00";
const std::string kSpaceBar = " ";               // ends the introduction
// Each F5 takes five minutes off, so 12:10 becomes 11:55. This holds only for runs started at
// kTenPastTwelve.
const std::string kIntroKeys = " {F5}{F5}{F5}";  // the clock then shows 11:55

// The first target of a run started at clock (the keys after the space bar do not change it).
HourMinute targetAt(const std::string& clock) {
  // Escape directly after the space bar leaves just the first screen, so the front sentence names
  // the first target. Other tests start a second run at the same clock time and rely on getting
  // the same target there.
  ClockRun run = runClock("clockhands", " {Esc}", clock);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The ASSERT macros need a function returning void, so this one can only use EXPECT, which
  // carries on after a failure. The emptiness test is therefore repeated below, before front() is
  // called.
  EXPECT_FALSE(run.sentences().empty());
  return run.sentences().empty() ? HourMinute{}
                                 : namedIn(run.sentences().front(), "Stelle die Zeiger auf ");
}

HourMinute firstTarget() { return targetAt(kTenPastTwelve); }

}  // namespace

TEST(Clockhands, IntroductionWaitsForTheSpaceBar) {
  // The letter, F1, Enter and the first Escape all come before the space bar and must leave the
  // introduction standing. The second Escape ends the clock itself.
  ClockRun run = runClock("clockhands", "a{F1}{Enter}{Esc} {Esc}", kTenPastTwelve);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.screenText(15, 5), "       U H R Z E I G E R   e i n s t e l l e n      ");
  EXPECT_EQ(run.screenText(15, 18), " ßen Schritten verstellen, mit F7 und F8 in kleinen.");
  EXPECT_EQ(run.screenText(15, 23), "              Weiter mit der Leertaste              ");
  // Nothing is drawn on the graphics screen before the space bar.
  bool spaceRead = false;
  // The trace is in time order, so it is enough to look at the first text record: if the space bar
  // was read before that one, it was read before all later ones.
  for (const auto& t : run.trace) {
    if (t[0] == "key" && t[1] == "Space") spaceRead = true;
    if (t[0] == "text") {
      EXPECT_TRUE(spaceRead);
      break;
    }
  }
  EXPECT_TRUE(spaceRead);
}

TEST(Clockhands, TargetIsNamedInWordsWithinItsRanges) {
  HourMinute target = firstTarget();
  EXPECT_GE(target.hour, 1);
  EXPECT_LE(target.hour, 11);
  EXPECT_GE(target.minute, 1);
  EXPECT_LE(target.minute, 59);
}

// The hands stand at 11:55, which is 715 minutes. Targets run up to 11:59, or 719 minutes, so all
// three verdicts are possible and the expected one is worked out from the target.
TEST(Clockhands, JudgesTheFiveToTwelveOfThreeTimesF5AgainstTheTarget) {
  const HourMinute target = firstTarget();
  ASSERT_GE(target.hour, 1);
  ClockRun run = runClock("clockhands", kIntroKeys + "{Enter}{Esc}", kTenPastTwelve);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const int shown = 11 * 60 + 55, wanted = target.hour * 60 + target.minute;
  const char* verdict = wanted < shown    ? "Das ist zu spät."
                        : wanted == shown ? "Das ist richtig."
                                          : "Das ist zu früh.";
  EXPECT_EQ(run.verdicts(), std::vector<std::string>{verdict});
}

// Each case starts a fresh run with the same target and differs only in the minute keys: exactly
// on the target, one minute short, or one minute past it.
TEST(Clockhands, HandsSetToTheTargetAreRightOneMinuteOffIsEarlyOrLate) {
  const HourMinute target = firstTarget();
  ASSERT_GE(target.hour, 1);
  // From 11:55 (hour offset 0, minute offset -15 at 12:10): the hour keys set the hour from 0
  // to the target's, the minute keys bring 12:10 - 15 to the target's minute, each pair of
  // keys used both ways.
  const int steps = target.minute + 5;  // minutes forward to the target
  // One F2 too many is taken back by F1, so the net change is target.hour and both hour keys are
  // used.
  const std::string hours = repeat("{F2}", target.hour + 1) + "{F1}";
  // In a tone such as "500/50" the number after the slash matches the delay at the same place in
  // the delays list. The last delay is the pause after the verdict: 3000 after a right answer,
  // 1000 after a wrong one.
  struct Case {
    std::string minuteKeys, verdict;
    std::vector<std::string> tones, delays;
  } cases[] = {
      {repeat("{F6}", steps / 5 + 1) + "{F5}" + repeat("{F8}", steps % 5),
       "Das ist richtig.",
       {"500/50", "800/150", "500/100"},
       {"50", "150", "100", "3000"}},
      {repeat("{F8}", steps - 1),
       "Das ist zu früh.",
       {"200/100", "400/100", "800/300"},
       {"100", "100", "300", "1000"}},
      {repeat("{F8}", steps + 2) + "{F7}",
       "Das ist zu spät.",
       {"800/100", "400/100", "200/300"},
       {"100", "100", "300", "1000"}},
  };
  for (const auto& c : cases) {
    ClockRun run =
        runClock("clockhands", kIntroKeys + hours + c.minuteKeys + "{Enter}{Esc}", kTenPastTwelve);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.verdicts(), std::vector<std::string>{c.verdict});
    EXPECT_EQ(tonesBut999(run), c.tones) << c.verdict;
    EXPECT_EQ(delays(run), c.delays) << c.verdict;
    // A right answer brings a new target; a wrong one keeps it.
    auto sentences = run.sentences();
    ASSERT_FALSE(sentences.empty());
    HourMinute last = namedIn(sentences.back(), "Stelle die Zeiger auf ");
    // The two sides must agree: the last sentence names the old target exactly when the answer was
    // wrong.
    EXPECT_EQ(last == target, c.verdict != "Das ist richtig.") << c.verdict;
  }
}

// The first run solves one target only to learn the next. The second run repeats the same keys, so
// it meets the same two targets, and then moves the hands on from the first.
TEST(Clockhands, ARightAnswerKeepsTheHandsWhereTheyWere) {
  const HourMinute first = firstTarget();
  ASSERT_GE(first.hour, 1);
  const std::string solveFirst =
      kIntroKeys + repeat("{F2}", first.hour) + repeat("{F8}", first.minute + 5) + "{Enter}";
  ClockRun solved = runClock("clockhands", solveFirst + "{Esc}", kTenPastTwelve);
  ASSERT_FALSE(solved.sentences().empty());
  const HourMinute second = namedIn(solved.sentences().back(), "Stelle die Zeiger auf ");
  ASSERT_GE(second.hour, 1);
  // From the first target to the second, without going back to the real time.
  const int hours = second.hour - first.hour, minutes = second.minute - first.minute;
  // Hours and minutes are moved separately, each in its own direction. From 4:01 to 2:30, for
  // example, takes two F1 and twenty-nine F8.
  const std::string move = repeat(hours < 0 ? "{F1}" : "{F2}", std::abs(hours)) +
                           repeat(minutes < 0 ? "{F7}" : "{F8}", std::abs(minutes));
  ClockRun run = runClock("clockhands", solveFirst + move + "{Enter}{Esc}", kTenPastTwelve);
  EXPECT_EQ(run.verdicts(), (std::vector<std::string>{"Das ist richtig.", "Das ist richtig."}));
}

TEST(Clockhands, TheClockShowsTheRealTimeShiftedByTheSumOfTheSteps) {
  // Key sequences that once threw the clock an hour back, judged when the real minutes have
  // passed: the presses bring the clock to the target, forward only, and it must be right.
  struct Case {
    const char* clock;
    int f6, minutesLater;
  } cases[] = {
      {"2024-03-04T10:52:30", 13, 3},  // 11:57, then 12:00 at 10:55 (once 11:00)
      {"2024-03-04T10:10:00", 21, 0},  // 11:55
      {"2024-03-04T10:10:00", 22, 0},  // 12:00 (once 11:00)
  };
  for (const auto& c : cases) {
    const HourMinute target = targetAt(c.clock);
    ASSERT_GE(target.hour, 1);
    // In "2024-03-04T10:52:30" the hour starts at index 11 and the minute at index 14.
    const int startHour = std::stoi(std::string(c.clock).substr(11, 2));
    const int startMinute = std::stoi(std::string(c.clock).substr(14, 2));
    // The time on the dial when Enter is pressed, in minutes on a twelve-hour circle of 720. In
    // the first case 10:52 plus 3 minutes later plus 13 times 5 is 720, which wraps to 0, that is
    // 12 o'clock.
    const int shown = (startHour % 12 * 60 + startMinute + c.minutesLater + 5 * c.f6) % 720;
    // Adding 720 before the remainder keeps the distance from going negative when the target lies
    // before the time shown, so only forward keys are needed.
    const int forward = (target.hour * 60 + target.minute - shown + 720) % 720;
    // All hand keys are pressed before the skip, so the steps are added up at the old real time
    // and judged at the new one.
    const std::string keys = kSpaceBar + repeat("{F6}", c.f6) + repeat("{F2}", forward / 60) +
                             repeat("{F8}", forward % 60) + "{skip " +
                             std::to_string(c.minutesLater * 60000) + "}{wait 100}{Enter}{Esc}";
    ClockRun run = runClock("clockhands", keys, c.clock);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.verdicts(), std::vector<std::string>{"Das ist richtig."})
        << c.f6 << " x F6 at " << c.clock;
  }
}

TEST(Clockhands, MinuteOneIsEineMinute) {
  // The first target of a run started at 11:20:10 is 4:01; F1 seven times and F5 four times
  // set 4:00, F8 then 4:01.
  const std::string clock = "2024-03-04T11:20:10";
  // Seven hours back from 11:20 is 4:20, and four times five minutes back is 4:00. The first Enter
  // is judged wrong, which keeps the target, so a single F8 corrects the answer for the second
  // Enter.
  ClockRun run = runClock(
      "clockhands", kSpaceBar + repeat("{F1}", 7) + repeat("{F5}", 4) + "{Enter}{F8}{Enter}{Esc}",
      clock);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  ASSERT_FALSE(run.sentences().empty());
  EXPECT_EQ(run.sentences().front(), "Stelle die Zeiger auf vier Uhr und eine Minute.");
  EXPECT_EQ(run.verdicts(), (std::vector<std::string>{"Das ist zu früh.", "Das ist richtig."}));
}

TEST(Clockhands, OtherKeysOnlyRedrawAndEscapeEnds) {
  ClockRun run = runClock("clockhands", " x{F3}{Up}{F10}{Esc}", kTenPastTwelve);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(run.verdicts().empty());
  int helps = 0;
  // This help line is drawn once with each full screen, so counting it counts the redraws.
  for (const auto& s : run.texts()) helps += s == "Taste F1 und F2";
  EXPECT_EQ(helps, 5);  // the first screen and one redraw per key
}

// ---- clockset ---------------------------------------------------------------------------

TEST(Clockset, TypedElevenFiftyAtTenShowsFivePastTwelveAtAQuarterPastTen) {
  // The skip jumps 900000 ms, or 15 minutes, with no readout drawn in between, so the second
  // readout is already 12:05:00. The wait of 1200 ms then lets one more second tick.
  ClockRun run = runClock("clockset", "11{Enter}50{Enter} {skip 900000}{wait 1200}{Esc}",
                          "2024-03-04T10:00:00");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  auto readouts = run.readouts();
  ASSERT_GE(readouts.size(), 2u);
  EXPECT_EQ(readouts.front(), "11 : 50 : 00");
  EXPECT_EQ(readouts[1], "12 : 05 : 00");
  EXPECT_EQ(readouts.back(), "12 : 05 : 01");
  ASSERT_FALSE(run.sentences().empty());
  EXPECT_EQ(run.sentences().front(), "Die Uhr zeigt jetzt: elf Uhr und fünfzig Minuten.");
  EXPECT_EQ(run.sentences().back(), "Die Uhr zeigt jetzt: zwölf Uhr und fünf Minuten.");
}

TEST(Clockset, RunsOnMinuteByMinuteOnTheTwelveHourDial) {
  // Typed 11:59 at 10:00: two hours later the clock shows 1:59, through 12 o'clock.
  ClockRun run = runClock("clockset", "11{Enter}59{Enter} " + minutesPass(120) + "{Esc}",
                          "2024-03-04T10:00:00");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> minutes = readoutMinutes(run);
  // The starting minute plus one for each of the 120 minutes passed. Entry i is therefore the
  // clock i minutes after 11:59, which gives the fixed indices below.
  ASSERT_EQ(minutes.size(), 121u);
  EXPECT_EQ(minutes[0], "11 : 59");
  EXPECT_EQ(minutes[1], "12 : 00");
  EXPECT_EQ(minutes[60], "12 : 59");
  EXPECT_EQ(minutes[61], "01 : 00");
  EXPECT_EQ(minutes[120], "01 : 59");
  // A running clock: each minute one more, and after 12 o'clock comes 1 o'clock.
  for (std::size_t i = 1; i < minutes.size(); ++i) {
    // Steps the previous readout on by one minute and compares it with the next. At the full hour,
    // hour % 12 + 1 turns 11 into 12 and 12 into 1.
    int hour = std::stoi(minutes[i - 1].substr(0, 2)), minute = std::stoi(minutes[i - 1].substr(5));
    if (++minute == 60) {
      minute = 0;
      hour = hour % 12 + 1;
    }
    EXPECT_EQ(std::stoi(minutes[i].substr(0, 2)), hour) << minutes[i];
    EXPECT_EQ(std::stoi(minutes[i].substr(5)), minute) << minutes[i];
  }
  const std::vector<std::string> sentences = changes(run.sentences());
  ASSERT_EQ(sentences.size(), 121u);
  EXPECT_EQ(sentences[1], "Die Uhr zeigt jetzt: zwölf Uhr und null Minuten.");
  EXPECT_EQ(sentences[60], "Die Uhr zeigt jetzt: zwölf Uhr und neunundfünfzig Minuten.");
  EXPECT_EQ(sentences[61], "Die Uhr zeigt jetzt: ein Uhr und null Minuten.");
  // Both lists have 121 entries, one per minute, so the sentence and the readout with the same
  // index must name the same time.
  for (std::size_t i = 0; i < sentences.size(); ++i)
    EXPECT_EQ(namedIn(sentences[i], "Die Uhr zeigt jetzt: "),
              (HourMinute{std::stoi(minutes[i].substr(0, 2)), std::stoi(minutes[i].substr(5))}))
        << sentences[i];
}

// A typed hour 0 is shown as 0, while a clock that runs on past 11:59 shows 12. Both are followed
// by 1.
TEST(Clockset, ATypedZeroShowsZeroUntilItsHourEndsAndMinuteOneIsEineMinute) {
  ClockRun run =
      runClock("clockset", "0{Enter}58{Enter} " + minutesPass(4) + "{Esc}", "2024-03-04T10:00:00");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(readoutMinutes(run),
            (std::vector<std::string>{"00 : 58", "00 : 59", "01 : 00", "01 : 01", "01 : 02"}));
  EXPECT_EQ(changes(run.sentences()),
            (std::vector<std::string>{"Die Uhr zeigt jetzt: null Uhr und achtundfünfzig Minuten.",
                                      "Die Uhr zeigt jetzt: null Uhr und neunundfünfzig Minuten.",
                                      "Die Uhr zeigt jetzt: ein Uhr und null Minuten.",
                                      "Die Uhr zeigt jetzt: ein Uhr und eine Minute.",
                                      "Die Uhr zeigt jetzt: ein Uhr und zwei Minuten."}));
}

TEST(Clockset, FieldsKeepThreeDigitsAndAskAgainOutOfRange) {
  // In order: "0011" keeps "001" and an empty field counts as 0; hour 12 is refused and asked
  // again; minute 60 likewise; letters, F3 and the minus sign are ignored; "99999" keeps 999,
  // which is out of range.
  struct Case {
    const char* keys;
    const char* summary;
  } cases[] = {
      {"0011{Enter}{Enter}", "  Ich stelle also die Uhr auf 1 Uhr und 0 Minuten."},
      {"12{Enter}5{Enter}7{Enter}", "  Ich stelle also die Uhr auf 5 Uhr und 7 Minuten."},
      {"{Enter}60{Enter}59{Enter}", "  Ich stelle also die Uhr auf 0 Uhr und 59 Minuten."},
      {"a{F3}3{Enter}-4{Enter}", "  Ich stelle also die Uhr auf 3 Uhr und 4 Minuten."},
      {"99999{Enter}11{Enter}0{Enter}", "  Ich stelle also die Uhr auf 11 Uhr und 0 Minuten."},
  };
  for (const auto& c : cases) {
    // The scripts stop without a space bar, so the summary and the prompt are still on the screen
    // to be read.
    ClockRun run = runClock("clockset", c.keys, "2024-03-04T10:00:00");
    EXPECT_EQ(run.screenText(15, 17), c.summary) << c.keys;
    EXPECT_EQ(run.screenText(15, 20), "               Weiter mit der Leertaste") << c.keys;
  }
  // Every digit typed is echoed, also the fourth that is not kept.
  ClockRun run = runClock("clockset", "0011{Enter}", "2024-03-04T10:00:00");
  EXPECT_EQ(run.screenText(36, 12), "1");
  EXPECT_EQ(run.screenText(15, 12), " Stunde (0..11): ");
  EXPECT_EQ(run.screenText(15, 14), " Minute (0..59): ");
}

// The key x sets the clock from 7:32 back to the typed 7:30. Enter then returns to the input,
// where two empty fields take over the last hour and minute instead of 0.
TEST(Clockset, EnterAsksAgainWithTheLastTimeAndOtherKeysRestartTheClock) {
  ClockRun run = runClock(
      "clockset", "7{Enter}30{Enter} {skip 120000}{wait 100}x{wait 100}{Enter}{Enter}{Enter} {Esc}",
      "2024-03-04T10:00:00");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The clock restarted by x and the one started after the second input both show 7:30, so they
  // merge into the last entry.
  EXPECT_EQ(readoutMinutes(run), (std::vector<std::string>{"07 : 30", "07 : 32", "07 : 30"}));
  int summaries = 0;
  for (const auto& t : run.trace)
    summaries += t[0] == "screen" && t[5] == "  Ich stelle also die Uhr auf 7 Uhr und 30 Minuten.";
  // One summary for the typed time and one for the time accepted with empty fields. Restarting
  // with x shows none.
  EXPECT_EQ(summaries, 2);
}

// ---- clockread --------------------------------------------------------------------------

TEST(Clockread, StartsWithTheRealTimeInDigitsAndWords) {
  // The wait of 2500 ms covers two full seconds, which gives three readouts but only two clicks:
  // the first drawing makes no sound.
  ClockRun run = runClock("clockread", "{wait 2500}x", "2024-03-04T13:05:00");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "") << "the fonts beside the program are found from any directory";
  EXPECT_EQ(run.readouts(),
            (std::vector<std::string>{"13 : 05 : 00", "13 : 05 : 01", "13 : 05 : 02"}));
  ASSERT_FALSE(run.sentences().empty());
  EXPECT_EQ(run.sentences().front(), "Die Uhr zeigt jetzt: dreizehn Uhr und fünf Minuten.");
  // One short click a second, stopped before the texts are drawn.
  EXPECT_EQ(run.tones(), (std::vector<std::string>{"999", "999"}));
  for (std::size_t i = 0; i + 1 < run.trace.size(); ++i) {
    if (run.trace[i][0] == "tone") {
      EXPECT_EQ(run.trace[i + 1][0], "quiet");
    }
  }
}

TEST(Clockread, MinuteOneIsEineMinute) {
  ClockRun run = runClock("clockread", minutesPass(2) + "x", "2024-03-04T13:00:00");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(readoutMinutes(run), (std::vector<std::string>{"13 : 00", "13 : 01", "13 : 02"}));
  EXPECT_EQ(changes(run.sentences()),
            (std::vector<std::string>{"Die Uhr zeigt jetzt: dreizehn Uhr und null Minuten.",
                                      "Die Uhr zeigt jetzt: dreizehn Uhr und eine Minute.",
                                      "Die Uhr zeigt jetzt: dreizehn Uhr und zwei Minuten."}));
}

TEST(Clockread, EveryKeyButEnterEnds) {
  for (const char* key : {"x", " ", "{Esc}", "{F1}", "{Up}"}) {
    // The Enter after each key is the probe. If the key had not ended the program, Enter would
    // bring a second screen with a second sentence. The wait of 10 ms is too short for a tick to
    // redraw the first one.
    ClockRun run =
        runClock("clockread", std::string("{wait 10}") + key + "{Enter}", "2024-03-04T13:05:00");
    EXPECT_EQ(run.exitCode, 0) << key << run.err;
    EXPECT_EQ(run.sentences().size(), 1u) << key;
  }
}

namespace {

// The hours and minutes of the readouts of each clock screen: the start and each Enter.
std::vector<int> screenTimes(const ClockRun& run) {
  // The help line marks the beginning of a screen, and only the first readout after it is taken,
  // as minutes since midnight: "13 : 05 : 00" gives 785. Later ticks of the same screen are passed
  // over, while two screens showing the same time both count.
  std::vector<int> out;
  bool fresh = false;
  for (const auto& s : run.texts()) {
    if (s == "<Enter> - Taste = Ich zeige eine andere Zeit.") fresh = true;
    if (fresh && s.size() == 12 && s[3] == ':') {
      out.push_back(std::stoi(s.substr(0, 2)) * 60 + std::stoi(s.substr(5, 2)));
      fresh = false;
    }
  }
  return out;
}

}  // namespace

TEST(Clockread, TheNthEnterGivesTheSameShiftInEveryRun) {
  // The waits add up to one second and both clocks start on a full minute, so no minute passes
  // during the run and the differences are the shifts alone.
  const std::string keys = repeat("{wait 200}{Enter}", 4) + "{wait 200}x";
  clocks::ShiftSequence sequence;
  // The leading 0 is the start screen, which shows the real time. The other values come from a
  // fresh ShiftSequence, one call of next() for each Enter.
  std::vector<int> expected = {0};
  for (int n = 0; n < 4; ++n) {
    auto s = sequence.next();
    expected.push_back(s.hours * 60 + s.minutes);
  }
  for (const auto& [clock, start] :
       {std::pair{"2024-03-04T08:00:00", 8 * 60}, std::pair{"2024-07-19T15:20:00", 15 * 60 + 20}}) {
    ClockRun run = runClock("clockread", keys, clock);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<int> shifts;
    // The remainder of a negative number is negative in C++, so 1440 is added and the remainder
    // taken again. Starting at 15:20 (920), a readout of 00:05 gives -915 and then 525.
    for (int t : screenTimes(run)) shifts.push_back(((t - start) % 1440 + 1440) % 1440);
    EXPECT_EQ(shifts, expected) << clock;
  }
}

TEST(Clockread, ACarryPastTwentyThreeOClockGoesOnToZero) {
  // The Enter whose shift is one hour and fifteen minutes.
  clocks::ShiftSequence sequence;
  // Counting starts at 1 because the first next() belongs to the first Enter. The loop ends only
  // at a shift of 1:15, so the sequence must contain one.
  int enters = 1;
  for (auto s = sequence.next(); s.hours != 1 || s.minutes != 15; s = sequence.next()) ++enters;
  // With the shift of 1:15, 22:50 becomes 24:05 and must read 00:05, and 23:50 becomes 25:05 and
  // must read 01:05.
  struct Case {
    const char* clock;
    const char* readout;
    const char* sentence;
  } cases[] = {
      {"2024-03-04T22:50:00", "00 : 05", "Die Uhr zeigt jetzt: null Uhr und fünf Minuten."},
      {"2024-03-04T23:50:00", "01 : 05", "Die Uhr zeigt jetzt: ein Uhr und fünf Minuten."},
  };
  for (const auto& c : cases) {
    ClockRun run = runClock("clockread", repeat("{Enter}", enters) + "x", c.clock);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ASSERT_FALSE(run.readouts().empty());
    EXPECT_EQ(run.readouts().back().substr(0, 7), c.readout) << c.clock;
    EXPECT_EQ(run.sentences().back(), c.sentence) << c.clock;
  }
}

// A directory without the fonts is not an error for the exit code: the program reports it in one
// line, goes on with the built-in fonts and shows the same sentences.
TEST(Clockread, LoadsTheFontsFromTheDirectoryGiven) {
  ClockRun found = runClock("clockread", "{wait 10}x", "2024-03-04T13:05:00", {WOBBEL_FONT_DIR});
  EXPECT_EQ(found.exitCode, 0);
  EXPECT_EQ(found.err, "");
  ClockRun missing = runClock("clockread", "{wait 10}x", "2024-03-04T13:05:00", {"/nonexistent"});
  EXPECT_EQ(missing.exitCode, 0);
  EXPECT_NE(missing.err.find("/nonexistent"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("Schriften nicht gefunden, es gelten die eingebauten"),
            std::string::npos)
      << missing.err;
  // The first line break must be the last character, so there is exactly one line. For an empty
  // text npos would equal size() - 1, which is why the searches above matter here as well.
  EXPECT_EQ(missing.err.find('\n'), missing.err.size() - 1) << "one line: " << missing.err;
  EXPECT_EQ(missing.sentences(), found.sentences());
}
