/*
 * Turns a command-line argument into a topic code and runs the routine that belongs to it. A table
 * code such as 112 first goes through applyTableCode, which leaves the rows in tableSelection and
 * the row text in task.promptLine and returns one of three internal codes. The caller stores that
 * result in topicCode, and runTopic looks it up in the sorted list of allTopics.
 */
#include "trainer/core/topics.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "trainer/catalogue/catalogue.h"
#include "trainer/core/tables.h"
#include "trainer/core/task.h"

namespace trainer {

std::int16_t topicCode = 0;
std::array<std::uint8_t, 11> tableSelection{};

std::int16_t parseTopicArgument(const char* arg) {
  if (!arg) return 0;
  while (*arg == ' ') ++arg;
  // Walks past sign and zeros for the checks only; arg still points at the sign, so strtol sees
  // it.
  const char* digits = arg;
  if (*digits == '+' || *digits == '-') ++digits;
  if (*digits == '\0') return 0;
  for (const char* c = digits; *c; ++c)
    if (!std::isdigit(static_cast<unsigned char>(*c))) return 0;
  // Leading zeros do not count towards the length: 00000401 is 401.
  while (digits[0] == '0' && digits[1] != '\0') ++digits;
  // Six digits fit even a 32-bit long, so strtol cannot overflow; 70000 passes here and falls to
  // the range test below.
  if (std::strlen(digits) > 6) return 0;
  long v = std::strtol(arg, nullptr, 10);
  if (v < -32768 || v > 32767) return 0;
  return static_cast<std::int16_t>(v);
}

namespace {

// Clears first, so that no row of an earlier code stays selected; {2, 3, 4} leaves 2, 3 and 4 at
// their own indexes and 0 elsewhere.
void selectRows(std::initializer_list<int> rows) {
  tableSelection.fill(0);
  for (int k : rows) tableSelection[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(k);
}

// Needs no clearing, since it overwrites each of the indexes 1 to 10; index 0 is no row.
void selectAll() {
  for (int k = 1; k <= 10; ++k) tableSelection[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(k);
}
}  // namespace

std::int16_t applyTableCode(std::int16_t code) {
  auto single = [](int k, const std::string& prompt, std::int16_t internal) {
    selectRows({k});
    task.promptLine = prompt;
    return internal;
  };
  auto group = [](std::initializer_list<int> rows, const char* prompt, std::int16_t internal) {
    selectRows(rows);
    task.promptLine = prompt;
    return internal;
  };
  auto all = [](const char* prompt, std::int16_t internal) {
    selectAll();
    task.promptLine = prompt;
    return internal;
  };
  if (code >= 101 && code <= 110) return single(code - 100, "Die " + std::to_string(code - 100) + "er Reihe", kSmallTable);
  // The row index and the factor shown differ by 10: 123 selects index 3 and reads "Die 13er
  // Reihe".
  if (code >= 121 && code <= 130) return single(code - 120, "Die " + std::to_string(code - 110) + "er Reihe", kLargeTable);
  if (code >= 141 && code <= 150) return single(code - 140, "Teilen durch " + std::to_string(code - 140), kDivisionTable);
  switch (code) {
    case 111: return group({2, 3, 4}, "Die Reihen 2, 3 und 4", kSmallTable);
    case 112: return group({5, 6, 7}, "Die Reihen 5, 6 und 7", kSmallTable);
    case 113: return group({8, 9, 10}, "Die Reihen 8, 9 und 10", kSmallTable);
    case 114: return all("Alle Reihen", kSmallTable);
    case 131: return group({1, 2, 3, 4}, "Die Reihen 11, 12, 13 und 14", kLargeTable);
    case 132: return group({5, 6, 7}, "Die Reihen 15, 16 und 17", kLargeTable);
    case 133: return group({8, 9, 10}, "Die Reihen 18, 19 und 20", kLargeTable);
    case 134: return all("Alle Reihen", kLargeTable);
    case 151: return group({2, 3, 4}, "Teilen durch 2, 3 und 4", kDivisionTable);
    case 152: return group({5, 6, 7}, "Teilen durch 5, 6 und 7", kDivisionTable);
    case 153: return group({8, 9, 10}, "Teilen durch 8, 9 und 10", kDivisionTable);
    case 154: return all("Teilen durch alle Zahlen", kDivisionTable);
    // Catalogue codes and unknown ones such as 115 end here, with tableSelection and the prompt
    // line left untouched.
    default: return code;
  }
}

std::span<const TopicEntry> allTopics() {
  // Built on the first call and never changed afterwards, so the returned span stays valid for
  // later callers.
  static const std::vector<TopicEntry> table = [] {
    std::vector<TopicEntry> t = {
        {kSmallTable, smallTableTopic}, {kLargeTable, largeTableTopic}, {kDivisionTable, divisionTableTopic}};
    using namespace catalogue;
    for (auto group : {numbersTo10(), numbersTo20(), tensAndSums(), tensAndUnitsTo100(), twoDigitEquations(),
                       chainsTo100(), sumsTo200AndTimes(), timesPlusBrackets(), timesDifferences(),
                       productsQuotients(), hundredsThousands(), tensHundreds(), threeFourDigits(),
                       largeAddSub(), multiplication(), division(), comparing(), digitDivisionChains(),
                       mixedBrackets(), largeEquations()})
      t.insert(t.end(), group.begin(), group.end());
    // runTopic's binary search depends on this order.
    std::sort(t.begin(), t.end(), [](const TopicEntry& a, const TopicEntry& b) { return a.code < b.code; });
    return t;
  }();
  return table;
}

void runTopic() {
  bool table = topicCode == kSmallTable || topicCode == kLargeTable || topicCode == kDivisionTable;
  // The internal table codes need a row; given directly they have none and are unknown.
  if (table && std::all_of(tableSelection.begin(), tableSelection.end(), [](auto v) { return v == 0; }))
    return;
  auto topics = allTopics();
  auto it = std::lower_bound(topics.begin(), topics.end(), topicCode,
                             [](const TopicEntry& e, std::int16_t c) { return e.code < c; });
  // lower_bound yields the first code not below the wanted one, so 12 would land on 21; the
  // equality test turns that into doing nothing.
  if (it != topics.end() && it->code == topicCode) it->routine();
}

}  // namespace trainer
