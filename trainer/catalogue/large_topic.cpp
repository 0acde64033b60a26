/*
 * Routes a large-number topic from its title to one picked variant, which is drawn and built
 * through runLeadVariant; it also fills yes/no tasks and finds a topic by its code.
 */
#include "trainer/catalogue/large_topic.h"

namespace trainer::catalogue::large {

void runVariant(const Variant& v, std::uint8_t answerMode) {
  runLeadVariant(v.retry, v.build, v.keepsLead, answerMode);
}

// The pick counts from 1; a value of 0 or beyond the table ends the routine without running a
// variant.
void runTopicRoutine(const Topic& t) {
  std::uint8_t picked = beginTopic(static_cast<std::uint8_t>(t.variants.size()), t.title);
  if (picked >= 1 && picked <= t.variants.size()) runVariant(t.variants[picked - 1u], t.answerMode);
}

void setYesNoTask(std::string_view question, bool yes) {
  task.promptLine = kYesNoPrompt;
  task.questionText = question;
  task.expectedKey = yes ? 'J' : 'N';
}

// Searches group by group; the pointer returned leads into the topic table itself, not to a copy.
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
