// Topics 213..221: numbers to 20.
#include "platform/cp437/cp437.h"
#include "trainer/catalogue/catalogue.h"
#include "trainer/catalogue/first_year.h"

namespace trainer::catalogue {

namespace {
using pc::operator""_cp;
// Describes first-year topics between 10 and 20 as rows of a condition and a question. A condition
// that returns true rejects the drawn numbers, and the question then reads the same pool values.
// firstYearEntries turns the rows into catalogue entries.
const RandomPool& p = pool;

// In 215 a sum of exactly 20 is allowed, while 216 starts at 12. In 219 digitA must be below
// digitB, which forces the step across ten: 3 and 5 give 13 - 5 = 8. The trailing true marks the
// comparison.
const FirstYearTopic kTopics[] = {
    {213, "Vergleich von Zahlen bis 20 ", noRetry,
     [] { askComparison(p.digitA + 10, p.digitB + 10); }, true},
    {214, "Der Nachfolger einer Zahl von 10 bis 20", noRetry, [] { askSuccessor(p.digitA + 10); }},
    {215, "Plus-Aufgaben zwischen 10 und 20, ohne Übertrag"_cp,
     [] { return p.digitA + 10 + p.digitB > 20; }, [] { askSum(p.digitA + 10, p.digitB); }},
    {216, "Plus-Aufgaben zwischen 10 und 20, mit Übertrag"_cp,
     [] { return p.digitA + p.digitB <= 11; }, [] { askSum(p.digitA, p.digitB); }},
    {217, "Der Vorgänger einer Zahl von 10 bis 20"_cp, noRetry,
     [] { askPredecessor(p.digitA + 10); }},
    {218, "Minus-Aufgaben zwischen 10 und 20,ohne Zehnerübergang"_cp,
     [] { return p.digitA + p.digitB + 10 > 20; },
     [] { askDifference(p.digitA + p.digitB + 10, p.digitA); }},
    {219, "Minus-Aufgaben zwischen 10 und 20, mit Zehner-Übergang"_cp,
     [] { return p.digitA >= p.digitB; }, [] { askDifference(p.digitA + 10, p.digitB); }},
    {220, "Lange Minus-Aufgaben bis zur 20",
     [] { return p.digitA >= p.digitB + p.digitC || p.digitB + p.digitC >= p.digitA + 10; },
     [] {
       // The condition keeps the result between 1 and 9: digits 4, 3 and 5 give 14 - 3 - 5 = 6.
       int x = p.digitA + 10, y = p.digitB, z = p.digitC;
       ask(join(num(x), " - ", num(y), " - ", num(z), " = "), x - y - z);
     }},
    {221, "Das kleine Einmaleins bis 20", [] { return p.digitA * p.digitB > 20; },
     [] { ask(join(num(p.digitA), " x ", num(p.digitB), " = "), p.digitA * p.digitB); }},
};

}  // namespace

std::span<const TopicEntry> numbersTo20() { return firstYearEntries<kTopics>(); }

}  // namespace trainer::catalogue
