// Topics 407..411: adding and subtracting tens and hundreds in the head.
#include "trainer/catalogue/catalogue.h"
#include "trainer/catalogue/large_topic.h"

namespace trainer::catalogue::large {

namespace {
// Generates additions and subtractions in which chosen places do or do not cross a ten or hundred.
// Each variant places pool digits by their weight, and its optional second function rejects draws
// that miss the intended difficulty. Unlike the helpers' plain arithmetic, these conditions look
// at single digits, so changing a digit's place in a question means changing its condition as
// well.
const RandomPool& p = pool;

// The two numbers of topics 407 and 408, variants 1 and 2 of 407.
int tensUnitsAB() { return 10 * p.digitA + p.digitB; }
int tensUnitsCLow() { return 10 * p.digitC + p.lowA; }

// The sum needs a carry from the units and may not exceed 100, as in 38 + 25 = 63. The differences
// need lowA above digitB to force a borrow, as in 52 - 38 = 14.
constexpr Variant k407[] = {
    {[] { askSum(tensUnitsAB(), tensUnitsCLow()); },
     [] {
       return p.digitA + p.digitC >= 10 || p.digitB + p.lowA <= 9 ||
              tensUnitsAB() + tensUnitsCLow() >= 101;
     }},
    {[] { askDifference(tensUnitsAB(), tensUnitsCLow()); },
     [] { return tensUnitsAB() <= tensUnitsCLow() || p.digitB >= p.lowA; }},
    {[] { askDifference(p.digitB + 10, p.lowA); }, [] { return p.digitB >= p.lowA; }},
};

// Now the tens pass the hundred while the units do not carry, as in 62 + 71 = 133. The second row
// goes back across the hundred without a units borrow: 139 - 71 = 68.
constexpr Variant k408[] = {
    {[] { askSum(tensUnitsAB(), tensUnitsCLow()); },
     [] { return p.digitA + p.digitC <= 10 || p.digitB + p.lowA >= 9; }},
    {[] { askDifference(100 + 10 * p.digitA + p.lowA, 10 * p.digitC + p.digitB); },
     [] { return p.digitA >= p.digitC || p.lowA <= p.digitB; }},
    {[] { askDifference(100 + 10 * p.lowA + p.digitA, 10 * p.digitB); },
     [] { return p.lowA <= p.digitB; }},
};

int threeDigitsABC() { return 100 * p.digitA + 10 * p.digitB + p.digitC; }

// digitC serves both as units and as the number added: digits 3, 4 and 5 give 345 + 50 = 395. The
// conditions keep the changed place free of a carry or borrow.
constexpr Variant k409[] = {
    {[] { askSum(threeDigitsABC(), 10 * p.digitC); }, [] { return p.digitB + p.digitC >= 10; }},
    {[] { askSum(threeDigitsABC(), 100 * p.digitC); }, [] { return p.digitA + p.digitC >= 10; }},
    {[] { askDifference(100 * p.digitA + 10 * p.lowA + p.digitC, 10 * p.digitB); },
     [] { return p.lowA <= p.digitB; }},
    {[] { askDifference(100 * p.lowA + 10 * p.digitA + p.digitB, 100 * p.digitC); },
     [] { return p.lowA <= p.digitC; }},
};

// True means rejection, so the accepted draws are those that do borrow: 4 and 7 pass and lead to
// 240 - 70.
bool noBorrowB() { return p.digitB >= p.lowA; }

constexpr Variant k410[] = {
    {[] { askDifference(100 * p.digitA + 10 * p.digitB, 10 * p.lowA); }, noBorrowB},
    {[] { askDifference(1000 * p.digitA + 100 * p.digitB, 100 * p.lowA); }, noBorrowB},
};

// The sum may reach 1000 exactly. The last row needs no condition, because its answer is ten times
// lowA: lowA 6 and digitA 7 give 130 - 70 = 60.
constexpr Variant k411[] = {
    {[] { askSum(10 * p.numA, 10 * p.numB); }, [] { return p.numA + p.numB > 100; }},
    {[] { askDifference(10 * p.numA, 10 * p.numB); }, [] { return p.numA <= p.numB; }},
    {[] { askDifference(10 * (p.lowA + p.digitA), 10 * p.digitA); }},
};

constexpr Topic kTopics[] = {
    {407, "Addition / Subtraktion wie 45 + 37 = 92", k407},
    {408, "Addition / Subtraktion wie 68 + 71 = 139", k408},
    {409, "345 + 50,  395 - 50", k409},
    {410, "240 - 70 = 170,  2400 - 700 = 1700", k410},
    {411, "450 + 370 = 820,  820 - 370 = 450", k411},
};
}  // namespace

std::span<const Topic> tensHundredsTopics() { return kTopics; }

}  // namespace trainer::catalogue::large

namespace trainer::catalogue {
std::span<const TopicEntry> tensHundreds() { return large::topicEntries<large::kTopics>(); }
}  // namespace trainer::catalogue
