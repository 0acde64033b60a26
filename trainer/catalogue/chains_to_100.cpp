// Topics 309..312: chains of three numbers and comparisons to 100.
#include "trainer/catalogue/catalogue.h"
#include "trainer/catalogue/variant_topic.h"

namespace trainer::catalogue {

namespace {
const RandomPool& p = pool;

// The slots are bytes; every sum and difference below is taken as a signed int, so a chain
// that dips below 0 counts as <= 0.
constexpr Variant k309[] = {
    {[] { return p.numA + p.digitA + p.digitB > 100; },
     [] {
       ask(join(p.numA, " + ", p.digitA, " + ", p.digitB, " = "), p.numA + p.digitA + p.digitB);
     }},
    {[] { return p.numA - p.digitA - p.digitB <= 0; },
     [] {
       ask(join(p.numA, " - ", p.digitA, " - ", p.digitB, " = "), p.numA - p.digitA - p.digitB);
     }},
    {[] {
       int r = p.numA + p.digitA - p.digitB;
       return r <= 0 || r > 100;
     },
     [] {
       ask(join(p.numA, " + ", p.digitA, " - ", p.digitB, " = "), p.numA + p.digitA - p.digitB);
     }},
    {[] {
       int r = p.numA - p.digitA + p.digitB;
       return r <= 0 || r > 100;
     },
     [] {
       ask(join(p.numA, " - ", p.digitA, " + ", p.digitB, " = "), p.numA - p.digitA + p.digitB);
     }},
};

constexpr Variant k310[] = {
    {[] { return p.numA + p.numB > 100 || p.numC + p.numD > 100; },
     [] { compareWith(join(p.numA, " + ", p.numB), p.numA + p.numB, p.numC + p.numD); }},
    {[] { return p.numA <= p.numB || p.numC <= p.numD; },
     [] { compareWith(join(p.numA, " - ", p.numB), p.numA - p.numB, p.numC - p.numD); }},
};

// Topic 311: numbers whose units add up to at most 10.
int t311() { return p.lowA / 3; }
int h311() { return p.digitA / 2; }
int k311() { return p.digitB / 2; }
int x311() { return 10 * p.digitA + t311(); }
int y311() { return 10 * p.digitC + h311(); }
int s311() { return x311() + y311() + k311(); }
bool retry311() { return t311() + h311() + k311() > 10 || s311() > 100; }

constexpr Variant k311[] = {
    {retry311, [] { ask(join(x311(), " + ", y311(), " + ", k311(), " = "), s311()); }},
    {retry311, [] { ask(join(s311(), " - ", y311(), " - ", k311(), " = "), x311()); }},
};

// Topic 312: halves and thirds of the two-digit slots, so 0 may occur.
int p312() { return p.numA / 2; }
int q312() { return p.numB / 3; }
int r312() { return p.numC / 2; }
int v312() { return p.numB / 2; }
int u312() { return p312() + q312() + r312(); }
bool retry312() { return p312() + q312() - r312() <= 0; }

constexpr Variant k312[] = {
    {[] { return p312() + v312() + r312() > 100; },
     [] { ask(join(p312(), " + ", v312(), " + ", r312(), " = "), p312() + v312() + r312()); }},
    {[] { return u312() > 100; },
     [] { ask(join(u312(), " - ", q312(), " - ", r312(), " = "), p312()); }},
    {retry312,
     [] { ask(join(p312(), " + ", q312(), " - ", r312(), " = "), p312() + q312() - r312()); }},
    {retry312,
     [] { ask(join(p312(), " - ", r312(), " + ", q312(), " = "), p312() + q312() - r312()); }},
};

constexpr VariantTopic kTopics[] = {
    {309, "Lange +/- Aufgaben, Beispiel 46 - 8 + 3 = 41", k309},
    {310, "Gilt 34 + 55 > 89 ?", k310, true},
    {311, "Lange Plus- und Minus-Aufgaben", k311},
    {312, "37 + 12 + 24 = 73,  65 - 13 - 23 = 29  ...", k312},
};
}  // namespace

std::span<const VariantTopic> chainsTo100Variants() { return kTopics; }
std::span<const TopicEntry> chainsTo100() { return topicEntries<kTopics>(); }

}  // namespace trainer::catalogue
