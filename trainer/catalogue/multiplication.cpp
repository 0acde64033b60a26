// Topics 425..428: multiplying by 10, 100 and 1000, whole tens and hundreds by a digit, and
// two- to four-digit numbers by a digit.
#include "trainer/catalogue/catalogue.h"
#include "trainer/catalogue/large_topic.h"

namespace trainer::catalogue::large {

namespace {
// Turns randomly drawn numbers into multiplication questions. Each table row holds a function that
// reads the pool through p and asks one product, and some rows add a second function that returns
// true when the drawn numbers do not suit the question. Both read the same pool, so it must not be
// redrawn between the check and the question. kTopics ties the tables to their codes and titles.
const RandomPool& p = pool;

// numA supplies the tens and digitA the units: 37 and 4 give 374.
int tensNumADigitA() { return 10 * p.numA + p.digitA; }

constexpr Variant k425[] = {
    {[] { askProduct(p.digitA, 10); }},         {[] { askProduct(10 * p.digitA, 10); }},
    {[] { askProduct(p.numA, 10); }},           {[] { askProduct(10 * p.numA, 10); }},
    {[] { askProduct(tensNumADigitA(), 10); }}, {[] { askProduct(p.digitA, 100); }},
    {[] { askProduct(p.digitA, 1000); }},       {[] { askProduct(100 * p.digitB, 10); }},
    {[] { askProduct(p.numA, 100); }},          {[] { askProduct(10, p.digitA); }},
    {[] { askProduct(10, 10 * p.digitA); }},    {[] { askProduct(10, p.numA); }, nullptr, true},
    {[] { askProduct(10, 10 * p.numA); }},      {[] { askProduct(10, tensNumADigitA()); }},
    {[] { askProduct(100, p.digitA); }},        {[] { askProduct(1000, p.digitA); }},
    {[] { askProduct(10, 100 * p.digitB); }},   {[] { askProduct(100, p.numA); }},
};

// digitB carries the zeros: digitA 3 and digitB 4 give 3 x 40 and 3 x 400.
constexpr Variant k426[] = {
    {[] { askProduct(p.digitA, 10 * p.digitB); }},
    {[] { askProduct(p.digitA, 100 * p.digitB); }, nullptr, true},
    {[] { askProduct(10 * p.digitB, p.digitA); }},
    {[] { askProduct(100 * p.digitB, p.digitA); }},
};

// A draw is rejected as soon as one factor is 2 or less, so 2 x 7 x 8 is dropped and 3 x 4 x 5 =
// 60 is asked.
constexpr Variant k427[] = {
    {[] {
       setNumberTask("Multipliziere eventuell schriftlich !",
                     join(p.digitA, " x ", p.digitB, " x ", p.digitC, " = "),
                     p.digitA * p.digitB * p.digitC);
     },
     [] { return p.digitA <= 2 || p.digitB <= 2 || p.digitC <= 2; }},
};

int thousandAndTwoDigits() { return 1000 + tensNumADigitA(); }
// A product of exactly 10000 still passes: 1374 x 7 = 9618 is asked, 1374 x 8 = 10992 is rejected.
// Both factor orders share this check.
bool productAboveTenThousand() { return thousandAndTwoDigits() * p.digitB > 10000; }

constexpr Variant k428[] = {
    {[] { askProduct(p.numA, p.digitA); }},
    {[] { askProduct(tensNumADigitA(), p.digitB); }},
    {[] { askProduct(thousandAndTwoDigits(), p.digitB); }, productAboveTenThousand},
    {[] { askProduct(p.digitA, p.numA); }},
    {[] { askProduct(p.digitB, tensNumADigitA()); }},
    {[] { askProduct(p.digitB, thousandAndTwoDigits()); }, productAboveTenThousand},
};

constexpr Topic kTopics[] = {
    {425, "Multipliziere mit 10 und 100", k425},
    {426, "3 x 40 = 120,  3 x 400 = 1200 ...", k426},
    {427, "Multipliziere mehrfach", k427},
    {428, "Multipliziere schriftlich", k428},
};
}  // namespace

std::span<const Topic> multiplicationTopics() { return kTopics; }

}  // namespace trainer::catalogue::large

namespace trainer::catalogue {
std::span<const TopicEntry> multiplication() { return large::topicEntries<large::kTopics>(); }
}  // namespace trainer::catalogue
