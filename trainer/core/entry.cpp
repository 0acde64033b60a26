#include "trainer/core/entry.h"

#include "trainer/core/exercise_loop.h"
#include "trainer/core/task.h"
#include "trainer/core/topics.h"

namespace trainer {

void resetRunState() {
  resetTaskState();
  topicCode = 0;
  tableSelection.fill(0);
}

void startTopic(int argc, char** argv) {
  topicCode = applyTableCode(parseTopicArgument(argc > 1 ? argv[1] : nullptr));
}

int trainerMain(int argc, char** argv) {
  resetRunState();
  startTopic(argc, argv);
  runExercises();
  return 0;
}

}  // namespace trainer
