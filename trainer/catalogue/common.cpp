/*
 * Fills the shared task record for the catalogue's topics. beginTopic sets the title and picks a
 * variant, whose code then draws numbers into the shared pool and passes them to one of the task
 * builders. The builders read no pool slot themselves, so the drawing must be finished before they
 * run.
 */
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

void askSum(std::int32_t x, std::int32_t y, std::string_view prompt) {
  setNumberTask(prompt, join(x, " + ", y, " = "), x + y);
}

void askDifference(std::int32_t x, std::int32_t y, std::string_view prompt) {
  setNumberTask(prompt, join(x, " - ", y, " = "), x - y);
}

void askProduct(std::int32_t x, std::int32_t y, std::string_view prompt) {
  setNumberTask(prompt, join(x, " x ", y, " = "), x * y);
}

// The quotient is taken as given and not compared with x and y, so the caller must pass numbers
// that fit.
void askQuotient(std::int32_t x, std::int32_t y, std::int32_t quotient) {
  ask(join(x, " : ", y, " = "), quotient);
}

void runLeadVariant(bool (*retry)(), void (*build)(), bool keepsLead, std::uint8_t answerMode) {
  if (answerMode != 0) task.answerMode = answerMode;
  drawWithLead([] { return pool.digitA; }, [retry] { return retry && retry(); });
  build();
  // Set only after build, which can therefore still read the previous lead.
  if (!keepsLead) lastLead = pool.digitA;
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
