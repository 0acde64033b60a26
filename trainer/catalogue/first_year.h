#pragma once
// The topics of the first school year from 213 on: one generator per topic, digitA as the
// lead slot in lastLead, one table row per topic, run as a topic of one variant.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "trainer/catalogue/variant_topic.h"
#include "trainer/core/topics.h"

namespace trainer::catalogue {

struct FirstYearTopic {
  std::int16_t code;
  std::string_view title;
  bool (*retry)();        // drawn again while this holds, besides the lead
  void (*build)();        // the task from the pool just drawn
  bool relation = false;  // answered with a relation key
};

// The topic routine and its generator.
void runFirstYearTopic(const FirstYearTopic& topic);

// The forms shared by several topics.
void askSuccessor(std::int32_t x);
void askPredecessor(std::int32_t x);
void askComparison(std::int32_t x, std::int32_t y);

// The dispatch rows of a unit's table.
template <const auto& Topics>
std::span<const TopicEntry> firstYearEntries() {
  return tableEntries<Topics, runFirstYearTopic>();
}

}  // namespace trainer::catalogue
