// Topics 320..323: times and plus, with 10 and with brackets.
#include "trainer/catalogue/catalogue.h"
#include "trainer/catalogue/variant_topic.h"

namespace trainer::catalogue {

namespace {
using namespace letters;  // the letter x inside a question is the times sign

// With x = 3 and y = 4 this gives 70, the value of a question where both digits are multiplied by
// 10.
int tens() { return 10 * x() + 10 * y(); }
// With x = 3 and y = 4 this gives 34, whether the question reads "3 x 10 + 4" or "4 + 3 x 10".
int tensUnits() { return 10 * x() + y(); }

// The first four rows only swap the factors around each 10, so they share tens(); the last two
// swap the summands and share tensUnits().
constexpr Variant k320[] = {
    {noRetry, [] { ask(join(x(), " x 10 + ", y(), " x 10 = "), tens()); }},
    {noRetry, [] { ask(join("10 x ", x(), " + 10 x ", y(), " = "), tens()); }},
    {noRetry, [] { ask(join(x(), " x 10 + 10 x ", y(), " = "), tens()); }},
    {noRetry, [] { ask(join("10 x ", x(), " + ", y(), " x 10 = "), tens()); }},
    {noRetry, [] { ask(join(x(), " x 10 + ", y(), " = "), tensUnits()); }},
    {noRetry, [] { ask(join(y(), " + ", x(), " x 10 = "), tensUnits()); }},
};

// Times binds before plus in the question just as in the C++ expression, so the answers need no
// brackets: x = 3, y = 4 gives 4 + 4 x 3 = 16. Only the row that adds z sets keepsLead.
constexpr Variant k321[] = {
    {noRetry, [] { ask(join(x(), " x ", y(), " + ", y(), " = "), x() * y() + y()); }},
    {noRetry, [] { ask(join(x(), " x ", y(), " + ", z(), " = "), x() * y() + z()); }, true},
    {noRetry, [] { ask(join(x(), " x ", y(), " + ", x(), " = "), x() * y() + x()); }},
    {noRetry, [] { ask(join(y(), " + ", y(), " x ", x(), " = "), y() + y() * x()); }},
    {noRetry, [] { ask(join(y(), " + ", x(), " x ", y(), " = "), y() + x() * y()); }},
    {noRetry, [] { ask(join(x(), " + ", y(), " x ", z(), " = "), x() + y() * z()); }},
};

// The bracket holds at most 10.
bool bracketXy() { return x() + y() > 10; }

// The retry condition has to cover the two summands inside the bracket: x = 4, y = 6 passes and
// gives 4 x 10 = 40, while 5 and 6 are drawn again. The row with s therefore brings its own
// condition, and the row with z keeps bracketXy because z stands outside the bracket.
constexpr Variant k322[] = {
    {bracketXy, [] { ask(join(x(), " x ( ", y(), " + ", x(), " ) = "), x() * (y() + x())); }},
    {bracketXy, [] { ask(join(x(), " x ( ", x(), " + ", y(), " ) = "), x() * (x() + y())); }},
    {bracketXy, [] { ask(join("( ", x(), " + ", y(), " ) x ", x(), " = "), (x() + y()) * x()); }},
    {bracketXy, [] { ask(join("( ", y(), " + ", x(), " ) x ", x(), " = "), (y() + x()) * x()); }},
    {[] { return y() + s() > 10; },
     [] { ask(join(x(), " x ( ", y(), " + ", s(), " ) = "), x() * (y() + s())); }},
    {bracketXy, [] { ask(join("( ", x(), " + ", y(), " ) x ", z(), " = "), (x() + y()) * z()); }},
};

// Comparing with <= rules out zero as well as negative results: w = 4, x = 2, y = 8 is drawn
// again, while y = 7 gives 8 - 7 = 1.
constexpr Variant k323[] = {
    {[] { return w() * x() <= y(); },
     [] { ask(join(w(), " x ", x(), " - ", y(), " = "), w() * x() - y()); }},
    {[] { return n() <= x() * y(); },
     [] { ask(join(n(), " - ", x(), " x ", y(), " = "), n() - x() * y()); }},
    {[] { return x() * y() <= s(); },
     [] { ask(join(x(), " x ", y(), " - ", s(), " = "), x() * y() - s()); }},
};

// The rows hold only spans, so the variant arrays must keep static storage.
constexpr VariantTopic kTopics[] = {
    {320, "Mal- und Plus-Aufgaben mit 10", k320},
    {321, "Gemischte Mal- und Plus-Aufgaben", k321},
    {322, "Mal- und Plus-Aufgaben mit Klammer", k322},
    {323, "Gemischte Mal- und Minus-Aufgaben", k323},
};
}  // namespace

std::span<const VariantTopic> timesPlusBracketsVariants() { return kTopics; }
std::span<const TopicEntry> timesPlusBrackets() { return topicEntries<kTopics>(); }

}  // namespace trainer::catalogue
