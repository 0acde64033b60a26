#include "trainer/core/entry.h"

#include "lernstand/recorder.h"
#include "common/window_table.h"
#include "platform/printer/printer.h"
#include "platform/runtime/host.h"
#include "trainer/core/exercise_loop.h"
#include "trainer/core/printing.h"
#include "trainer/core/task.h"
#include "trainer/core/topics.h"

namespace trainer {

void resetRunState() {
  resetTaskState();
  topicCode = 0;
  tableSelection.fill(0);
  protocolOn = false;
  printedTopic = 0;
  breakInterval = 7;
}

void startTopic(int argc, char** argv) {
  printedTopic = parseTopicArgument(argc > 1 ? argv[1] : nullptr);
  topicCode = applyTableCode(printedTopic);
}

int trainerMain(int argc, char** argv) {
  pc::printer();
  common::initWindows();
  // Closing the window ends the run like Esc: the protocol gets its closing form feed
  // before the printer channel completes the document.
  pc::host().atShutdown(closeProtocol);
  resetRunState();
  startTopic(argc, argv);
  const int code = parseTopicArgument(argc > 1 ? argv[1] : nullptr);
  pc::host().setTitle("Rechentrainer " + std::to_string(code));
  lernstand::beginRun(code);
  runExercises();
  return 0;
}

}  // namespace trainer
