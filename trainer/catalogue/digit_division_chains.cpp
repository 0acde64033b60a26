// Topics 438..440: dividing by a digit, and two-step chains of a division with a
// multiplication or an addition.
#include "trainer/catalogue/catalogue.h"
#include "trainer/catalogue/large_topic.h"

namespace trainer::catalogue::large {

namespace {
const RandomPool& p = pool;

// Every dividend is the product of the divisor and the quotient passed beside it, so no task
// leaves a remainder. Whoever changes one of the three arguments must change the others to match,
// as the quotient is written out and not computed from the first two.
constexpr Variant k438[] = {
    {[] { askQuotient(10 * p.digitA * p.digitB, p.digitA, 10 * p.digitB); }},
    {[] { askQuotient(p.digitA * p.numA, p.digitA, p.numA); }},
    {[] {
      // A longer quotient, made first and then multiplied up: numA 23, digitB 4 and digitA 6 give
      // 234 and the task 1404 : 6.
      int quotient = 10 * p.numA + p.digitB;
      askQuotient(p.digitA * quotient, p.digitA, quotient);
    }},
    {[] { askQuotient(10 * p.digitA * p.digitB, p.digitB, 10 * p.digitA); }},
    {[] { askQuotient(100 * p.digitA * p.digitB, p.digitB, 100 * p.digitA); }},
    {[] { askQuotient(10 * p.digitA * p.digitB, 10 * p.digitB, p.digitA); }},
    {[] { askQuotient(p.numA * p.digitA, p.digitA, p.numA); }},
};

// x " x " y " : " z " = " and y " : " z " x " x " = ", both worked from left to right.
void timesThenDivide(int x, int y, int z, int result) {
  ask(join(x, " x ", y, " : ", z, " = "), result);
}
void divideThenTimes(int x, int y, int z, int result) {
  ask(join(y, " : ", z, " x ", x, " = "), result);
}

// y always contains z as a factor, so the division comes out even in both orders. With digits 4,
// 7, 3 the first pair asks 4 x 210 : 3 and 210 : 3 x 4, both 280; the second pair uses 21 : 3 and
// the third 210 : 30, both giving 28.
constexpr Variant k439[] = {
    {[] {
      timesThenDivide(p.digitA, 10 * p.digitB * p.digitC, p.digitC, 10 * p.digitA * p.digitB);
    }},
    {[] {
      divideThenTimes(p.digitA, 10 * p.digitB * p.digitC, p.digitC, 10 * p.digitA * p.digitB);
    }},
    {[] { timesThenDivide(p.digitA, p.digitB * p.digitC, p.digitC, p.digitA * p.digitB); }},
    {[] { divideThenTimes(p.digitA, p.digitB * p.digitC, p.digitC, p.digitA * p.digitB); }},
    {[] {
      timesThenDivide(p.digitA, 10 * p.digitB * p.digitC, 10 * p.digitC, p.digitA * p.digitB);
    }},
    {[] {
      divideThenTimes(p.digitA, 10 * p.digitB * p.digitC, 10 * p.digitC, p.digitA * p.digitB);
    }},
};

// x " + " y " : " z " = " and y " : " z " + " x " = ": the division is worked first.
void plusQuotient(int x, int y, int z, int result) {
  ask(join(x, " + ", y, " : ", z, " = "), result);
}
// Takes its arguments in the same order as plusQuotient although x is printed last, so a pair of
// variants can pass identical values.
void quotientPlus(int x, int y, int z, int result) {
  ask(join(y, " : ", z, " + ", x, " = "), result);
}

// digitB cancels out of the quotient, which leaves a round number to add: numA 12, digitA 5 and
// digitB 8 give 120 + 400 : 8 = 170, and a place higher 1200 + 4000 : 8 = 1700.
constexpr Variant k440[] = {
    {[] {
      plusQuotient(10 * p.numA, 10 * p.digitA * p.digitB, p.digitB, 10 * p.numA + 10 * p.digitA);
    }},
    {[] {
      quotientPlus(10 * p.numA, 10 * p.digitA * p.digitB, p.digitB, 10 * p.numA + 10 * p.digitA);
    }},
    {[] {
      plusQuotient(100 * p.numA, 100 * p.digitA * p.digitB, p.digitB,
                   100 * p.numA + 100 * p.digitA);
    }},
    {[] {
      quotientPlus(100 * p.numA, 100 * p.digitA * p.digitB, p.digitB,
                   100 * p.numA + 100 * p.digitA);
    }},
};

constexpr Topic kTopics[] = {
    {438, "Dividiere eventuell schriftlich", k438},
    {439, "9 x 60 : 3 = 540 : 3 = 180", k439},
    {440, "350 + 240 : 6 = 350 + 40 = 390", k440},
};
}  // namespace

std::span<const Topic> digitDivisionChainsTopics() { return kTopics; }

}  // namespace trainer::catalogue::large

namespace trainer::catalogue {
std::span<const TopicEntry> digitDivisionChains() { return large::topicEntries<large::kTopics>(); }
}  // namespace trainer::catalogue
