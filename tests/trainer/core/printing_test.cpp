/*
 * Checks what the trainer prints: the worksheet with its answer key and the protocol of answers.
 * The Printing tests call the printing functions directly, with the printer port redirected to a
 * raw file, and compare that file line by line. They produce a task with start, print, and then
 * call printed, which ends the session before reading. The PrintingRun tests launch the built
 * program with scripted keys and look at the files it leaves behind.
 */
#include "trainer/core/printing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/cp437/cp437.h"
#include "tests/support/headless.h"
#include "tests/support/run_process.h"
#include "trainer/core/entry.h"
#include "trainer/core/task.h"
#include "trainer/core/topics.h"

using namespace trainer;
using testing_support::HeadlessOptions;
using testing_support::HeadlessSession;

namespace {
// The pieces come without their CR LF. After the last one, start must equal the size of the input;
// any remainder means an unfinished line. A form feed therefore shows up as a line "\f" of its
// own.
std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t pos; (pos = bytes.find("\r\n", start)) != std::string::npos; start = pos + 2)
    lines.push_back(bytes.substr(start, pos - start));
  EXPECT_EQ(start, bytes.size()) << "every line ends with CR LF";
  return lines;
}

// A run of the printing operations with the printer going to a raw file.
class Printing : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, and the session's options use this path, so it
  // has to stay above session.
  std::string file = testing_support::tempDir() + "/lpt1";
  std::unique_ptr<HeadlessSession> session = std::make_unique<HeadlessSession>(
      HeadlessOptions{.clock = "2024-03-04T09:05:00", .lpt1 = "file:" + file});
  // Call this after the last printing operation, because the session is gone afterwards.
  std::string printed() {
    session.reset();  // the program ends: the document is complete
    return testing_support::readFile(file);
  }
  // Leaves a freshly drawn task in the global task, as if it were on the screen when printing
  // begins.
  void start(int code) {
    resetRunState();
    topicCode = applyTableCode(static_cast<std::int16_t>(code));
    runTopic();
  }
};
}  // namespace

TEST_F(Printing, WorksheetHeadLettersRulesAndFormFeed) {
  start(204);
  // The worksheet draws tasks of its own through the same globals, so the copy shows that the task
  // on screen is put back afterwards.
  const Task onScreen = task;
  printWorksheet();
  const std::uint8_t leadAfter = lastLead;
  EXPECT_EQ(task, onScreen);
  auto lines = linesOf(printed());
  // Twelve blanks and 49 line characters fill columns 0 to 60, so the rule stops just before the
  // cut line in column 61.
  const std::string rule = std::string(12, ' ') + std::string(49, '\xC4');
  // Seven heading lines, four blocks of five tasks at two lines each plus two blank lines, and the
  // form feed: 7 + 48 + 1 = 56.
  ASSERT_EQ(lines.size(), 7u + 4 * (5 * 2 + 2) + 1);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1],
            "           R E C H E N B L A T T                             |    Bei Bedarf");
  EXPECT_EQ(lines[3], "           Plus-Aufgaben bis zur 10");
  EXPECT_EQ(lines[4],
            "           ==================================================|    abschneiden");
  EXPECT_EQ(lines[1].find('|'), 61u);
  EXPECT_EQ(lines[4].find('|'), 61u);
  std::size_t i = 7;
  int lastFirstAddend = 0;
  for (int block = 0; block < 4; ++block) {
    for (int k = 0; k < 5; ++k, i += 2) {
      // Letters run on across the blocks: block 3 with k = 4 gives 'A' + 19, which is 'T'.
      const char letter = static_cast<char>('A' + block * 5 + k);
      const std::string& line = lines[i];
      ASSERT_EQ(line.substr(0, 15), std::string(7, ' ') + letter + "   |   ") << line;
      // The search starts at column 12 to pass over the first bar, which stands in column 11 after
      // the letter.
      ASSERT_EQ(line.find('|', 12), 61u) << line;
      ASSERT_EQ(line.substr(61, 5), "|    ") << line;
      // The key repeats the letter at column 66 and adds " = ", so the answer itself starts at
      // column 70, where it is scanned below.
      ASSERT_EQ(line.substr(66, 4), std::string(1, letter) + " = ") << line;
      // The answer key is right: "x + y = " and its sum.
      int x = 0, y = 0, answer = 0;
      // The question begins at column 15, and two converted numbers mean that it has the form of a
      // sum.
      ASSERT_EQ(std::sscanf(line.c_str() + 15, "%d + %d =", &x, &y), 2) << line;
      ASSERT_EQ(std::sscanf(line.c_str() + 70, "%d", &answer), 1) << line;
      EXPECT_EQ(answer, x + y) << line;
      EXPECT_EQ(lines[i + 1], rule);
      lastFirstAddend = x;
    }
    EXPECT_EQ(lines[i], "");
    EXPECT_EQ(lines[i + 1], "");
    i += 2;
  }
  EXPECT_EQ(lines[i], "\f");
  // lastLead is that of the last printed task: its first addend.
  EXPECT_EQ(leadAfter, lastFirstAddend);
}

TEST_F(Printing, LongQuestionsPushTheCutLineRight) {
  Task t;
  // The question field covers columns 15 to 60, which is 46 characters. This question has 8, so 38
  // blanks follow.
  t.questionText = "3 x 4 = ";
  t.expectedNumber = 12;
  EXPECT_EQ(worksheetLine(0, t), "       A   |   3 x 4 = " + std::string(38, ' ') + "|    A = 12");
  // Exactly 46 characters fill the field without padding, and the cut line still stands in column
  // 61.
  t.questionText = std::string(46, 'q');
  EXPECT_EQ(worksheetLine(19, t), "       T   |   " + std::string(46, 'q') + "|    T = 12");
  // With 50 characters nothing is cut off; the cut line moves to column 65 instead.
  t.questionText = std::string(50, 'q');
  EXPECT_EQ(worksheetLine(2, t), "       C   |   " + std::string(50, 'q') + "|    C = 12");
  // In mode 2 the key shows expectedKey, although expectedNumber still holds 12 from above.
  t.answerMode = 2;
  t.expectedKey = '<';
  t.questionText = "3  ?  4";
  EXPECT_EQ(worksheetLine(1, t).substr(61), "|    B = <");
}

TEST_F(Printing, WorksheetInTheMiddleOfARelationTaskLeavesItAsItWas) {
  start(230);
  ASSERT_EQ(task.answerMode, 2);
  const Task onScreen = task;
  printWorksheet();
  EXPECT_EQ(task, onScreen);
  auto lines = linesOf(printed());
  // Index 7 is the first task line, right after the seven heading lines.
  EXPECT_EQ(lines[7].substr(0, 15), "       A   |   ");
  EXPECT_NE(lines[7].find("  ?  "), std::string::npos);
  EXPECT_TRUE(lines[7].ends_with("A = <") || lines[7].ends_with("A = >") ||
              lines[7].ends_with("A = ="))
      << lines[7];
}

TEST_F(Printing, ProtocolSwitchedOnAndOffPrintsHeaderThenFormFeed) {
  start(204);
  toggleProtocol();
  EXPECT_TRUE(protocolOn);
  toggleProtocol();
  EXPECT_FALSE(protocolOn);
  auto lines = linesOf(printed());
  // Seven heading lines and the closing form feed, as no answer was given in between.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[1], "               P R O T O K O L L");
  // 2024-03-04 is a Monday; the header reads the time after the tones (350 ms later).
  EXPECT_EQ(lines[2], "               vom Montag, den 4.3.2024, Beginn um 9 Uhr 5");
  EXPECT_EQ(lines[4], "               Plus-Aufgaben bis zur 10");
  EXPECT_EQ(lines[5], "               ===================================");
  EXPECT_EQ(lines[6], "");
  EXPECT_EQ(lines[7], "\f");
}

TEST_F(Printing, ProtocolLinesForAWrongThenARightAnswer) {
  start(204);
  toggleProtocol();
  // The second argument carries the verdict, and the text is what was typed in.
  printProtocolLine("7", false);
  printProtocolLine(std::to_string(task.expectedNumber), true);
  closeProtocol();
  closeProtocol();  // a second end prints nothing more
  auto lines = linesOf(printed());
  // Each answer takes two lines, the second of them blank after the wrong one, so the form feed
  // follows at index 7 + 4 = 11.
  ASSERT_EQ(lines.size(), 7u + 4 + 1);
  EXPECT_EQ(lines[7], "               " + task.questionText.str() + "7    !!!  falsch");
  EXPECT_EQ(lines[8], "");
  EXPECT_EQ(lines[9], "               " + task.questionText.str() +
                          std::to_string(task.expectedNumber) + "  richtig");
  EXPECT_EQ(lines[11], "\f");
}

TEST(PrintingRun, KeysPAndRInTheTrainerReachThePrinter) {
  std::string dir = testing_support::tempDir();
  auto r = testing_support::runProcess(testing_support::builtProgram("trainer/trainer"), {"204"},
                                       {{"PC_VIDEO", "headless"},
                                        {"PC_CLOCK", "2024-03-04T09:05:00"},
                                        {"PC_KEYS", "pR{Enter}{Esc}"},
                                        {"PC_LPT1", "file:" + dir + "/lpt1"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::string out = testing_support::readFile(dir + "/lpt1");
  auto lines = linesOf(out);
  // The protocol heading has 7 lines, the worksheet 56, and the closing form feed is one more.
  // Further lines are allowed.
  ASSERT_GE(lines.size(), 7u + 56u + 1u);
  EXPECT_EQ(lines[1], "               P R O T O K O L L");
  // The worksheet starts at index 7 with a blank line, so its title is at index 8.
  EXPECT_EQ(lines[8],
            "           R E C H E N B L A T T                             |    Bei Bedarf");
  EXPECT_EQ(lines.back(), "\f");  // the closing form feed at Esc
}

// Without a printer: a worksheet and a protocol, each a PDF named for what it is, in the
// documents folder.
TEST(PrintingRun, WithoutAPrinterTheWorksheetAndTheProtocolAreFilesNamedForWhatTheyAre) {
  const std::string dir = testing_support::tempDir();
  std::filesystem::create_directory(dir + "/bin");
  testing_support::writeFile(dir + "/bin/lpstat", "#!/bin/sh\nexit 1\n");
  // Without execute permission the search through PATH would pass over the script and could find
  // the system's lpstat.
  std::filesystem::permissions(dir + "/bin/lpstat", std::filesystem::perms::owner_all);
  auto r = testing_support::runProcess(testing_support::builtProgram("trainer/trainer"), {"305"},
                                       {{"PC_VIDEO", "headless"},
                                        {"PC_CLOCK", "2024-03-04T09:05:00"},
                                        {"PC_KEYS", "R{Enter}pR{Enter}{Esc}"},
                                        {"PC_LPT1", ""},
                                        {"HOME", dir},
                                        {"XDG_DATA_HOME", dir + "/data"},
                                        {"PATH", dir + "/bin:/usr/bin:/bin"}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // A multiset keeps duplicates, so the two worksheets count separately. They must also have
  // received different file names, or the folder would hold just one.
  std::multiset<std::string> kinds;
  for (const auto& f : std::filesystem::directory_iterator(dir + "/Dokumente/Dr. Wobbel")) {
    const std::string name = f.path().filename().string();
    // Cuts the name before " 20", where the date begins, leaving the kind and the code.
    kinds.insert(name.substr(0, name.find(" 20")));
    EXPECT_EQ(testing_support::readFile(f.path()).rfind("%PDF-", 0), 0u) << name;
  }
  // A worksheet within the protocol is a file of its own; the protocol's head is kept.
  EXPECT_EQ(kinds,
            (std::multiset<std::string>{"Rechenblatt 305", "Rechenblatt 305", "Protokoll 305"}));
}
