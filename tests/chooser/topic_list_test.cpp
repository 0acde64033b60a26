// trainer --list against the topic routines themselves: every code that runTopic fills a task
// for is listed, with the title that routine sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "platform/cp437/cp437.h"
#include "tests/support/headless.h"
#include "tests/support/run_process.h"
#include "trainer/core/entry.h"
#include "trainer/core/task.h"
#include "trainer/core/topics.h"

namespace {

// code -> the rest of its line.
std::map<int, std::string> listed() {
  const auto r =
      testing_support::runProcess(testing_support::builtProgram("trainer/trainer"), {"--list"}, {});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::map<int, std::string> out;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t gap = line.find("  ");
    EXPECT_NE(gap, std::string::npos) << line;
    if (gap == std::string::npos) continue;
    EXPECT_TRUE(out.emplace(std::stoi(line.substr(0, gap)), line.substr(gap + 2)).second) << line;
  }
  return out;
}

TEST(TrainerList, NamesEveryServedCodeWithTheTitleItsRoutineSets) {
  const std::map<int, std::string> list = listed();
  testing_support::HeadlessSession session;
  int served = 0;
  for (int code = 0; code < 1000; ++code) {
    // The internal table codes are reached only through 101 to 154.
    if (code == 11 || code == 21 || code == 31) continue;
    trainer::resetRunState();
    trainer::topicCode = trainer::applyTableCode(static_cast<std::int16_t>(code));
    const std::string prompt = trainer::task.promptLine.str();
    trainer::runTopic();
    const std::string title = trainer::task.topicTitle.str();
    if (title.empty()) {
      EXPECT_EQ(list.count(code), 0u) << code << " is listed but serves nothing";
      continue;
    }
    ++served;
    // A title is text: a line-drawing character in it is a UTF-8 literal taken as code page 437.
    EXPECT_EQ(std::count_if(title.begin(), title.end(),
                            [](char ch) {
                              const auto b = static_cast<unsigned char>(ch);
                              return b >= 0xB0 && b <= 0xDF;
                            }),
              0)
        << code << " " << pc::toUtf8(title);
    std::string expect = pc::toUtf8(title);
    if (trainer::topicCode != code) expect += " – " + pc::toUtf8(prompt);
    auto it = list.find(code);
    ASSERT_NE(it, list.end()) << code << " is served but not listed";
    EXPECT_EQ(it->second, expect) << code;
  }
  trainer::resetRunState();
  EXPECT_EQ(served, 154);
  EXPECT_EQ(list.size(), 154u);
}

}  // namespace
