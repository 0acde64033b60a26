// Topics 445 and 446: equations in which one number is a letter; the literal pieces carry
// the letter, and the answer is its value.
#include "trainer/catalogue/catalogue.h"
#include "trainer/catalogue/large_topic.h"

namespace trainer::catalogue::large {

namespace {
const RandomPool& p = pool;

// Caps the sums below: with at most 10 from both digits, tensSum stays within 100, hundredsSum
// within 1000 and thousandsSum within 10000.
bool digitSumAboveTen() { return p.digitA + p.digitB > 10; }
int thousandsSum() { return 1000 * p.digitA + 1000 * p.digitB; }
int hundredsSum() { return 100 * p.digitA + 100 * p.digitB; }
int tensSum() { return 10 * p.digitA + 10 * p.digitB; }

// Each equation is built backwards from its solution: the known numbers are put together so that
// the letter stands for a round value, which is then passed as the answer. The letter itself is
// only text inside the literals, so its two places in a literal must agree.
constexpr Variant k445[] = {
    {[] {
       // The retry test keeps the tens of y and of the answer below 100 together, so the hundreds
       // digit is the same on both sides: digits 3, 1, 5 give 360 - a = 310 with a = 50.
       int y = 100 * p.digitA + 10 * p.digitB;
       ask(join("Wenn ", y + 10 * p.digitC, " - a = ", y, ", so a = "), 10 * p.digitC);
     },
     [] { return p.digitB + p.digitC >= 10; }},
    // The test on digitC keeps digitB at 7 or below, although digitC is not shown.
    {[] {
       ask(join("Wenn b - ", 100 * p.digitA, " = ", 100 * p.digitB, ", so b = "),
           100 * p.digitA + 100 * p.digitB);
     },
     [] { return p.digitB + p.digitC >= 10; }},
    {[] {
       ask(join("Wenn ", 1000 * p.digitA, " + c = ", thousandsSum(), ", so c = "), 1000 * p.digitB);
     },
     digitSumAboveTen},
    {[] {
       ask(join("Wenn d + ", 1000 * p.digitA, " = ", thousandsSum(), ", so d = "), 1000 * p.digitB);
     },
     digitSumAboveTen},
    {[] {
       // The letter replaces the first part of the sum here, so the answer comes from digitA,
       // while the variants around it ask for the part from digitB.
       ask(join("Wenn ", thousandsSum(), " = e + ", 1000 * p.digitB, ", so e = "), 1000 * p.digitA);
     },
     digitSumAboveTen},
    {[] {
       ask(join("Wenn ", 100 * p.digitA, " + f = ", hundredsSum(), ", so f = "), 100 * p.digitB);
     },
     digitSumAboveTen},
    {[] {
       ask(join("Wenn g + ", 100 * p.digitA, " = ", hundredsSum(), ", so g = "), 100 * p.digitB);
     },
     digitSumAboveTen},
    {[] {
      // This one and the next use the same two numbers with opposite signs, so the answers lie on
      // either side of the thousands: digits 4 and 7 give h = 4700 and i = 3300.
      ask(join("Wenn h - ", 100 * p.digitB, " = ", 1000 * p.digitA, ", so h = "),
          1000 * p.digitA + 100 * p.digitB);
    }},
    {[] {
      ask(join("Wenn i + ", 100 * p.digitB, " = ", 1000 * p.digitA, ", so i = "),
          1000 * p.digitA - 100 * p.digitB);
    }},
};

// The same construction with tens. Variants adding two digits keep the cap of digitSumAboveTen;
// those built on numA have no upper limit.
constexpr Variant k446[] = {
    {[] { ask(join("Wenn ", 10 * p.digitA, " + r = ", tensSum(), ", so r = "), 10 * p.digitB); },
     digitSumAboveTen},
    {[] { ask(join("Wenn k + ", 10 * p.digitA, " = ", tensSum(), ", so k = "), 10 * p.digitB); },
     digitSumAboveTen},
    {[] {
       ask(join("Wenn ", hundredsSum(), " - l = ", 100 * p.digitA, ", so l = "), 100 * p.digitB);
     },
     digitSumAboveTen},
    {[] {
      ask(join("Wenn m - ", 10 * p.digitA, " = ", 10 * p.numA, ", so m = "),
          10 * p.numA + 10 * p.digitA);
    }},
    {[] {
      ask(join("Wenn n + ", 10 * p.numA, " = ", 10 * p.numA + 10 * p.digitA, ", so n = "),
          10 * p.digitA);
    }},
    {[] {
       // numB has to be strictly larger, or o would be 0 or negative: numA 23 and numB 41 give 230
       // + o = 410 with o = 180.
       ask(join("Wenn ", 10 * p.numA, " + o = ", 10 * p.numB, ", so o = "),
           10 * p.numB - 10 * p.numA);
     },
     [] { return p.numB <= p.numA; }},
    {[] {
      ask(join("Wenn ", 10 * p.numA + 10 * p.numB, " - p = ", 10 * p.numA, ", so p = "),
          10 * p.numB);
    }},
};

constexpr Topic kTopics[] = {
    {445, "Rechne mit x, leicht: Wenn 360 - a = 310,  so a = 50", k445},
    {446, "Rechne mit x, etwas schwerer: Wenn 90 + j = 160,  so j = 70", k446},
};
}  // namespace

std::span<const Topic> largeEquationsTopics() { return kTopics; }

}  // namespace trainer::catalogue::large

namespace trainer::catalogue {
std::span<const TopicEntry> largeEquations() { return large::topicEntries<large::kTopics>(); }
}  // namespace trainer::catalogue
