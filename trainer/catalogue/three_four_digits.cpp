// Topics 412..417: the places of three- and four-digit numbers.
#include "platform/cp437/cp437.h"
#include "trainer/catalogue/catalogue.h"
#include "trainer/catalogue/large_topic.h"

namespace trainer::catalogue::large {

namespace {
using pc::operator""_cp;
// Practises place value by assembling numbers from separately drawn digits and changing one or
// more places. A variant's question reads the pool, and where the digits could break the topic's
// carry rule a second function rejects the draw. Subtractions are often the reverse of an
// addition, with the sum shown first, so one condition can serve both directions. The topic table
// links each group of variants to its code and title.
const RandomPool& p = pool;

// Topic 412: a digit and the rest of the same letter never add up beyond 9, so the sums
// never carry.
int fourDigits() { return 1000 * p.digitA + 100 * p.digitB + 10 * p.digitC + p.digitD; }
// Leaves out restA, so a row that wants a thousands digit in the second number adds it itself.
// Digits 3, 2, 4, 1 and rests 5, 3, 6 give 3241 + 536 = 3777.
int threeRests() { return 100 * p.restB + 10 * p.restC + p.restD; }

constexpr Variant k412[] = {
    {[] { askSum(fourDigits(), threeRests()); }},
    {[] { askSum(threeRests(), fourDigits()); }},
    {[] { askSum(fourDigits(), 1000 * p.restA + threeRests()); }},
    {[] { askSum(100 * p.digitB + 10 * p.digitC + p.digitD, threeRests()); }},
};

constexpr Variant k413[] = {
    {[] {
      ask(join(100 * p.digitA, " + ", 10 * p.digitB, " + ", p.digitC, " = "),
          100 * p.digitA + 10 * p.digitB + p.digitC);
    }},
    {[] { askSum(100 * p.digitA, p.numA); }},
    {[] {
      // Shows the place values as factors, but expects the same number as the first row: 4, 2 and
      // 8 give 428.
      ask(join(p.digitA, " x 100 + ", p.digitB, " x 10 + ", p.digitC, " = "),
          100 * p.digitA + 10 * p.digitB + p.digitC);
    }},
};

// Small steps around round numbers: digitA 3 and smallA 4 give 300 - 4 = 296 and 2996 + 4 = 3000.
// Several rows subtract smallA beforehand so that adding it lands on the round number.
constexpr Variant k414[] = {
    {[] { askDifference(100 * p.digitA + p.numA, 100 * p.digitA); }},
    {[] { askDifference(100 * p.digitA + p.smallA, 100 * p.digitA); }},
    {[] { askDifference(100 * p.digitA, 100 * p.digitA - p.smallA); }},
    {[] { askSum(100 * p.digitA, p.smallA); }},
    {[] { askSum(100 * p.digitA + p.smallA, p.smallB); }},
    {[] { askSum(1000 * p.digitA - p.smallA, p.smallA); }},
    {[] { askDifference(1000 * p.digitA + p.smallA, p.smallA); }},
    {[] { askSum(1000 * p.digitA + p.smallA, p.smallB); }},
    {[] { askSum(1000 * p.digitA + 100 * p.digitB - p.smallA, p.smallA); }},
    {[] { askDifference(1000 * p.digitA + p.numA, 1000 * p.digitA); }},
    {[] { askDifference(1000 * p.digitA + p.numA, p.numA); }},
    {[] { askSum(100 * p.numA + 10 * p.digitA - p.smallA, p.smallA); }},
};

constexpr Variant k415[] = {
    {[] {
      ask(join(1000 * p.digitA, " + ", 100 * p.digitB, " + ", 10 * p.digitC, " + ", p.digitD,
               " = "),
          fourDigits());
    }},
    {[] { askSum(1000 * p.digitA, 100 * p.digitB + p.numA); }},
};

// Topic 416: the units always cross a ten.
bool unitsStayBelowTen() { return p.digitA + p.digitB <= 10; }
int thousandsAndTwoDigits() { return 1000 * p.digitC + 10 * p.numA + p.digitA; }

// The condition also rejects a units sum of exactly 10. digitC 6, numA 42, digitA 8 and digitB 4
// give 6428 + 4 = 6432; the subtraction rows add digitB to the minuend first, so they cross the
// same ten backwards.
constexpr Variant k416[] = {
    {[] { askSum(10 * p.numA + p.digitA, p.digitB); }, unitsStayBelowTen},
    {[] { askSum(thousandsAndTwoDigits(), p.digitB); }, unitsStayBelowTen},
    {[] { askDifference(10 * p.numA + p.digitA + p.digitB, p.digitB); }, unitsStayBelowTen},
    {[] { askDifference(thousandsAndTwoDigits() + p.digitB, p.digitB); }, unitsStayBelowTen},
};

// Topic 417: the changed place never carries or borrows.
int threeDigitsABC() { return 100 * p.digitA + 10 * p.digitB + p.digitC; }
// Serves the subtraction too, because its minuend already contains the added tens: 428 + 50 = 478
// and 478 - 50 = 428 use the same digits.
bool tensCarry() { return p.digitB + p.digitD >= 10; }
bool hundredsCarry() { return p.digitA + p.digitD >= 10; }

// Rows with numA change only the hundreds, so they check digitA and digitD and leave the last two
// places alone.
constexpr Variant k417[] = {
    {[] { askSum(threeDigitsABC(), 10 * p.digitD); }, tensCarry},
    {[] { askSum(100 * p.digitA + p.numA, 100 * p.digitD); }, hundredsCarry},
    {[] { askDifference(threeDigitsABC() + 10 * p.digitD, 10 * p.digitD); }, tensCarry},
    {[] { askDifference(100 * p.digitA + p.numA + 100 * p.digitD, 100 * p.digitD); },
     hundredsCarry},
};

constexpr Topic kTopics[] = {
    {412, "Addition ohne Übertrag"_cp, k412},
    {413, "Dreistellige Zahlen", k413},
    {414, "Knifflig um 1000", k414},
    {415, "Vierstellige Zahlen", k415},
    {416, "6428 + 4 = 6432,  6432 - 4 = 6428 ...", k416},
    {417, "428 + 50 = 478,  478 - 50 = 428 ...", k417},
};
}  // namespace

std::span<const Topic> threeFourDigitsTopics() { return kTopics; }

}  // namespace trainer::catalogue::large

namespace trainer::catalogue {
// Builds the entries from the same table that threeFourDigitsTopics exposes, so a topic added to
// kTopics reaches both.
std::span<const TopicEntry> threeFourDigits() { return large::topicEntries<large::kTopics>(); }
}  // namespace trainer::catalogue
