#pragma once
// The running program's part of the Lernstand: the run begins when the program starts and
// ends with it; every solved task, judged setting and finished game is written at the moment
// it happens. Recording never changes what the program shows or does: when it is switched
// off, or the record cannot be kept, nothing is recorded and nothing is said.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace lernstand {

// Who practises, for a program that records nothing: PC_CHILD, else the last chosen in the
// record (read, never made). The name goes into the window's title; started alone the program
// says it once on standard error.
void showWhoPractises();

// Opens the record and begins the run of the running program for the child who practises
// (PC_CHILD, else the last chosen in mathe), shown as showWhoPractises does; the run ends
// when the program ends.
void beginRun(int topic = 0);

struct TaskDone {
  std::string_view question;  // code page 437, as shown
  std::string_view expected;  // code page 437
  int wrongTries = 0;
  bool firstTry = true;
  std::int64_t shownAtMs = 0;  // when it was shown, on the program's clock (Clock::elapsedMs)
  std::span<const std::string> wrongAnswers;  // code page 437, as typed, in order
};
void taskSolved(const TaskDone& task);
void settingJudged(int targetHour, int targetMinute, bool right);
void gameFinished(int limit, int tries);

// Syncs the record with the school's server while a program runs, off the child's path.
// Programs built with the sync client install one before their run begins; the recorder
// says when: the run began (for the child of that name), something was recorded, the
// program ends (end returns within about a second).
class RunSync {
 public:
  virtual ~RunSync() = default;
  virtual void begin(const std::string& child) = 0;
  virtual void recorded() = 0;
  virtual void end() = 0;
};
void installRunSync(std::unique_ptr<RunSync> sync);

// The moment now on the program's clock, as the record keeps it. Only looks at the clock, so
// a simulated clock does not move.
std::string now();

}  // namespace lernstand
