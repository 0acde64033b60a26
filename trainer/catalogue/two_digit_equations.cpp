// Topics 306..308: two-digit numbers and equations with a letter.
#include "platform/cp437/cp437.h"
#include "trainer/catalogue/catalogue.h"
#include "trainer/catalogue/variant_topic.h"

namespace trainer::catalogue {

namespace {
using pc::operator""_cp;
// A reference, not a copy: the lambdas below run after a draw and must read the slots as that draw
// left them.
const RandomPool& p = pool;

// digitA = 4 and digitB = 7 make 47.
int numberAB() { return 10 * p.digitA + p.digitB; }
int numberCD() { return 10 * p.digitC + p.digitD; }

// Sums may reach exactly 100, and differences stay at 1 or more. The last two rows compare digit
// by digit to avoid a carry or borrow: 42 + 35 passes, 47 + 35 is redrawn because 7 + 5 reaches
// 10, and 85 - 35 is redrawn because the units are equal.
constexpr Variant k306[] = {
    {[] { return 10 * p.digitA + p.numA > 100; },
     [] { ask(join(10 * p.digitA, " + ", p.numA, " = "), 10 * p.digitA + p.numA); }},
    {[] { return p.numA + 10 * p.digitA > 100; },
     [] { ask(join(p.numA, " + ", 10 * p.digitA, " = "), p.numA + 10 * p.digitA); }},
    {[] { return p.numA <= 10 * p.digitA; },
     [] { ask(join(p.numA, " - ", 10 * p.digitA, " = "), p.numA - 10 * p.digitA); }},
    {[] { return p.digitA + p.digitC >= 10 || p.digitB + p.digitD >= 10; },
     [] { ask(join(numberAB(), " + ", numberCD(), " = "), numberAB() + numberCD()); }},
    {[] { return p.digitA <= p.digitC || p.digitB <= p.digitD; },
     [] { ask(join(numberAB(), " - ", numberCD(), " = "), numberAB() - numberCD()); }},
};

// The first three rows ask for a difference, which the condition keeps at 1 or more: 23 + e = 57
// gives 34. The last two work backwards from the answer digitA: numA = 27 and digitA = 6 show 21 +
// a = 27, and the condition keeps the shown 21 from dropping below 1.
constexpr Variant k307[] = {
    {[] { return p.numB >= p.numA; },
     [] { ask(join("Wenn ", p.numB, " + e = ", p.numA, ",  so e ="), p.numA - p.numB); }},
    {[] { return p.numA <= p.digitA; },
     [] { ask(join("Wenn f + ", p.digitA, " = ", p.numA, ",  so f ="), p.numA - p.digitA); }},
    {[] { return p.numB >= p.numA; },
     [] { ask(join("Wenn i + ", p.numB, " = ", p.numA, ",  so i ="), p.numA - p.numB); }},
    {[] { return p.digitA >= p.numA; },
     [] { ask(join("Wenn ", p.numA - p.digitA, " + a = ", p.numA, ",  so a ="), p.digitA); }},
    {[] { return p.digitA >= p.numA; },
     [] { ask(join("Wenn x + ", p.numA - p.digitA, " = ", p.numA, ",  so x ="), p.digitA); }},
};

// In the b row the shown minuend is built from the answer: numA = 94 and digitA = 6 give 100 - b =
// 94, which just passes the limit. The h row limits its answer in the same way, and the k row
// keeps its difference at 1 or more.
constexpr Variant k308[] = {
    {[] { return p.numA + p.digitA > 100; },
     [] { ask(join("Wenn ", p.numA + p.digitA, " - b = ", p.numA, ",  so b ="), p.digitA); }},
    {[] { return p.numA <= p.numB; },
     [] { ask(join("Wenn ", p.numA, " - k = ", p.numB, ",  so k ="), p.numA - p.numB); }},
    {noRetry,
     [] { ask(join("Wenn d - ", p.digitA, " = ", p.numA, ",  so d ="), p.numA + p.digitA); }},
    {[] { return p.numA + p.numB > 100; },
     [] { ask(join("Wenn h - ", p.numB, " = ", p.numA, ",  so h ="), p.numA + p.numB); }},
};

// The title with an umlaut goes through _cp; the plain ASCII titles need no conversion.
constexpr VariantTopic kTopics[] = {
    {306, "+/- Aufgaben mit zweistelligen Zahlen, ohne Übertrag"_cp, k306},
    {307, "Wenn 23 + e = 57, so e = ?", k307},
    {308, "Wenn a + 6 = 27, so a = ? ", k308},
};
}  // namespace

std::span<const VariantTopic> twoDigitEquationsVariants() { return kTopics; }
std::span<const TopicEntry> twoDigitEquations() { return topicEntries<kTopics>(); }

}  // namespace trainer::catalogue
