#include "trainer/catalogue/common.h"

namespace trainer::catalogue {

std::uint8_t beginTopic(std::uint8_t count, std::string_view title) {
  variantCount = count;
  task.topicTitle = title;
  return pickVariant(variantCount);
}

void setNumberTask(std::string_view prompt, std::string_view question, std::int32_t answer) {
  task.promptLine = prompt;
  task.questionText = question;
  task.expectedNumber = answer;
}

char relationKey(std::int64_t left, std::int64_t right) {
  return left < right ? '<' : left > right ? '>' : '=';
}

void setRelationTask(std::string_view prompt, std::string_view left, std::string_view right,
                     std::int64_t leftValue, std::int64_t rightValue) {
  task.promptLine = prompt;
  task.leftText = left;
  task.rightText = right;
  task.questionText = join(task.leftText, task.relationSlot, task.rightText);
  task.expectedKey = relationKey(leftValue, rightValue);
}

}  // namespace trainer::catalogue
