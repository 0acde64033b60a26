#pragma once
// Topic codes: the entry's argument rules, the table codes and the dispatch to topic routines.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace trainer {

extern std::int16_t topicCode;
// Index 1..10; 0 = row not drilled, else the index itself (large table: row 10 + index).
extern std::array<std::uint8_t, 11> tableSelection;

inline constexpr std::int16_t kSmallTable = 11, kLargeTable = 21, kDivisionTable = 31;

// The decimal value of the first argument (leading blanks skipped); 0 when missing or not a
// whole number in the 16-bit range.
std::int16_t parseTopicArgument(const char* arg);

// Turns a table code (101..154) into its internal code with its rows and prompt line;
// other codes stay as they are. Returns the code to run.
std::int16_t applyTableCode(std::int16_t code);

// Runs the topic routine of topicCode; unknown codes do nothing.
void runTopic();

// One row of the dispatch table: a topic code and its routine.
struct TopicEntry {
  std::int16_t code;
  void (*routine)();
};

// Every code runTopic serves, in ascending order, the internal table codes first.
std::span<const TopicEntry> allTopics();

}  // namespace trainer
