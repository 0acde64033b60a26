// Topics 309..312: chains of three numbers and comparisons to 100.
#include "trainer/catalogue/catalogue.h"
#include "trainer/catalogue/variant_topic.h"

namespace trainer::catalogue {

namespace {
// Topic 309: x = numA, y = digitA, z = digitB. The slots are bytes; every sum and
// difference is taken as a signed int, so a chain that dips below 0 counts as <= 0.
namespace chain309 {
int x() { return pool.numA; }
int y() { return pool.digitA; }
int z() { return pool.digitB; }
bool outside(int r) { return r <= 0 || r > 100; }

constexpr Variant variants[] = {
    {[] { return x() + y() + z() > 100; },
     [] { ask(join(x(), " + ", y(), " + ", z(), " = "), x() + y() + z()); }},
    {[] { return x() - y() - z() <= 0; },
     [] { ask(join(x(), " - ", y(), " - ", z(), " = "), x() - y() - z()); }},
    {[] { return outside(x() + y() - z()); },
     [] { ask(join(x(), " + ", y(), " - ", z(), " = "), x() + y() - z()); }},
    {[] { return outside(x() - y() + z()); },
     [] { ask(join(x(), " - ", y(), " + ", z(), " = "), x() - y() + z()); }},
};
}  // namespace chain309

constexpr Variant k310[] = {
    {[] { return pool.numA + pool.numB > 100 || pool.numC + pool.numD > 100; },
     [] {
       compareWith(join(pool.numA, " + ", pool.numB), pool.numA + pool.numB, pool.numC + pool.numD);
     }},
    {[] { return pool.numA <= pool.numB || pool.numC <= pool.numD; },
     [] {
       compareWith(join(pool.numA, " - ", pool.numB), pool.numA - pool.numB, pool.numC - pool.numD);
     }},
};

// Topic 311: numbers whose units t, h and k add up to at most 10.
namespace units311 {
int t() { return pool.lowA / 3; }
int h() { return pool.digitA / 2; }
int k() { return pool.digitB / 2; }
int x() { return 10 * pool.digitA + t(); }
int y() { return 10 * pool.digitC + h(); }
int s() { return x() + y() + k(); }
bool retry() { return t() + h() + k() > 10 || s() > 100; }

constexpr Variant variants[] = {
    {retry, [] { ask(join(x(), " + ", y(), " + ", k(), " = "), s()); }},
    {retry, [] { ask(join(s(), " - ", y(), " - ", k(), " = "), x()); }},
};
}  // namespace units311

// Topic 312: halves and thirds of the two-digit slots, so 0 may occur.
namespace parts312 {
int p() { return pool.numA / 2; }
int q() { return pool.numB / 3; }
int r() { return pool.numC / 2; }
int v() { return pool.numB / 2; }
int u() { return p() + q() + r(); }
bool retry() { return p() + q() - r() <= 0; }

constexpr Variant variants[] = {
    {[] { return p() + v() + r() > 100; },
     [] { ask(join(p(), " + ", v(), " + ", r(), " = "), p() + v() + r()); }},
    {[] { return u() > 100; }, [] { ask(join(u(), " - ", q(), " - ", r(), " = "), p()); }},
    {retry, [] { ask(join(p(), " + ", q(), " - ", r(), " = "), p() + q() - r()); }},
    {retry, [] { ask(join(p(), " - ", r(), " + ", q(), " = "), p() + q() - r()); }},
};
}  // namespace parts312

constexpr VariantTopic kTopics[] = {
    {309, "Lange +/- Aufgaben, Beispiel 46 - 8 + 3 = 41", chain309::variants},
    {310, "Gilt 34 + 55 > 89 ?", k310, true},
    {311, "Lange Plus- und Minus-Aufgaben", units311::variants},
    {312, "37 + 12 + 24 = 73,  65 - 13 - 23 = 29  ...", parts312::variants},
};
}  // namespace

std::span<const VariantTopic> chainsTo100Variants() { return kTopics; }
std::span<const TopicEntry> chainsTo100() { return topicEntries<kTopics>(); }

}  // namespace trainer::catalogue
