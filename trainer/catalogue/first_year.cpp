/*
 * Runs a first-year topic as a topic with a single variant and builds the question forms that
 * several topics share.
 */
#include "trainer/catalogue/first_year.h"

#include "platform/cp437/cp437.h"

namespace trainer::catalogue {

using pc::operator""_cp;

// The variant takes retry before build and lives on this stack frame, so the span over it holds
// only during the runVariantTopic call.
void runFirstYearTopic(const FirstYearTopic& topic) {
  const Variant variant{topic.retry, topic.build};
  runVariantTopic({topic.code, topic.title, std::span(&variant, 1), topic.relation});
}

void askSuccessor(std::int32_t x) {
  setNumberTask(join("Wie heißt der Nachfolger von "_cp, num(x), " ?"), join(num(x), " + 1 = "),
                x + 1);
}

void askPredecessor(std::int32_t x) {
  setNumberTask(join("Wie heißt der Vorgänger von "_cp, num(x), " ?"), join(num(x), " - 1 = "),
                x - 1);
}

void askComparison(std::int32_t x, std::int32_t y) {
  setRelationTask(kRelationPrompt, num(x), num(y), x, y);
}

}  // namespace trainer::catalogue
