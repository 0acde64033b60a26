/*
 * Runs a topic from its table: beginTopic yields a variant number, and the variant it selects is
 * handed to runLeadVariant. Lookup by code walks the unit tables instead and returns a pointer
 * into them.
 */
#include "trainer/catalogue/variant_topic.h"

namespace trainer::catalogue {

void runVariant(const VariantTopic& topic, const Variant& variant) {
  runLeadVariant(variant.retry, variant.build, variant.keepsLead, topic.relation ? 2 : 0);
}

void runVariantTopic(const VariantTopic& topic) {
  auto count = static_cast<std::uint8_t>(topic.variants.size());
  std::uint8_t picked = beginTopic(count, topic.title);
  // Numbers start at 1, so variant 1 is index 0; a number outside 1..count generates no task.
  if (picked >= 1 && picked <= count) runVariant(topic, topic.variants[picked - 1u]);
}

const VariantTopic* findVariantTopic(std::int16_t code) {
  for (auto group :
       {tensAndUnitsTo100Variants(), twoDigitEquationsVariants(), chainsTo100Variants(),
        sumsTo200AndTimesVariants(), timesPlusBracketsVariants(), timesDifferencesVariants(),
        productsQuotientsVariants()})
    for (const VariantTopic& t : group)
      if (t.code == code) return &t;
  return nullptr;
}

}  // namespace trainer::catalogue
