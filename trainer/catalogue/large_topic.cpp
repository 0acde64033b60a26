#include "trainer/catalogue/large_topic.h"

namespace trainer::catalogue::large {

void runVariant(const Variant& v, std::uint8_t answerMode) {
  if (answerMode != 0) task.answerMode = answerMode;
  drawWithLead([] { return pool.digitA; }, [&v] { return v.retry && v.retry(); });
  v.build();
  if (!v.keepsLead) lastLead = pool.digitA;
}

void runTopicRoutine(const Topic& t) {
  std::uint8_t picked = beginTopic(static_cast<std::uint8_t>(t.variants.size()), t.title);
  if (picked >= 1 && picked <= t.variants.size()) runVariant(t.variants[picked - 1u], t.answerMode);
}

void askSum(std::int32_t x, std::int32_t y, std::string_view prompt) {
  setNumberTask(prompt, join(x, " + ", y, " = "), x + y);
}

void askDifference(std::int32_t x, std::int32_t y, std::string_view prompt) {
  setNumberTask(prompt, join(x, " - ", y, " = "), x - y);
}

void askProduct(std::int32_t x, std::int32_t y, std::string_view prompt) {
  setNumberTask(prompt, join(x, " x ", y, " = "), x * y);
}

void askQuotient(std::int32_t x, std::int32_t y, std::int32_t quotient) {
  ask(join(x, " : ", y, " = "), quotient);
}

void setYesNoTask(std::string_view question, bool yes) {
  task.promptLine = kYesNoPrompt;
  task.questionText = question;
  task.expectedKey = yes ? 'J' : 'N';
}

const Topic* findTopic(std::int16_t code) {
  for (auto group :
       {hundredsThousandsTopics(), tensHundredsTopics(), threeFourDigitsTopics(),
        largeAddSubTopics(), multiplicationTopics(), divisionTopics(), comparingTopics(),
        digitDivisionChainsTopics(), mixedBracketsTopics(), largeEquationsTopics()})
    for (const Topic& t : group)
      if (t.code == code) return &t;
  return nullptr;
}

}  // namespace trainer::catalogue::large
