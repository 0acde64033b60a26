// Topics 433..437: comparing large numbers, neighbours, even and odd, divisibility and
// whole-number division.
#include "platform/cp437/cp437.h"
#include "trainer/catalogue/catalogue.h"
#include "trainer/catalogue/large_topic.h"

namespace trainer::catalogue::large {

namespace {
using pc::operator""_cp;
// Read-only view of the shared pool: a variant sees whatever is drawn when it runs, so the tables
// can be constexpr although their numbers change.
const RandomPool& p = pool;

void compare(std::int32_t left, std::int32_t right) {
  setRelationTask(kRelationPrompt, num(left), num(right), left, right);
}

// The first two variants swap the last two digits, so the numbers differ only in tens and units:
// digits 4, 7, 2 give 472 against 427, and equal digitB and digitC give two equal numbers. The
// last two set a number against its tenfold, once on each side: numA 23 and digitA 4 give 2340
// against 234.
constexpr Variant k433[] = {
    {[] {
      compare(100 * p.digitA + 10 * p.digitB + p.digitC, 100 * p.digitA + 10 * p.digitC + p.digitB);
    }},
    {[] {
      compare(100 * p.numA + 10 * p.digitB + p.digitC, 100 * p.numA + 10 * p.digitC + p.digitB);
    }},
    {[] { compare(100 * p.digitA, 100 * p.digitB); }},
    {[] { compare(1000 * p.digitA, 1000 * p.digitB); }},
    {[] { compare(100 * p.numA + 10 * p.digitA, 10 * p.numA + p.digitA); }},
    {[] { compare(10 * p.numA + p.digitA, 100 * p.numA + 10 * p.digitA); }},
};

void predecessor(std::int32_t n) {
  setNumberTask(join("Wie heißt der Vorgänger von "_cp, n, " ?"), join(n, " - 1 = "), n - 1);
}
void successor(std::int32_t n) {
  setNumberTask(join("Wie heißt der Nachfolger von "_cp, n, " ?"), join(n, " + 1 = "), n + 1);
}

// The successor variants subtract 1 first, so the composed number is the answer and not the
// question: numA 23 and digitA 7 ask for the successor of 236 and expect 237.
constexpr Variant k434[] = {
    {[] { predecessor(10 * p.numA + p.digitA); }},
    {[] { predecessor(100 * p.numA + p.numB); }},
    {[] { successor(10 * p.numA + p.digitA - 1); }},
    {[] { successor(100 * p.numA + p.numB - 1); }},
};

// Even when the half of n equals its whole-number half.
bool isEven(std::int32_t n) { return n / 2.0 == static_cast<double>(n / 2); }
std::int32_t hundredsNumB() { return 100 * p.numA + p.numB; }

constexpr Variant k435[] = {
    {[] {
      setYesNoTask(join("Ist ", hundredsNumB(), " eine gerade Zahl ?"), isEven(hundredsNumB()));
    }},
    {[] {
      setYesNoTask(join("Ist ", hundredsNumB(), " eine ungerade Zahl ?"), !isEven(hundredsNumB()));
    }},
};

constexpr Variant k436[] = {
    {[] {
      setYesNoTask(join("Ist ", p.numA, " durch ", p.digitA, " teilbar ?"), p.numA % p.digitA == 0);
    }},
};

// Integer division drops the remainder, which is the answer wanted: 29 by 4 gives 7. digitA is the
// divisor and must not be 0, as in topic 436.
constexpr Variant k437[] = {
    {[] {
      setNumberTask(join("Wie oft ist ", p.numA, " ganzzahlig durch ", p.digitA, " teilbar ?"),
                    join(p.numA, " ganzzahlig geteilt durch ", p.digitA, ":  => "),
                    p.numA / p.digitA);
    }},
};

// The last number is the answer mode and has to match the setter the variants call: 2 with
// setRelationTask, 3 with setYesNoTask, left out with setNumberTask.
constexpr Topic kTopics[] = {
    {433, "Vergleiche große Zahlen"_cp, k433, 2},
    {434, "Vorgänger und Nachfolger einer großen Zahl"_cp, k434},
    {435, "Gerade und ungerade Zahlen", k435, 3},
    {436, "Ist 28 durch 3 teilbar ?  Nein !", k436, 3},
    {437, "Beispiel:  28 ganzzahlig geteilt durch 3:  => 9", k437},
};
}  // namespace

std::span<const Topic> comparingTopics() { return kTopics; }

}  // namespace trainer::catalogue::large

namespace trainer::catalogue {
std::span<const TopicEntry> comparing() { return large::topicEntries<large::kTopics>(); }
}  // namespace trainer::catalogue
