#pragma once
// The large-number topics (401..446): each topic is a table of variants, each variant its
// retry condition and the task it builds from the pool.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "trainer/catalogue/common.h"
#include "trainer/core/topics.h"

namespace trainer::catalogue::large {

struct Variant {
  void (*build)();            // prompt line, question and answer from the pool just drawn
  bool (*retry)() = nullptr;  // drawn again while this holds (besides the lead)
  bool keepsLead = false;     // leaves lastLead as the task before set it
};

struct Topic {
  std::int16_t code;
  std::string_view title;
  std::span<const Variant> variants;
  std::uint8_t answerMode = 0;  // 2 relation key, 3 yes/no key, set before drawing; 0 leaves it
};

// The generator of one variant: draws while digitA equals lastLead or the retry condition
// holds, builds the task, and stores digitA (as build left it) as the lead.
void runVariant(const Variant& v, std::uint8_t answerMode = 0);

// The topic routine: title and variant count, then the generator of the variant picked.
void runTopicRoutine(const Topic& t);

inline constexpr std::string_view kYesNoPrompt = "Antworte mit J oder N";

// A yes/no task: the prompt, the question, and 'J' when the statement holds, else 'N'.
void setYesNoTask(std::string_view question, bool yes);

// The dispatch rows of a unit's topic table, one routine per row.
template <const auto& Topics>
std::span<const TopicEntry> topicEntries() {
  return tableEntries<Topics, runTopicRoutine>();
}

// The topic table of a code 401..446, or nullptr.
const Topic* findTopic(std::int16_t code);

std::span<const Topic> hundredsThousandsTopics();    // 401..406
std::span<const Topic> tensHundredsTopics();         // 407..411
std::span<const Topic> threeFourDigitsTopics();      // 412..417
std::span<const Topic> largeAddSubTopics();          // 418..424
std::span<const Topic> multiplicationTopics();       // 425..428
std::span<const Topic> divisionTopics();             // 429..432
std::span<const Topic> comparingTopics();            // 433..437
std::span<const Topic> digitDivisionChainsTopics();  // 438..440
std::span<const Topic> mixedBracketsTopics();        // 441..444
std::span<const Topic> largeEquationsTopics();       // 445..446

}  // namespace trainer::catalogue::large
