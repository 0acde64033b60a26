// Topics 301..305: tens and units to 100.
#include "platform/cp437/cp437.h"
#include "trainer/catalogue/catalogue.h"
#include "trainer/catalogue/variant_topic.h"

namespace trainer::catalogue {

namespace {
using pc::operator""_cp;
// Forms two-digit questions with and without crossing a ten, including missing terms and
// comparisons. Each variant first states when a draw is rejected, then builds the question and its
// answer from the same pool digits. tensUnits supplies the common starting number.
const RandomPool& p = pool;

// The two-digit number of digitA tens and digitB units.
int tensUnits() { return 10 * p.digitA + p.digitB; }

// In the second row digitA cancels out: 4 and 6 show 4 + 56 and expect 60.
constexpr Variant k301[] = {
    {noRetry, [] { ask(join(10 * p.digitA, " + ", p.digitB, " = "), 10 * p.digitA + p.digitB); }},
    {noRetry, [] { ask(join(p.digitA, " + ", 10 * p.digitB - p.digitA, " = "), 10 * p.digitB); }},
};

// The addition keeps the units below ten. The subtraction leaves at least 2 units, so 39 - 2
// passes but 33 - 2 does not.
constexpr Variant k302[] = {
    {[] { return p.digitB + p.digitC >= 10; },
     [] { ask(join(tensUnits(), " + ", p.digitC, " = "), tensUnits() + p.digitC); }},
    {[] { return p.digitB <= p.digitC + 1; },
     [] { ask(join(tensUnits(), " - ", p.digitC, " = "), tensUnits() - p.digitC); }},
};

// Both rows contain the same sum, so they share a condition. Units may add up to exactly 10.
constexpr Variant k303[] = {
    {[] { return p.digitB + p.digitC > 10; },
     [] {
       ask(join("Wenn a + ", p.digitC, " = ", tensUnits() + p.digitC, ",  so a ="), tensUnits());
     }},
    {[] { return p.digitB + p.digitC > 10; },
     [] {
       ask(join("Wenn e - ", p.digitC, " = ", tensUnits(), ",  so e ="), tensUnits() + p.digitC);
     }},
};

// Both sides start from the same two-digit number n.
constexpr Variant k304[] = {
    {noRetry,
     [] {
       // Only digitC and digitD decide the relation: n 29 with 6 and 7 compares 29 - 6 = 23 with
       // 22.
       int n = tensUnits();
       compareWith(join(n, " - ", p.digitC), n - p.digitC, n - p.digitD);
     }},
    {noRetry,
     [] {
       int n = tensUnits();
       compareWith(join(n, " + ", p.digitC), n + p.digitC, n + p.digitD);
     }},
};

// Units must add up to at least 11 with a total of at most 100, as in 38 + 5; the subtraction must
// borrow, as in 43 - 7.
constexpr Variant k305[] = {
    {[] { return p.digitB + p.digitC <= 10 || tensUnits() + p.digitC > 100; },
     [] { ask(join(tensUnits(), " + ", p.digitC, " = "), tensUnits() + p.digitC); }},
    {[] { return p.digitC <= p.digitB; },
     [] { ask(join(tensUnits(), " - ", p.digitC, " = "), tensUnits() - p.digitC); }},
};

constexpr VariantTopic kTopics[] = {
    {301, "30 + 6 = ?, 4 + 56 = ?", k301},
    {302, "73 + 5 = ?, 39 - 2 = ?, ohne Übertrag"_cp, k302},
    {303, "Wenn a + 6 = 27, so a = ? ", k303},
    {304, "Gilt 29 - 6 > 22 ?", k304, true},
    {305, "38+5=?, 43-7=?, Plus- und Minus-Aufgaben mit Übertrag"_cp, k305},
};
}  // namespace

std::span<const VariantTopic> tensAndUnitsTo100Variants() { return kTopics; }
std::span<const TopicEntry> tensAndUnitsTo100() { return topicEntries<kTopics>(); }

}  // namespace trainer::catalogue
