// Topics 418..424: adding and subtracting three- and four-digit numbers, in writing and in
// the head.
#include "platform/cp437/cp437.h"
#include "trainer/catalogue/catalogue.h"
#include "trainer/catalogue/large_topic.h"

namespace trainer::catalogue::large {

namespace {
using pc::operator""_cp;
const RandomPool& p = pool;

// Topic 418 passes this text without the exclamation mark and topic 419 the one with it, so the
// two constants are not interchangeable.
constexpr std::string_view kWritten = "Addiere schriftlich";
constexpr std::string_view kWrittenMark = "Addiere schriftlich !";
constexpr std::string_view kInTheHead = "Addiere im Kopf !!!";
constexpr std::string_view kSubtractWritten = "Subtrahiere schriftlich !";

// A digit and the rest slot of the same letter share a place, so these never carry.
int digitsABC() { return 100 * p.digitA + 10 * p.digitB + p.digitC; }
// The counterpart of digitsABC: adding the two works place by place, which topics 418 and 422 rely
// on.
int restsABC() { return 100 * p.restA + 10 * p.restB + p.restC; }

// Sums built from digitsABC and restsABC stay free of carries, while those with numA and numB may
// carry. Only the fifth variant adds two numbers from numA and numB times 100, so it alone tests
// for a sum above 10000.
constexpr Variant k418[] = {
    {[] { askSum(100 * p.digitA + p.numA, p.numB, kWritten); }},
    {[] { askSum(digitsABC(), 1000 * p.digitD + restsABC(), kWritten); }},
    {[] { askSum(100 * p.digitA + p.numA, 100 * p.digitB + p.numB, kWritten); }},
    {[] { askSum(1000 * p.digitD + restsABC(), digitsABC(), kWritten); }},
    {[] { askSum(100 * p.numA + 10 * p.digitA, 100 * p.numB + 10 * p.digitB, kWritten); },
     [] { return 100 * p.numA + 10 * p.digitA + 100 * p.numB + 10 * p.digitB > 10000; }},
    {[] { askSum(1000 * p.digitD + digitsABC(), 1000 * p.restD + restsABC(), kWritten); }},
};

int thousandsHundredsA() { return 1000 * p.digitA + 100 * p.digitB; }
// Takes its hundreds from digitC and not from restB, so the hundreds can carry when added to
// thousandsHundredsA: 3800 + 4700 = 8500, while the thousands still come from a digit and its own
// rest.
int thousandsHundredsB() { return 1000 * p.restA + 100 * p.digitC; }

constexpr Variant k419[] = {
    {[] { askSum(100 * p.numA + p.numB, 100 * p.digitA + p.numE, kWrittenMark); },
     [] { return 100 * p.numA + p.numB + 100 * p.digitA + p.numE > 10000; }},
    // The size test leaves numA out, so the sum may pass 10000 by up to 98.
    {[] { askSum(thousandsHundredsA() + p.numA, thousandsHundredsB() + p.numB, kWrittenMark); },
     [] { return thousandsHundredsA() + thousandsHundredsB() + p.numB > 10000; }},
    {[] {
       // The retry test demands digitC + digitD above 10, which forces a carry out of the
       // hundreds, while tens and units pair a digit with its rest and stay below one. Digits 2,
       // 5, 7, 6 and rests 3, 4 give 725 + 634 = 1359.
       askSum(100 * p.digitC + 10 * p.digitA + p.digitB, 100 * p.digitD + 10 * p.restA + p.restB,
              kInTheHead);
     },
     [] { return p.digitC + p.digitD <= 10; }},
    {[] { askSum(10 * p.digitC + p.digitA, 10 * p.digitD + p.restA, kInTheHead); },
     [] { return p.digitC + p.digitD <= 10; }},
    {[] { askSum(1000 * p.digitD + 100 * p.digitA, 1000 * p.restD + 100 * p.digitB, kInTheHead); },
     [] {
       // Two demands at once: the hundreds must carry into the thousands, and the sum may not pass
       // 10000. 3700 + 4600 = 8300 is accepted, 3200 + 4600 is redrawn for want of a carry.
       return p.digitA + p.digitB <= 10 ||
              1000 * p.digitD + 100 * p.digitA + 1000 * p.restD + 100 * p.digitB > 10000;
     }},
};

int thousandsHundredsTens() { return 1000 * p.digitA + 100 * p.digitB + 10 * p.digitC; }

// Each task changes a single place. The retry tests of the two last variants compare just that
// place, so it never borrows and never becomes 0: digits 7, 8, 4, 5 give 7840 - 500 = 7340 and
// 7840 - 5000 = 2840.
constexpr Variant k420[] = {
    {[] { askDifference(1000 * p.digitA + 100 * p.digitB + p.numA, 100 * p.digitB); }},
    {[] { askSum(100 * p.restB, 1000 * p.digitA + 100 * p.digitB + p.numA); }},
    {[] { askDifference(thousandsHundredsTens(), 100 * p.digitD); },
     [] { return p.digitB <= p.digitD; }},
    {[] { askDifference(thousandsHundredsTens(), 1000 * p.digitD); },
     [] { return p.digitA <= p.digitD; }},
};

// Enough where the subtrahend is whole hundreds or thousands of digitB; equality counts as not
// larger, so the leading place never cancels out.
bool digitANotLarger() { return p.digitA <= p.digitB; }
bool numANotLarger() { return p.numA <= p.numB; }

// The two written variants compare the complete numbers rather than the leading parts, because
// equal leading digits may still give a valid task: 580 - 523 = 57 is kept, 523 - 580 is redrawn.
constexpr Variant k421[] = {
    {[] { askDifference(100 * p.digitA, 100 * p.digitB); }, digitANotLarger},
    {[] { askDifference(100 * p.digitA + p.numA, 100); }},
    {[] { askDifference(10 * p.numA, 10 * p.numB); }, numANotLarger},
    {[] { askDifference(100 * p.digitA + p.numA, 100 * p.digitB); }, digitANotLarger},
    {[] { askDifference(100 * p.digitA + p.numA, 100 * p.digitB + p.numB, kSubtractWritten); },
     [] { return 100 * p.digitA + p.numA <= 100 * p.digitB + p.numB; }},
    {[] { askDifference(1000 * p.digitA, 1000 * p.digitB); }, digitANotLarger},
    {[] { askDifference(100 * p.numA, 100 * p.numB); }, numANotLarger},
    {[] {
       askDifference(100 * p.numA + 10 * p.digitA, 100 * p.numB + 10 * p.digitB, kSubtractWritten);
     },
     [] { return 100 * p.numA + 10 * p.digitA <= 100 * p.numB + 10 * p.digitB; }},
    {[] { askDifference(100 * p.numA + p.numB, p.digitA); }},
};

// Topic 422: the minuend is the digits plus the rests place by place, the subtrahend the
// rests alone, so no place borrows.
constexpr Variant k422[] = {
    {[] { askDifference(digitsABC() + restsABC(), restsABC()); }},
    {[] { askDifference(1000 * p.digitD + digitsABC() + restsABC(), restsABC()); }},
    {[] {
      // Shifts the three-place numbers up by ten and puts the letter D in the units, again digit
      // plus rest. Digits 4, 2, 1, 2 and rests 3, 5, 6, 7 give 7779 - 3567 = 4212, so the digits
      // reappear as the result.
      askDifference(10 * (digitsABC() + restsABC()) + p.digitD + p.restD,
                    10 * restsABC() + p.restD);
    }},
};

int fourDigitsABnumA() { return 1000 * p.digitA + 100 * p.digitB + p.numA; }

// The first and last variants force a borrow: the leading place must be larger in the minuend and
// the rest smaller. 723 - 456 = 267 and 7200 - 4500 = 2700 qualify. The second only requires a
// result above 0.
constexpr Variant k423[] = {
    {[] { askDifference(100 * p.digitA + p.numA, 100 * p.digitB + p.numB); },
     [] { return p.digitA <= p.digitB || p.numA >= p.numB; }},
    {[] {
       askDifference(fourDigitsABnumA(), 1000 * p.digitC + 100 * p.digitD + p.numB,
                     kSubtractWritten);
     },
     [] { return fourDigitsABnumA() - (1000 * p.digitC + 100 * p.digitD + p.numB) <= 0; }},
    {[] { askDifference(fourDigitsABnumA(), 100 * p.digitD + p.numB, kSubtractWritten); }},
    {[] { askDifference(100 * p.digitA + p.numA, p.numB); }},
    {[] { askDifference(1000 * p.digitA + 100 * p.digitB, 1000 * p.digitC + 100 * p.digitD); },
     [] { return p.digitA <= p.digitC || p.digitB >= p.digitD; }},
};

// Topic 424: chains of three numbers, x + y - z and the like, whose result stays at 1000
// or below.
int hundredsNumE() { return 100 * p.digitA + p.numE; }

// The operators bring their own blanks, and the result is taken as given: it is not derived from
// op1 and op2, so a caller that changes a sign must change the result as well.
void chain(int x, std::string_view op1, int y, std::string_view op2, int z, int result) {
  ask(join(x, op1, y, op2, z, " = "), result);
}

// The limit of 1000 applies to the end result, not to the step before it: 960 + 84 - 70 passes
// through 1044 and is kept with 974. In the variants with plus and then minus, numA must exceed
// numB, so the result lies above the starting number.
constexpr Variant k424[] = {
    {[] { chain(hundredsNumE(), " + ", p.numA, " - ", p.numB, hundredsNumE() + p.numA - p.numB); },
     [] { return p.numA <= p.numB || hundredsNumE() + p.numA - p.numB > 1000; }},
    {[] {
       // The retry test cannot see this local, since both are separate functions without captures,
       // and spells y out again; the two expressions have to change together.
       int y = 100 * p.digitB + p.numA;
       chain(hundredsNumE(), " + ", y, " - ", p.numB, hundredsNumE() + y - p.numB);
     },
     [] { return p.numA <= p.numB || hundredsNumE() + 100 * p.digitB + p.numA - p.numB > 1000; }},
    {[] { chain(hundredsNumE(), " + ", p.numA, " + ", p.numB, hundredsNumE() + p.numA + p.numB); },
     [] { return hundredsNumE() + p.numA + p.numB > 1000; }},
    {[] { chain(hundredsNumE(), " - ", p.numA, " + ", p.numB, hundredsNumE() - p.numA + p.numB); },
     [] { return hundredsNumE() - p.numA + p.numB > 1000; }},
    {[] { chain(hundredsNumE(), " - ", p.numA, " - ", p.numB, hundredsNumE() - p.numA - p.numB); }},
};

constexpr Topic kTopics[] = {
    {418, "Addiere große Zahlen"_cp, k418},
    {419, "Addiere große Zahlen, mit Übertrag"_cp, k419},
    {420, "Addiere / subtrahiere große Zahlen"_cp, k420},
    {421, "Subtrahiere große Zahlen"_cp, k421},
    {422, "Subtrahiere ohne Übertrag"_cp, k422},
    {423, "Subtrahiere  mit Übertrag"_cp, k423},  // two blanks between the words
    {424, "765 + 35 - 76 = 724", k424},
};
}  // namespace

std::span<const Topic> largeAddSubTopics() { return kTopics; }

}  // namespace trainer::catalogue::large

namespace trainer::catalogue {
std::span<const TopicEntry> largeAddSub() { return large::topicEntries<large::kTopics>(); }
}  // namespace trainer::catalogue
