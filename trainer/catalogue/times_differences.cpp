// Topics 324..326: times with differences, products plus or minus a number.
#include "trainer/catalogue/catalogue.h"
#include "trainer/catalogue/variant_topic.h"

namespace trainer::catalogue {

namespace {
using namespace letters;

// The bracket always holds a difference of at least 2.
bool smallXy() { return x() <= y() + 1; }
// Mirrors smallXy for brackets that start with y. True rejects the draw: y 7 and x 5 pass, y 6 and
// x 5 do not.
bool smallYx() { return y() <= x() + 1; }

// The condition must match the order inside the bracket, otherwise the difference could become
// negative. w 4, x 7 and y 5 give 4 x (7 - 5) = 8. The last row subtracts s and therefore has its
// own check.
constexpr Variant k324[] = {
    {smallXy, [] { ask(join(w(), " x (", x(), " - ", y(), ") = "), w() * (x() - y())); }},
    {smallXy, [] { ask(join("(", x(), " - ", y(), ") x ", w(), " = "), (x() - y()) * w()); }},
    {smallXy, [] { ask(join("(", x(), " - ", y(), ") x ", x(), " = "), (x() - y()) * x()); }},
    {smallYx, [] { ask(join("(", y(), " - ", x(), ") x ", x(), " = "), (y() - x()) * x()); }},
    {smallXy, [] { ask(join(x(), " x (", x(), " - ", y(), ") = "), x() * (x() - y())); }},
    {smallYx, [] { ask(join(x(), " x (", y(), " - ", x(), ") = "), x() * (y() - x())); }},
    {smallXy, [] { ask(join("(", x(), " - ", y(), ") x ", z(), " = "), (x() - y()) * z()); }},
    {[] { return y() <= s() + 1; },
     [] { ask(join(x(), " x (", y(), " - ", s(), ") = "), x() * (y() - s())); }},
};

// Both subtractions reject equality, so their results are at least 1. The sums may reach exactly
// 100: x 6, y 7 and n 58 still pass.
constexpr Variant k325[] = {
    {[] { return x() * y() <= n(); },
     [] { ask(join(x(), " x ", y(), " - ", n(), " = "), x() * y() - n()); }},
    {[] { return x() * y() >= n(); },
     [] { ask(join(n(), " - ", y(), " x ", x(), " = "), n() - y() * x()); }},
    {[] { return x() * y() + n() > 100; },
     [] { ask(join(x(), " x ", y(), " + ", n(), " = "), x() * y() + n()); }},
    {[] { return n() + x() * y() > 100; },
     [] { ask(join(n(), " + ", x(), " x ", y(), " = "), n() + x() * y()); }},
};

// Rejects x equal to y as well, which keeps the difference of the tens at 10 or more.
bool tensXy() { return x() <= y(); }
// One answer serves four rows that differ only in the order of their factors: x 7 and y 4 give 70
// - 40 = 30.
int tensDifference() { return 10 * x() - 10 * y(); }

// The last two rows are opposite cases: x 6 with n 43 gives 60 - 43 = 17, and with n 75 gives 75 -
// 60 = 15. An n equal to 10 * x suits neither.
constexpr Variant k326[] = {
    {tensXy, [] { ask(join(x(), " x 10 - ", y(), " x 10 = "), tensDifference()); }},
    {tensXy, [] { ask(join("10 x ", x(), " - 10 x ", y(), " = "), tensDifference()); }},
    {tensXy, [] { ask(join(x(), " x 10 - 10 x ", y(), " = "), tensDifference()); }},
    {tensXy, [] { ask(join("10 x ", x(), " - ", y(), " x 10 = "), tensDifference()); }},
    {[] { return 10 * x() <= n(); },
     [] { ask(join(x(), " x 10 - ", n(), " = "), 10 * x() - n()); }},
    {[] { return n() <= 10 * x(); },
     [] { ask(join(n(), " - ", x(), " x 10 = "), n() - 10 * x()); }},
};

constexpr VariantTopic kTopics[] = {
    {324, "Mal- und Plus- oder Minus-Aufgaben mit Klammer", k324},
    {325, "Mal- und Plus- oder Minus-Aufgaben", k325},
    {326, "Mal- und Minus-Aufgaben mit 10", k326},
};
}  // namespace

std::span<const VariantTopic> timesDifferencesVariants() { return kTopics; }
std::span<const TopicEntry> timesDifferences() { return topicEntries<kTopics>(); }

}  // namespace trainer::catalogue
