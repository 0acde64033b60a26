#include "klassenzimmer/sheets/trainer_tasks.h"

#include <algorithm>
#include <cstdio>

#include "trainer/core/entry.h"
#include "trainer/core/topic_list.h"
#include "trainer/core/topics.h"

namespace sheets {

namespace {
// The trainer's state is global to the process, and so is the platform's current host.
std::mutex gTrainerState;

pc::Settings simulated(std::uint32_t hundredths) {
  const std::uint32_t t = hundredths % (24u * 60 * 60 * 100);
  char start[32];
  std::snprintf(start, sizeof start, "2000-01-01T%02u:%02u:%02u.%02u", t / 360000, t / 6000 % 60,
                t / 100 % 60, t % 100);
  pc::Settings s;
  s.video = pc::VideoKind::Headless;
  s.audio = false;
  s.lernstand = false;
  s.clock = start;
  return s;
}
}  // namespace

bool isTopicCode(int code) {
  static const std::vector<std::int16_t> codes = trainer::commandLineCodes();
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Everything of the trainer's run that a topic routine reads or writes.
struct TrainerTasks::Saved {
  trainer::Task task = trainer::task;
  trainer::RandomPool pool = trainer::pool;
  std::uint8_t variantCount = trainer::variantCount, lastLead = trainer::lastLead,
               lastSmall = trainer::lastSmall;
  trainer::Random random = trainer::random;
  std::int16_t topicCode = trainer::topicCode;
  std::array<std::uint8_t, 11> tableSelection = trainer::tableSelection;
  void restore() const {
    trainer::task = task;
    trainer::pool = pool;
    trainer::variantCount = variantCount;
    trainer::lastLead = lastLead;
    trainer::lastSmall = lastSmall;
    trainer::random = random;
    trainer::topicCode = topicCode;
    trainer::tableSelection = tableSelection;
  }
};

TrainerTasks::TrainerTasks(std::uint32_t hundredths)
    : lock_(gTrainerState),
      saved_(std::make_unique<Saved>()),
      session_(std::make_unique<pc::Session>(
          pc::ProgramInfo{"klassenzimmer", pc::VideoKind::Headless}, simulated(hundredths))) {}

TrainerTasks::~TrainerTasks() {
  session_.reset();  // the caller's host is current again
  saved_->restore();
}

void TrainerTasks::startRun() {
  trainer::resetTaskState();
  trainer::topicCode = 0;
  trainer::tableSelection.fill(0);
}

TrainerTasks::Topic TrainerTasks::next(int code, int count) {
  const auto asGiven = static_cast<std::int16_t>(code);
  trainer::topicCode = trainer::applyTableCode(asGiven);
  // As the trainer's run begins: number answers, until a relation or yes/no generator says
  // otherwise (none sets it back).
  trainer::task.answerMode = 1;
  trainer::task.relationSlot = "  ?  ";
  Topic topic;
  for (int i = 0; i < count; ++i) {
    trainer::runTopic();
    topic.tasks.push_back(trainer::task);
  }
  topic.title = topic.tasks.front().topicTitle.str();
  if (trainer::topicCode != asGiven) topic.title += ": " + topic.tasks.front().promptLine.str();
  return topic;
}

}  // namespace sheets
