// Topics 327..332: two products, quotients and brackets. A product stands in the question
// as one number, its value, so every division is exact.
#include "trainer/catalogue/catalogue.h"
#include "trainer/catalogue/variant_topic.h"

namespace trainer::catalogue {

namespace {
using namespace letters;

// Composes mixed questions from products, quotients and brackets. In each row the first function
// rejects unsuitable numbers and the second writes the text and computes the answer from the same
// letters. Quotients are made backwards: a product is shown as the dividend and one of its factors
// as the divisor, so the answer uses the other factor without dividing. The divisor must therefore
// not be zero. Several conditions also keep differences above zero or sums within a limit.
constexpr Variant k327[] = {
    {noRetry,
     [] { ask(join(x(), " x ", y(), " + ", s(), " x ", y(), " = "), x() * y() + s() * y()); }},
    {noRetry,
     [] { ask(join(y(), " x ", x(), " + ", y(), " x ", s(), " = "), y() * x() + y() * s()); }},
    {noRetry,
     [] { ask(join(x(), " x ", y(), " + ", y(), " x ", s(), " = "), x() * y() + y() * s()); }},
    {noRetry,
     [] { ask(join(y(), " x ", x(), " + ", s(), " x ", y(), " = "), y() * x() + s() * y()); }},
    {noRetry,
     [] { ask(join(x(), " x ", y(), " + ", s(), " x ", t(), " = "), x() * y() + s() * t()); }},
};

// Each condition compares the same two products that the row subtracts and rejects equality too,
// so the result is at least 1: x 5, y 6 and s 4 give 30 - 20 = 10.
constexpr Variant k328[] = {
    {[] { return x() * y() <= x() * s(); },
     [] { ask(join(x(), " x ", y(), " - ", x(), " x ", s(), " = "), x() * y() - x() * s()); }},
    {[] { return x() * y() <= s() * y(); },
     [] { ask(join(x(), " x ", y(), " - ", s(), " x ", y(), " = "), x() * y() - s() * y()); }},
    {[] { return x() * y() <= s() * x(); },
     [] { ask(join(x(), " x ", y(), " - ", s(), " x ", x(), " = "), x() * y() - s() * x()); }},
    {[] { return x() * y() <= y() * s(); },
     [] { ask(join(x(), " x ", y(), " - ", y(), " x ", s(), " = "), x() * y() - y() * s()); }},
    {[] { return x() * y() <= s() * t(); },
     [] { ask(join(x(), " x ", y(), " - ", s(), " x ", t(), " = "), x() * y() - s() * t()); }},
};

// Topic 329: p = x * y, divided by y.
int p329() { return x() * y(); }

// Since x * y divided by y is x, the answers use x directly: x 6, y 7 and s 4 show 42 : 7 - 4 and
// expect 2. The sum in the last row may reach 100 exactly.
constexpr Variant k329[] = {
    {[] { return x() <= s(); },
     [] { ask(join(p329(), " : ", y(), " - ", s(), " = "), x() - s()); }},
    {[] { return s() <= x(); },
     [] { ask(join(s(), " - ", p329(), " : ", y(), " = "), s() - x()); }},
    {[] { return n() + x() > 100; },
     [] { ask(join(n(), " + ", p329(), " : ", y(), " = "), n() + x()); }},
};

// Topic 330: p = w * x, divided by x.
int p330() { return w() * x(); }

// Here the quotient is w: w 3, x 5, y 2 and s 4 show 15 : 5 + 2 x 4 and expect 11. Only the
// subtraction needs a condition.
constexpr Variant k330[] = {
    {noRetry,
     [] { ask(join(p330(), " : ", x(), " + ", y(), " x ", s(), " = "), w() + y() * s()); }},
    {noRetry,
     [] { ask(join(y(), " x ", s(), " + ", p330(), " : ", x(), " = "), y() * s() + w()); }},
    {[] { return y() * s() <= w(); },
     [] { ask(join(y(), " x ", s(), " - ", p330(), " : ", x(), " = "), y() * s() - w()); }},
};

// Topics 331 and 332: p = y * x and q = s * x share the divisor x; e = z * d is divided by d.
int pYx() { return y() * x(); }
int qSx() { return s() * x(); }
int eZd() { return z() * d(); }
// Also true when both products are equal, so a row that uses it has an answer of at least 1.
bool pNotAboveQ() { return pYx() <= qSx(); }

// In the second row the bracket is built to leave x: x 4, y 7 and s 5 show 20 : (11 - 7) and
// expect 5. The last row uses two different divisors, so it compares the quotients y and z instead
// of the products.
constexpr Variant k331[] = {
    {pNotAboveQ, [] { ask(join("(", pYx(), " - ", qSx(), ") : ", x(), " = "), y() - s()); }},
    {noRetry, [] { ask(join(qSx(), " : (", x() + y(), " - ", y(), ") = "), s()); }, true},
    {pNotAboveQ, [] { ask(join(pYx(), " : ", x(), " - ", qSx(), " : ", x(), " = "), y() - s()); }},
    {[] { return y() <= z(); },
     [] { ask(join(pYx(), " : ", x(), " - ", eZd(), " : ", d(), " = "), y() - z()); }},
};

// Only the bracketed row limits y + s to 10: x 4, y 6 and s 3 show (24 + 12) : 4 and expect 9.
constexpr Variant k332[] = {
    {noRetry, [] { ask(join(pYx(), " : ", x(), " + ", qSx(), " : ", x(), " = "), y() + s()); }},
    {noRetry, [] { ask(join(pYx(), " : ", x(), " + ", eZd(), " : ", d(), " = "), y() + z()); }},
    {[] { return y() + s() > 10; },
     [] { ask(join("(", pYx(), " + ", qSx(), ") : ", x(), " = "), y() + s()); }},
};

constexpr VariantTopic kTopics[] = {
    {327, "Gemischte Mal- und Plus-Aufgaben", k327},
    {328, "Gemischte Mal- und Minus-Aufgaben", k328},
    {329, "Gemischte Teil- und Minus-Aufgaben", k329},
    {330, "Mal-, Teil- und Plus-Aufgaben", k330},
    {331, "Teil- und Minus-Aufgaben, auch mit Klammer", k331},
    {332, "Teil- und Plus-Aufgaben, auch mit Klammer", k332},
};
}  // namespace

std::span<const VariantTopic> productsQuotientsVariants() { return kTopics; }
std::span<const TopicEntry> productsQuotients() { return topicEntries<kTopics>(); }

}  // namespace trainer::catalogue
