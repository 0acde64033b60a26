#pragma once
// Tasks from the trainer's own topic routines and generators, made away from any run of the
// trainer: its global task state is saved before and restored after.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/runtime/host.h"
#include "trainer/core/task.h"

namespace sheets {

// Whether code is a topic code the trainer takes on its command line.
bool isTopicCode(int code);

// While it lives, the trainer's generators run under a simulated clock of its own that starts
// hundredths of a second after midnight; only one lives at a time in the process.
class TrainerTasks {
 public:
  explicit TrainerTasks(std::uint32_t hundredths);
  ~TrainerTasks();
  TrainerTasks(const TrainerTasks&) = delete;
  TrainerTasks& operator=(const TrainerTasks&) = delete;

  // As at the trainer's start, before its first task.
  void startRun();
  struct Topic {
    // The topic's title (code page 437); a table code's with its rows: "Das kleine
    // Einmaleins: Die 7er Reihe".
    std::string title;
    std::vector<trainer::Task> tasks;
  };
  // The next count (at least 1) tasks of topic code (a code of the command line), as the
  // trainer would set them in the run so far.
  Topic next(int code, int count);

 private:
  struct Saved;
  std::unique_lock<std::mutex> lock_;
  std::unique_ptr<Saved> saved_;
  std::unique_ptr<pc::Session> session_;
};

}  // namespace sheets
