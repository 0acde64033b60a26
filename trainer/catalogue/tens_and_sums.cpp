// Topics 222..234: tens, large numbers and comparisons of sums.
#include "platform/cp437/cp437.h"
#include "trainer/catalogue/catalogue.h"
#include "trainer/catalogue/first_year.h"

namespace trainer::catalogue {

namespace {
using pc::operator""_cp;
// Covers whole tens, neighbours of larger numbers, missing terms and comparisons of sums. Each row
// gives a condition that rejects a draw and a question built from the accepted pool values. The
// helpers above the table hold conditions and side values that are used more than once. Rows that
// ask for a relation end in true.
const RandomPool& p = pool;

// Tests the digits instead of the tens: 6 and 5 would give 60 + 50 = 110, while a sum of exactly
// 100 passes.
bool tensAbove100() { return p.digitA + p.digitB > 10; }
bool sumUpTo11() { return p.digitA + p.digitB <= 11; }

// 233: both sides a teen plus a digit.
int left233() { return p.digitB + 10 + p.digitC; }
// Shares digitC + 10 with left233, so which side is larger depends only on digitA and digitB.
int right233() { return p.digitA + p.digitC + 10; }

const FirstYearTopic kTopics[] = {
    {222, "Vergleiche mit Zehnern", noRetry, [] { askComparison(10 * p.digitA, 10 * p.digitB); },
     true},
    {223, "Plus-Aufgaben mit Zehnern", tensAbove100, [] { askSum(10 * p.digitA, 10 * p.digitB); }},
    {224, "Minus-Aufgaben mit Zehnern", tensAbove100,
     [] { askDifference(10 * (p.digitA + p.digitB), 10 * p.digitA); }},
    {225, "Mal-Aufgaben mit Zehnern", noRetry,
     [] { ask(join(num(p.digitA), " x 10 = "), 10 * p.digitA); }},
    {226, "Mal- und Plus-Aufgaben mit 10", noRetry,
     [] { ask(join(num(p.digitA), " x 10 + ", num(p.digitB), " = "), 10 * p.digitA + p.digitB); }},
    {227, "Der Nachfolger einer großen Zahl"_cp, noRetry, [] { askSuccessor(p.numA); }},
    {228, "Der Vorgänger einer großen Zahl"_cp, noRetry, [] { askPredecessor(p.numA); }},
    {229, "Vergleiche, gilt 54 < 58 ?", noRetry,
     [] { askComparison(10 * p.digitC + p.digitA, 10 * p.digitC + p.digitB); }, true},
    {230, "Vergleich von großen Zahlen "_cp, noRetry, [] { askComparison(p.numA, p.numB); }, true},
    {231, "Wenn 15 - m = 6, so m = ? ", sumUpTo11,
     [] {
       // digitA 6 and digitB 9 show 15 - m = 6 and expect 9.
       ask(join("Wenn ", num(p.digitA + p.digitB), " - m = ", num(p.digitA), ",  so m ="),
           p.digitB);
     }},
    {232, "Wenn 6 + u = 13, so u = ? ", sumUpTo11,
     [] {
       ask(join("Wenn ", num(p.digitA), " + u = ", num(p.digitA + p.digitB), ",  so u ="),
           p.digitB);
     }},
    {233, "Gilt 14 + 3 < 5 + 13 ?", [] { return left233() > 20 || right233() > 20; },
     [] {
       // Digits 5, 1 and 3 for A, B and C compare 11 + 3 = 14 with 5 + 13 = 18. The texts group
       // the terms differently from the helpers, but the values agree.
       setRelationTask(kRelationPrompt, join(num(p.digitB + 10), " + ", num(p.digitC)),
                       join(num(p.digitA), " + ", num(p.digitC + 10)), left233(), right233());
     },
     true},
    {234, "Gilt 6 + 9 < 19 - 5 ?", noRetry,
     [] {
       // The halving rounds down: digitB 9 and digitC 9 give 19 - 9. The rounded v must serve both
       // the text and the value.
       int u = p.digitC + 10, v = (p.digitB + 10) / 2;
       setRelationTask(kRelationPrompt, join(num(p.digitA), " + ", num(p.digitB)),
                       join(num(u), " - ", num(v)), p.digitA + p.digitB, u - v);
     },
     true},
};

}  // namespace

std::span<const TopicEntry> tensAndSums() { return firstYearEntries<kTopics>(); }

}  // namespace trainer::catalogue
