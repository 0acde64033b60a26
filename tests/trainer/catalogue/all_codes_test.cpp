// Every topic code of the command line, as the entry reads it, gives tasks, and none keeps
// the generators drawing for long.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/headless.h"
#include "trainer/core/entry.h"
#include "trainer/core/task.h"
#include "trainer/core/topics.h"

using namespace trainer;

namespace {

std::vector<int> commandLineCodes() {
  std::vector<int> codes;
  auto add = [&codes](int first, int last) {
    for (int c = first; c <= last; ++c) codes.push_back(c);
  };
  add(101, 114);  // small multiplication table
  add(121, 134);  // large multiplication table
  add(141, 154);  // division
  add(201, 234);
  add(301, 332);
  add(401, 446);
  return codes;
}

}  // namespace

TEST(CommandLineCodes, ThereAre154) {
  auto codes = commandLineCodes();
  EXPECT_EQ(codes.size(), 154u);
  EXPECT_EQ(std::count_if(codes.begin(), codes.end(), [](int c) { return c < 200; }), 42);
}

TEST(CommandLineCodes, EachCatalogueCodeHasARoutine) {
  auto topics = allTopics();
  for (int code : commandLineCodes()) {
    if (code < 200) continue;
    EXPECT_TRUE(std::any_of(topics.begin(), topics.end(), [code](const TopicEntry& e) {
      return e.code == code;
    })) << code;
  }
}

class EveryCode : public ::testing::TestWithParam<int> {};

// Twenty tasks of each code, with the learner's time between them. A draw that kept failing
// would show as simulated time running on within one task.
TEST_P(EveryCode, ProducesTasksWithoutLongDraws) {
  testing_support::HeadlessSession session;
  pc::Clock& clock = session.host().clock();
  resetRunState();
  const std::string arg = std::to_string(GetParam());
  topicCode = applyTableCode(parseTopicArgument(arg.c_str()));
  for (int i = 0; i < 20; ++i) {
    const std::int64_t before = clock.elapsedMs();
    runTopic();
    EXPECT_LT(clock.elapsedMs() - before, 60'000) << "task " << i + 1;
    ASSERT_FALSE(task.questionText.empty()) << "task " << i + 1;
    ASSERT_FALSE(task.topicTitle.empty()) << "task " << i + 1;
    clock.advance(300 + 97 * i);
  }
}

INSTANTIATE_TEST_SUITE_P(Codes, EveryCode, ::testing::ValuesIn(commandLineCodes()));
