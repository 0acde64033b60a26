// Topics 429..432: division without remainder, every dividend built as a product.
#include "trainer/catalogue/catalogue.h"
#include "trainer/catalogue/large_topic.h"

namespace trainer::catalogue::large {

namespace {
const RandomPool& p = pool;

constexpr Variant k429[] = {
    {[] { askQuotient(p.digitA * p.digitB, p.digitB, p.digitA); }},
};

constexpr Variant k430[] = {
    {[] { askQuotient(10 * p.digitA, 10, p.digitA); }},
    {[] { askQuotient(100 * p.digitA, 10, 10 * p.digitA); }},
    {[] { askQuotient(10 * p.numA, 10, p.numA); }},
    {[] { askQuotient(1000 * p.digitA, 10, 100 * p.digitA); }},
    {[] { askQuotient(100 * p.numA + 10 * p.digitA, 10, 10 * p.numA + p.digitA); }},
};

constexpr Variant k431[] = {
    {[] { askQuotient(100 * p.digitA, 100, p.digitA); }},
    {[] { askQuotient(1000 * p.digitA, 100, 10 * p.digitA); }},
    {[] { askQuotient(100 * p.numA, 100, p.numA); }},
};

// The halving variants of topic 432 work with the halves of digitA and digitB, kept small
// enough for the product to stay at 9 or below. The halves replace the digits in the pool,
// so the half of digitA becomes the lead.
bool halvesTooLarge() { return (p.digitA / 2) * (p.digitB / 2) > 10; }
void halveDigits() {
  pool.digitA = static_cast<std::uint8_t>(pool.digitA / 2);
  pool.digitB = static_cast<std::uint8_t>(pool.digitB / 2);
}

constexpr Variant k432[] = {
    {[] {
       halveDigits();
       askQuotient(100 * p.digitA * p.digitB, p.digitB, 100 * p.digitA);
     },
     halvesTooLarge},
    {[] { askQuotient(10 * p.digitA * p.digitB, p.digitA, 10 * p.digitB); }},
    {[] { askQuotient(100 * p.digitA * p.digitB, p.digitA, 100 * p.digitB); }},
    {[] {
       halveDigits();
       askQuotient(10 * p.digitA * p.digitB, p.digitB, 10 * p.digitA);
     },
     halvesTooLarge},
    {[] {
       halveDigits();
       askQuotient(10 * p.digitA * p.digitB, 10 * p.digitB, p.digitA);
     },
     halvesTooLarge},
    {[] { askQuotient(10 * p.digitA * p.digitB, p.digitB, 10 * p.digitA); }},
    {[] { askQuotient(10 * p.digitA * p.digitB, 10 * p.digitB, p.digitA); }},
};

constexpr Topic kTopics[] = {
    {429, "Dividiere: 56 : 7 = 8", k429},
    {430, "Dividiere durch 10", k430},
    {431, "Dividiere durch 100", k431},
    {432, "400 : 2 = 100,  4900 : 7 = 700 ...", k432},
};
}  // namespace

std::span<const Topic> divisionTopics() { return kTopics; }

}  // namespace trainer::catalogue::large

namespace trainer::catalogue {
std::span<const TopicEntry> division() { return large::topicEntries<large::kTopics>(); }
}  // namespace trainer::catalogue
