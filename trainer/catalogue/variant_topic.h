#pragma once
// Catalogue topics whose generators all lead with digitA in lastLead: each topic is a table
// of variants, one generator each, so that one runner serves them all.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "trainer/catalogue/common.h"
#include "trainer/core/topics.h"

namespace trainer::catalogue {

// One generator: its retry condition besides the lead, and the task built from the pool.
struct Variant {
  bool (*retry)();
  void (*build)();
  bool keepsLead = false;  // leaves lastLead as the task before set it
};

struct VariantTopic {
  std::int16_t code;
  std::string_view title;
  std::span<const Variant> variants;
  bool relation = false;  // answered with a relation key
};

inline bool noRetry() { return false; }

// A relation task whose right side is one number.
inline void compareWith(std::string_view left, std::int32_t leftValue, std::int32_t right) {
  setRelationTask(kRelationPrompt, left, join(right), leftValue, right);
}

// The letters of the mixed-operation topics (320..332) for the slots of the pool just drawn.
namespace letters {
inline int x() { return pool.digitA; }
inline int y() { return pool.digitB; }
inline int z() { return pool.digitC; }
inline int d() { return pool.digitD; }
inline int w() { return pool.lowA; }
inline int s() { return pool.smallA; }
inline int t() { return pool.smallB; }
inline int n() { return pool.numA; }
}  // namespace letters

// The generator: answer mode, the draw while digitA equals lastLead or retry() holds, the
// task, and lastLead := digitA unless the variant keeps it.
void runVariant(const VariantTopic& topic, const Variant& variant);

// The topic routine: variant count and title, then the generator picked.
void runVariantTopic(const VariantTopic& topic);

// The variant tables of each unit, in ascending codes.
std::span<const VariantTopic> tensAndUnitsTo100Variants();  // 301..305
std::span<const VariantTopic> twoDigitEquationsVariants();  // 306..308
std::span<const VariantTopic> chainsTo100Variants();        // 309..312
std::span<const VariantTopic> sumsTo200AndTimesVariants();  // 313..319
std::span<const VariantTopic> timesPlusBracketsVariants();  // 320..323
std::span<const VariantTopic> timesDifferencesVariants();   // 324..326
std::span<const VariantTopic> productsQuotientsVariants();  // 327..332

// The table of a code of these units, or nullptr.
const VariantTopic* findVariantTopic(std::int16_t code);

// The dispatch rows of a unit's topic table, one routine per row.
template <const auto& Topics>
std::span<const TopicEntry> topicEntries() {
  return tableEntries<Topics, runVariantTopic>();
}

}  // namespace trainer::catalogue
