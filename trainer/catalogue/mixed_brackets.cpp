// Topics 441..444: order of operations with large numbers, and brackets worked first.
#include "trainer/catalogue/catalogue.h"
#include "trainer/catalogue/large_topic.h"

namespace trainer::catalogue::large {

namespace {
const RandomPool& p = pool;

// Topic 441: x = 100*digitA, y = digitB, z = 10*digitC in variants 1 and 2.
int hundredsA() { return 100 * p.digitA; }
int tensC() { return 10 * p.digitC; }

// The answers rely on C++ giving multiplication the same precedence as the printed task, so the
// expression mirrors the text. Variants with a minus carry a retry test that repeats the numbers
// of the build and also redraws a result of 0.
constexpr Variant k441[] = {
    {[] {
      ask(join(hundredsA(), " + ", p.digitB, " x ", tensC(), " = "),
          hundredsA() + p.digitB * tensC());
    }},
    {[] {
      ask(join(tensC(), " x ", p.digitB, " + ", hundredsA(), " = "),
          hundredsA() + p.digitB * tensC());
    }},
    {[] {
      // The same y is both multiplied and added, so the result is one more y than the factor says:
      // digits 4 and 3 give 4 x 300 + 300 = 1500.
      int y = 100 * p.digitB;
      ask(join(p.digitA, " x ", y, " + ", y, " = "), p.digitA * y + y);
    }},
    {[] {
      int y = 100 * p.digitB;
      ask(join(y, " + ", y, " x ", p.digitA, " = "), y + y * p.digitA);
    }},
    {[] {
       // numA 12 with digits 7 and 9 gives 1200 - 7 x 90 = 570; numA 5 would give 500 - 630 and is
       // drawn again.
       int x = 100 * p.numA, z = 10 * p.digitB;
       ask(join(x, " - ", p.digitA, " x ", z, " = "), x - p.digitA * z);
     },
     [] { return 100 * p.numA <= p.digitA * 10 * p.digitB; }},
    {[] {
       // z is in thousands while the product is in hundreds, so many draws can fail the test:
       // digits 8, 6, 3 give 800 x 6 - 3000 = 1800, but digits 2, 6, 3 give 1200 - 3000 and are
       // redrawn.
       int z = 1000 * p.digitC;
       ask(join(hundredsA(), " x ", p.digitB, " - ", z, " = "), hundredsA() * p.digitB - z);
     },
     [] { return 1000 * p.digitC >= hundredsA() * p.digitB; }},
    {[] {
       int y = 100 * p.digitB, z = 100 * p.digitC;
       ask(join(p.digitA, " x ", y, " - ", z, " = "), p.digitA * y - z);
     },
     [] { return 100 * p.digitC >= p.digitA * 100 * p.digitB; }},
};

// Topic 442, variants 1 to 8: x = 100*digitA, y = 100*digitB, z = digitC.
int hundredsB() { return 100 * p.digitB; }
// Tests the finished product, not the bracket: (600 + 500) x 9 = 9900 is kept, (600 + 600) x 9 =
// 10800 is redrawn.
bool bracketSumTooLarge() { return (hundredsA() + hundredsB()) * p.digitC > 10000; }
// Keeps the bracket itself above 0; numANotLarger does the same for the brackets made of tens.
bool digitANotLarger() { return p.digitA <= p.digitB; }
bool numANotLarger() { return p.numA <= p.numB; }

// The first four variants write one sum in four orders with one answer, the multiplication first
// each time. The next four put the same letters in brackets, where the addition or subtraction
// comes first: digits 4, 2, 3 give 400 + 200 x 3 = 1000 but (400 + 200) x 3 = 1800.
constexpr Variant k442[] = {
    {[] {
      ask(join(hundredsA(), " + ", hundredsB(), " x ", p.digitC, " = "),
          hundredsA() + hundredsB() * p.digitC);
    }},
    {[] {
      ask(join(hundredsA(), " + ", p.digitC, " x ", hundredsB(), " = "),
          hundredsA() + hundredsB() * p.digitC);
    }},
    {[] {
      ask(join(p.digitC, " x ", hundredsB(), " + ", hundredsA(), " = "),
          hundredsA() + hundredsB() * p.digitC);
    }},
    {[] {
      ask(join(hundredsB(), " x ", p.digitC, " + ", hundredsA(), " = "),
          hundredsA() + hundredsB() * p.digitC);
    }},
    {[] {
       ask(join("(", hundredsA(), " + ", hundredsB(), ") x ", p.digitC, " = "),
           (hundredsA() + hundredsB()) * p.digitC);
     },
     bracketSumTooLarge},
    {[] {
       ask(join(p.digitC, " x (", hundredsA(), " + ", hundredsB(), ") = "),
           (hundredsA() + hundredsB()) * p.digitC);
     },
     bracketSumTooLarge},
    {[] {
       ask(join("(", hundredsA(), " - ", hundredsB(), ") x ", p.digitC, " = "),
           (hundredsA() - hundredsB()) * p.digitC);
     },
     digitANotLarger},
    {[] {
       ask(join(p.digitC, " x (", hundredsA(), " - ", hundredsB(), ") = "),
           (hundredsA() - hundredsB()) * p.digitC);
     },
     digitANotLarger},
    // Two blanks between the bracket and the x.
    {[] {
       ask(join("(", 10 * p.numA, " - ", 10 * p.numB, ")  x ", p.digitA, " = "),
           (10 * p.numA - 10 * p.numB) * p.digitA);
     },
     numANotLarger},
    {[] {
       ask(join(p.digitA, " x (", 10 * p.numA, " - ", 10 * p.numB, ") = "),
           (10 * p.numA - 10 * p.numB) * p.digitA);
     },
     numANotLarger},
};

// Topic 443: the dividends are products of the divisor.
int tensAB() { return 10 * p.digitA * p.digitB; }
// Contains both digits as factors, so it divides evenly by either: topic 443 divides it by digitB,
// topic 444 by digitA.
int hundredsAB() { return 100 * p.digitA * p.digitB; }

// The answers leave the division out, because the divisor cancels against a factor of the
// dividend. They must be adapted by hand if a dividend or divisor changes.
constexpr Variant k443[] = {
    {[] { ask(join(tensAB(), " : ", p.digitB, " + ", p.numA, " = "), 10 * p.digitA + p.numA); }},
    {[] { ask(join(p.numA, " + ", tensAB(), " : ", p.digitB, " = "), 10 * p.digitA + p.numA); }},
    {[] {
      ask(join(hundredsAB(), " : ", p.digitB, " + ", 10 * p.numA, " = "),
          100 * p.digitA + 10 * p.numA);
    }},
    {[] {
      ask(join(10 * p.numA, " + ", hundredsAB(), " : ", p.digitB, " = "),
          100 * p.digitA + 10 * p.numA);
    }},
    {[] {
      // The tens of digitC are added before printing and taken off again in the task, so the
      // bracket always returns to tensAB: digits 4, 6, 7 give (310 - 70) : 6 = 40.
      ask(join("(", tensAB() + 10 * p.digitC, " - ", 10 * p.digitC, ") : ", p.digitB, " = "),
          10 * p.digitA);
    }},
    {[] {
      ask(join(hundredsAB(), " : ", p.digitB, " - ", 10 * p.digitC, " = "),
          100 * p.digitA - 10 * p.digitC);
    }},
    {[] {
      // Here digitC is the divisor and cancels. The dividend may exceed the first number without
      // harm, since only the quotient is subtracted: digits 3, 8, 4 give 3000 - 3200 : 4 = 2200.
      ask(join(1000 * p.digitA, " - ", 100 * p.digitB * p.digitC, " : ", p.digitC, " = "),
          1000 * p.digitA - 100 * p.digitB);
    }},
};

int hundredsAC() { return 100 * p.digitA * p.digitC; }

// Both terms in the bracket share the factor digitA, so the division can be done term by term:
// digits 6, 5, 3 give (3000 + 1800) : 6 = 800 and (3000 - 1800) : 6 = 200. The second needs digitB
// above digitC to stay positive.
constexpr Variant k444[] = {
    {[] {
      ask(join("(", hundredsAB(), " + ", hundredsAC(), ") : ", p.digitA, " = "),
          100 * p.digitB + 100 * p.digitC);
    }},
    {[] {
       ask(join("(", hundredsAB(), " - ", hundredsAC(), ") : ", p.digitA, " = "),
           100 * p.digitB - 100 * p.digitC);
     },
     [] { return p.digitB <= p.digitC; }},
};

constexpr Topic kTopics[] = {
    {441, "400 + 5 x 30 = 400 + 150 = 550", k441},
    {442, "400 + 600 x 3 = 400 + 1800 = 2200", k442},
    {443, "5000 - 4200 : 7 = 5000 - 600 = 4400", k443},
    {444, "(2100 + 1400) : 7 = 3500 : 7 = 500", k444},
};
}  // namespace

std::span<const Topic> mixedBracketsTopics() { return kTopics; }

}  // namespace trainer::catalogue::large

namespace trainer::catalogue {
// Each unit has its own kTopics in an unnamed namespace, and large::kTopics finds the one of this
// unit; the rows follow the order of that table.
std::span<const TopicEntry> mixedBrackets() { return large::topicEntries<large::kTopics>(); }
}  // namespace trainer::catalogue
