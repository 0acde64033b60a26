#pragma once
// An independent reader of the trainer's tasks. It works out the answer of a task from its
// texts alone, as a learner would read them, and compares it with the answer the task
// carries. It knows nothing of the generators.
//
// To teach it a new form of question, add a reader to kReaders in answer_checker.cpp: a
// function that returns nullopt when the form is not its own, an Answer when it is, and
// throws CheckError when the form is its own but the task is faulty.
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "trainer/core/task.h"

namespace answer_checker {

// A task that cannot be read, or reads to something no learner could answer.
struct CheckError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A number to type, or a key to press ('<', '>', '=', 'J', 'N').
struct Answer {
  std::optional<std::int64_t> number;
  char key = 0;
};

using Letters = std::map<char, std::int64_t>;

// The value of an arithmetic text: whole numbers, "+", "-", "x" (times), ":" (divided by,
// exact only), brackets; times and divided-by bind before plus and minus, left to right.
// Letters in `known` stand for their values. Throws CheckError.
std::int64_t evaluate(std::string_view text, const Letters& known = {});

// The value of the one unknown letter in the equation `left = right` (letters in `known`
// stand for their values). Throws CheckError when there is no single whole solution.
std::int64_t solve(std::string_view left, std::string_view right, const Letters& known = {},
                   char* letter = nullptr);

// The answer read from the task's texts. Throws CheckError.
Answer readAnswer(const trainer::Task& task);

// nullopt when the task carries the answer read from its texts; else the reason.
std::optional<std::string> checkTask(const trainer::Task& task);

// One task as the topic routine left it, with the run state beside it.
struct Sample {
  trainer::Task task;
  trainer::RandomPool pool;
  std::uint8_t lastLead = 0;
  std::uint8_t lastSmall = 0;
};

struct TopicRun {
  std::vector<Sample> samples;
  std::vector<std::string> failures;  // one line per faulty task, empty when all are right
};

// Runs topic `code` `count` times in a headless session with the simulated clock, as the
// entry would start it (table codes 101..154 select their rows), moves the clock on by a
// varying time between tasks, and checks every task.
TopicRun runTopicChecked(std::int16_t code, int count, std::uint32_t seed = 1);

// Every pool the clock can give, hour by hour (kPoolsPerHour each): the seed depends on hour,
// second and hundredths only, so these are all the tasks a topic can ever ask.
inline constexpr int kPoolsPerHour = 60 * 100;
const std::vector<trainer::RandomPool>& everyPoolOfTheDay();

// The task's texts as one readable line (UTF-8), for failure messages.
std::string describe(const trainer::Task& task);

}  // namespace answer_checker
