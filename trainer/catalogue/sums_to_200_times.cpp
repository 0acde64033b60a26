// Topics 313..319: two-digit sums to 200, the small times table and division.
#include "trainer/catalogue/catalogue.h"
#include "trainer/catalogue/variant_topic.h"

namespace trainer::catalogue {

namespace {
// Asks two-digit sums and differences, the times table and simple divisions. Each variant pairs a
// rejecting condition with a question, and both read the current pool. Subtractions and divisions
// are built backwards from a sum or product, so their answer is a number already drawn.
const RandomPool& p = pool;

// Both two-digit numbers are at least 11.
bool smallNumber() { return p.numA <= 10 || p.numB <= 10; }
int sum() { return p.numA + p.numB; }

void askSum() { ask(join(p.numA, " + ", p.numB, " = "), sum()); }
// Undoes the sum: numA 34 and numB 58 show 92 - 58 and expect 34.
void askDifference() { ask(join(sum(), " - ", p.numB, " = "), p.numA); }

constexpr Variant k313[] = {{[] { return smallNumber() || sum() > 100; }, askSum}};
// A sum of exactly 100 passes here and in k310's counterpart k313, since both comparisons are
// strict.
constexpr Variant k314[] = {{[] { return smallNumber() || sum() < 100; }, askSum}};
constexpr Variant k315[] = {{[] { return smallNumber() || sum() > 100; }, askDifference}};
constexpr Variant k316[] = {{[] { return smallNumber() || sum() < 100; }, askDifference}};
constexpr Variant k317[] = {
    {noRetry, [] { ask(join(p.digitA, " x ", p.digitB, " = "), p.digitA * p.digitB); }}};
constexpr Variant k318[] = {
    {noRetry, [] { ask(join(2 * p.digitA, " : 2 = "), p.digitA); }},
    {noRetry, [] { ask(join(10 * p.digitA, " : 10 = "), p.digitA); }},
};
// digitA 6 and digitB 7 show 42 : 7 and expect 6, so no remainder can occur.
constexpr Variant k319[] = {
    {noRetry, [] { ask(join(p.digitA * p.digitB, " : ", p.digitB, " = "), p.digitA); }}};

constexpr VariantTopic kTopics[] = {
    {313, "Plus-Aufgaben von  20 bis 100", k313},
    {314, "Plus-Aufgaben von 100 bis 200", k314},
    {315, "Minus-Aufgaben von  20 bis 100", k315},
    {316, "Minus-Aufgaben von 100 bis 200", k316},
    {317, "Das kleine Einmaleins", k317},
    {318, "Teilen durch 2 und 10", k318},
    {319, "Teil-Aufgaben", k319},
};
}  // namespace

std::span<const VariantTopic> sumsTo200AndTimesVariants() { return kTopics; }
std::span<const TopicEntry> sumsTo200AndTimes() { return topicEntries<kTopics>(); }

}  // namespace trainer::catalogue
