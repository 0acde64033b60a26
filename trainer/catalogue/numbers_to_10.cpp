// Topics 201..212: numbers to 10.
#include "platform/cp437/cp437.h"
#include "trainer/catalogue/catalogue.h"
#include "trainer/catalogue/common.h"

namespace trainer::catalogue {

namespace {
using pc::operator""_cp;
// Builds simple number tasks for a comparison, neighbours, sums, differences and letter equations.
// A topic opens with beginTopic, draws numbers until they fit, builds its task from the pool, and
// finally remembers its leading number. That number lives in lastLead or lastSmall between tasks,
// so the next draw can avoid repeating it. Topics answered by a number share runNumberTopic and
// differ only in their table row.
const RandomPool& p = pool;

void comparison201() {
  beginTopic(1, "Vergleich von Zahlen bis 10");
  task.answerMode = 2;
  // The extra condition is constantly false, so it rejects no pair, and two equal digits remain a
  // possible question.
  drawWithLead([] { return p.digitA; }, [] { return false; });
  setRelationTask(kRelationPrompt, num(p.digitA), num(p.digitB), p.digitA, p.digitB);
  lastLead = p.digitA;
}

// One number topic of the table: title, retry condition besides the lead, and the task.
struct NumberTopic {
  std::int16_t code;
  std::string_view title;
  // Returns true to discard the draw. As a plain function pointer it cannot carry captured state,
  // so it reads the pool.
  bool (*retry)();
  void (*build)();
  bool smallLead;  // 203 and 209 keep smallA in lastSmall instead of digitA in lastLead
};

// The order matters: the draw must settle before build reads the pool, and the lead is stored
// last, because storing it earlier would make the check compare a number with itself.
void runNumberTopic(const NumberTopic& t) {
  beginTopic(1, t.title);
  if (t.smallLead) {
    // Redraws while smallA repeats the previous task's value or the topic's own condition rejects
    // the numbers.
    drawPoolWhile([&] { return p.smallA == lastSmall || t.retry(); });
  } else {
    drawWithLead([] { return p.digitA; }, t.retry);
  }
  t.build();
  if (t.smallLead) lastSmall = p.smallA;
  else lastLead = p.digitA;
}

bool never() { return false; }

// Rows are found by position, so their order must match kEntries. Subtractions start from a sum,
// which makes the answer one of the drawn numbers: in 210, digitA 4 and digitB 3 show 7 - 4 and
// expect 3.
const NumberTopic kTopics[] = {
    {202, "Der Nachfolger einer Zahl bis 10", never,
     [] { setNumberTask(join("Wie heißt der Nachfolger von "_cp, num(p.digitA), " ?"), join(num(p.digitA), " + 1 = "), p.digitA + 1); }, false},
    {203, "Plus-Aufgaben bis zur 6", [] { return p.smallA + p.smallB > 6; },
     [] { setNumberTask("", join(num(p.smallA), " + ", num(p.smallB), " = "), p.smallA + p.smallB); }, true},
    {204, "Plus-Aufgaben bis zur 10", [] { return p.digitA + p.digitB > 10; },
     [] { setNumberTask("", join(num(p.digitA), " + ", num(p.digitB), " = "), p.digitA + p.digitB); }, false},
    {205, "Lange Plus-Aufgaben bis zur 10", [] { return p.digitA / 2 + p.digitB / 2 + p.digitC / 2 > 10; },
     [] {
       // Halving rounds down, exactly as in the retry condition: 9, 5 and 1 become 4 + 2 + 0 = 6.
       int x = p.digitA / 2, y = p.digitB / 2, z = p.digitC / 2;
       setNumberTask("", join(num(x), " + ", num(y), " + ", num(z), " = "), x + y + z);
     }, false},
    {206, "Wenn a = 2, so 3 + a = ?", [] { return p.digitA + p.digitB > 10; },
     [] { setNumberTask("", join("Wenn a = ", num(p.digitA), ",  so ", num(p.digitB), " + a = "), p.digitA + p.digitB); }, false},
    {207, "Wenn a = 5 und e = 3, so a + e = ? ", [] { return p.digitA + p.digitB > 10; },
     [] { setNumberTask("", join("Wenn a = ", num(p.digitA), " und e = ", num(p.digitB), ", so a + e = "), p.digitA + p.digitB); }, false},
    {208, "Der Vorgänger einer Zahl bis 10"_cp, never,
     [] { setNumberTask(join("Wie heißt der Vorgänger von "_cp, num(p.digitA), " ?"), join(num(p.digitA), " - 1 = "), p.digitA - 1); }, false},
    {209, "Minus-Aufgaben bis zur 6", [] { return p.smallA + p.smallB > 6; },
     [] { setNumberTask("", join(num(p.smallA + p.smallB), " - ", num(p.smallB), " = "), p.smallA); }, true},
    {210, "Minus-Aufgaben bis zur 10", [] { return p.digitA + p.digitB > 10; },
     [] { setNumberTask("", join(num(p.digitA + p.digitB), " - ", num(p.digitA), " = "), p.digitB); }, false},
    {211, "Wenn a = 3, so 7 - a = ?", [] { return p.digitA + p.digitB > 10; },
     [] { setNumberTask("", join("Wenn a = ", num(p.digitB), ",  so ", num(p.digitA + p.digitB), " - a = "), p.digitA); }, false},
    {212, "Wenn i = 8 und u = 6, so i - u = ? ", [] { return p.digitA + p.digitB > 10; },
     [] { setNumberTask("", join("Wenn i = ", num(p.digitA + p.digitB), " und u = ", num(p.digitB), ", so i - u = "), p.digitA); }, false},
};

// Gives each table row a function without parameters, the form that a TopicEntry takes.
template <int Index>
void numberTopic() {
  runNumberTopic(kTopics[Index]);
}

// The index is the code minus 202, so 205 uses numberTopic<3>. A row inserted in the middle of
// kTopics shifts the indexes after it.
const TopicEntry kEntries[] = {
    {201, comparison201},     {202, numberTopic<0>}, {203, numberTopic<1>},  {204, numberTopic<2>},
    {205, numberTopic<3>},    {206, numberTopic<4>}, {207, numberTopic<5>},  {208, numberTopic<6>},
    {209, numberTopic<7>},    {210, numberTopic<8>}, {211, numberTopic<9>},  {212, numberTopic<10>},
};
}  // namespace

std::span<const TopicEntry> numbersTo10() { return kEntries; }

}  // namespace trainer::catalogue
