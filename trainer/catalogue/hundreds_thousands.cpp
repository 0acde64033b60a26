// Topics 401..406: adding, subtracting and multiplying with whole hundreds and thousands.
#include "trainer/catalogue/catalogue.h"
#include "trainer/catalogue/large_topic.h"

namespace trainer::catalogue::large {

namespace {
const RandomPool& p = pool;

// Equal digits are redrawn too, so a difference of whole hundreds or thousands never comes out as
// 0 or below.
bool subtrahendNotSmaller() { return p.digitB >= p.digitA; }

constexpr Variant k401[] = {
    {[] { askSum(100, p.numA); }},
    {[] { askSum(p.numA, 100); }},
    {[] { askSum(100 * p.digitA, 100 * p.digitB); }},
    {[] { askDifference(100 * p.digitA, 100 * p.digitB); }, subtrahendNotSmaller},
};

constexpr Variant k402[] = {
    {[] { askProduct(p.digitA, 100); }},
    {[] { askProduct(100, p.digitA); }},
};

// The sum of two thousands is redrawn when the digits add up to more than 10, which caps it at
// 10000: 6000 + 4000 passes, 6000 + 5000 does not.
constexpr Variant k403[] = {
    {[] { askSum(1000, 100 * p.digitA); }},
    {[] { askSum(100 * p.digitA, 1000); }},
    {[] { askSum(1000 * p.digitA, 1000 * p.digitB); }, [] { return p.digitA + p.digitB > 10; }},
    {[] { askDifference(1000 * p.digitA, 1000 * p.digitB); }, subtrahendNotSmaller},
};

constexpr Variant k404[] = {
    {[] { askProduct(p.digitA, 1000); }},
    {[] { askProduct(1000, p.digitA); }},
};

// The last variant takes away exactly the tens it put in, leaving whole hundreds: digits 7 and 4
// give 740 - 40 = 700. The third has to break a hundred instead, 700 - 40 = 660.
constexpr Variant k405[] = {
    {[] { askSum(100 * p.digitA, 10 * p.digitB); }},
    {[] { askSum(10 * p.digitA, 100 * p.digitB); }},
    {[] { askDifference(100 * p.digitA, 10 * p.digitB); }},
    {[] { askDifference(100 * p.digitA + 10 * p.digitB, 10 * p.digitB); }},
};

// The same four shapes as topic 405 one place higher, with the two sums in the opposite order:
// digits 7 and 4 give 7000 - 400 = 6600 and 7400 - 400 = 7000.
constexpr Variant k406[] = {
    {[] { askSum(100 * p.digitA, 1000 * p.digitB); }},
    {[] { askSum(1000 * p.digitA, 100 * p.digitB); }},
    {[] { askDifference(1000 * p.digitA, 100 * p.digitB); }},
    {[] { askDifference(1000 * p.digitA + 100 * p.digitB, 100 * p.digitB); }},
};

constexpr Topic kTopics[] = {
    {401, "Addition mit 100", k401},     {402, "Multiplikation mit 100", k402},
    {403, "Addition mit 1000", k403},    {404, "Multiplikation mit 1000", k404},
    {405, "Hunderter und Zehner", k405}, {406, "Tausender und Hunderter", k406},
};
}  // namespace

std::span<const Topic> hundredsThousandsTopics() { return kTopics; }

}  // namespace trainer::catalogue::large

namespace trainer::catalogue {
std::span<const TopicEntry> hundredsThousands() { return large::topicEntries<large::kTopics>(); }
}  // namespace trainer::catalogue
