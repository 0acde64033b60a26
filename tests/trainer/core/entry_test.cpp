/*
 * Tests the way from a command-line argument to a drill that is set up. parseTopicArgument turns
 * the text into a code, applyTableCode turns a table code into selected rows, a prompt line and an
 * internal code, and startTopic is run from argv to check the whole path. The rows and the prompt
 * live in globals, so resetRunState comes before each code that is applied.
 */
#include <gtest/gtest.h>

#include "trainer/core/entry.h"
#include "trainer/core/task.h"
#include "trainer/core/topics.h"

using namespace trainer;

TEST(TopicArgument, DecimalWithLeadingBlanksElseZero) {
  // The number must fit in 16 bits and run to the end of the argument: 32768 and 401x give 0, but
  // leading zeros do no harm, so -000032768 is still -32768.
  struct Case {
    const char* arg;
    int code;
  } cases[] = {{"401", 401}, {"0401", 401}, {"  203", 203}, {"abc", 0},   {nullptr, 0},   {"", 0},
               {"11", 11},   {"32767", 32767}, {"32768", 0}, {"-5", -5},  {"401x", 0},    {"4 01", 0},
               {"-", 0},     {"99999999999", 0}, {"00000000401", 401}, {"-000032768", -32768}};
  for (const auto& c : cases) EXPECT_EQ(parseTopicArgument(c.arg), c.code) << (c.arg ? c.arg : "(none)");
}

namespace {
// Entry 0 is left out because the index is the row number: row 7 alone reads 0,0,0,0,0,0,7,0,0,0.
std::string rowsOf() {
  std::string s;
  for (int k = 1; k <= 10; ++k) s += std::to_string(tableSelection[static_cast<std::size_t>(k)]) + (k < 10 ? "," : "");
  return s;
}
}  // namespace

TEST(TableCodes, AllFortyTwoAndTheGapsBetween) {
  struct Case {
    int code;
    const char* rows;
    const char* prompt;
    int internal;
  };
  std::vector<Case> cases = {
      {111, "0,2,3,4,0,0,0,0,0,0", "Die Reihen 2, 3 und 4", 11},
      {112, "0,0,0,0,5,6,7,0,0,0", "Die Reihen 5, 6 und 7", 11},
      {113, "0,0,0,0,0,0,0,8,9,10", "Die Reihen 8, 9 und 10", 11},
      {114, "1,2,3,4,5,6,7,8,9,10", "Alle Reihen", 11},
      {131, "1,2,3,4,0,0,0,0,0,0", "Die Reihen 11, 12, 13 und 14", 21},
      {132, "0,0,0,0,5,6,7,0,0,0", "Die Reihen 15, 16 und 17", 21},
      {133, "0,0,0,0,0,0,0,8,9,10", "Die Reihen 18, 19 und 20", 21},
      {134, "1,2,3,4,5,6,7,8,9,10", "Alle Reihen", 21},
      {151, "0,2,3,4,0,0,0,0,0,0", "Teilen durch 2, 3 und 4", 31},
      {152, "0,0,0,0,5,6,7,0,0,0", "Teilen durch 5, 6 und 7", 31},
      {153, "0,0,0,0,0,0,0,8,9,10", "Teilen durch 8, 9 und 10", 31},
      {154, "1,2,3,4,5,6,7,8,9,10", "Teilen durch alle Zahlen", 31},
  };
  // The cases hold bare c_str pointers into these strings, so all forty are stored before the
  // first pointer is taken; a later push_back could move them and leave pointers dangling.
  static std::vector<std::string> owned;
  for (int k = 1; k <= 10; ++k) {
    std::string rows;
    for (int i = 1; i <= 10; ++i) rows += std::to_string(i == k ? k : 0) + (i < 10 ? "," : "");
    owned.push_back(rows);
    owned.push_back("Die " + std::to_string(k) + "er Reihe");
    owned.push_back("Die " + std::to_string(10 + k) + "er Reihe");
    owned.push_back("Teilen durch " + std::to_string(k));
  }
  for (int k = 1; k <= 10; ++k) {
    // Each k owns four strings: for k = 7 base is 24, so 107 takes its rows from 24 and its prompt
    // from 25, 127 its prompt from 26 and 147 from 27.
    const auto base = static_cast<std::size_t>(k - 1) * 4;
    cases.push_back({100 + k, owned[base].c_str(), owned[base + 1].c_str(), 11});
    cases.push_back({120 + k, owned[base].c_str(), owned[base + 2].c_str(), 21});
    cases.push_back({140 + k, owned[base].c_str(), owned[base + 3].c_str(), 31});
  }
  ASSERT_EQ(cases.size(), 42u);
  for (const auto& c : cases) {
    resetRunState();
    EXPECT_EQ(applyTableCode(static_cast<std::int16_t>(c.code)), c.internal) << c.code;
    EXPECT_EQ(rowsOf(), c.rows) << c.code;
    EXPECT_EQ(task.promptLine.str(), c.prompt) << c.code;
  }
  for (int code : {115, 116, 117, 118, 119, 120, 135, 136, 137, 138, 139, 140, 100, 155, 0}) {
    resetRunState();
    EXPECT_EQ(applyTableCode(static_cast<std::int16_t>(code)), code);
    EXPECT_EQ(rowsOf(), "0,0,0,0,0,0,0,0,0,0");
    EXPECT_TRUE(task.promptLine.empty());
  }
}

TEST(TableCodes, Code107DrillsOnlyRowSeven) {
  resetRunState();
  char prog[] = "trainer", arg[] = "107";
  char* argv[] = {prog, arg};
  startTopic(2, argv);
  EXPECT_EQ(topicCode, 11);
  EXPECT_EQ(rowsOf(), "0,0,0,0,0,0,7,0,0,0");
  EXPECT_EQ(task.promptLine.str(), "Die 7er Reihe");
}
