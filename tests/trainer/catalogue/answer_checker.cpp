/*
 * Works out the answer to a generated task from its displayed text and compares it with what the
 * task expects. checkTask() calls readAnswer(), which chooses by answer mode: number readers for
 * 1, a comparison of two sides for 2, a yes/no reader for 3. These cut the German sentence apart
 * and hand the arithmetic to evaluate() or solve(), both built on Parser. Text that cannot be read
 * or contradicts itself throws CheckError, which checkTask() turns into a message.
 * runTopicChecked() feeds it tasks from the trainer, whose current task and pool are globals.
 */
#include "tests/trainer/catalogue/answer_checker.h"

#include <cctype>

#include "platform/cp437/cp437.h"
#include "tests/support/headless.h"
#include "trainer/core/entry.h"
#include "trainer/core/topics.h"

namespace answer_checker {

using pc::operator""_cp;

namespace {

// Being noreturn, it may end a function that has a result to return, as in factor() and
// readYesNo().
[[noreturn]] void fail(const std::string& why) { throw CheckError(why); }

// Strips blanks only, no tabs or line ends. The result is a view into the caller's text, as are
// the parts from split().
std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool endsWith(std::string_view s, std::string_view p) {
  // The size test must come first, since the unsigned subtraction would wrap for an s shorter than
  // p.
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

std::int64_t checkedAdd(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  // The builtin returns true on overflow, so an oversized number becomes a CheckError instead of
  // undefined behaviour.
  if (__builtin_add_overflow(a, b, &r)) fail("number too large");
  return r;
}
std::int64_t checkedMul(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) fail("number too large");
  return r;
}

// A value that may hold one unknown letter: k * letter + c.
struct Linear {
  // For example, 15 - m is k = -1, c = 15. A plain number has k = 0.
  std::int64_t k = 0, c = 0;
};

// Recursive descent over one text. The letter "x" is the times sign after a number or a
// closing bracket, and a letter anywhere else.
class Parser {
 public:
  // Keeps a view of text and a reference to known, so both must outlive the parser. With unknown
  // null, a letter missing from known is an error; otherwise its name is stored there, and a name
  // already stored must match.
  Parser(std::string_view text, const Letters& known, char* unknown)
      : s_(text), known_(known), unknown_(unknown) {}

  Linear whole() {
    Linear v = sum();
    skipBlanks();
    // Catches leftovers such as the 3 in "12 3", where parsing stops after 12 because no operator
    // follows.
    if (pos_ != s_.size())
      fail("cannot read \"" + pc::toUtf8(s_.substr(pos_)) + "\" in \"" + pc::toUtf8(s_) + "\"");
    if (!seenOperand_) fail("empty expression");
    return v;
  }

 private:
  void skipBlanks() {
    while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
  }
  // The '\0' at the end of the text matches no operator, bracket, digit or letter, so callers need
  // no separate end test. Blanks are skipped first, which leaves pos_ on the character returned.
  char peek() {
    skipBlanks();
    return pos_ < s_.size() ? s_[pos_] : '\0';
  }
  // In "3 x x", product() takes the first x as the sign and factor() reads the second as the
  // letter.
  bool timesSign() { return peek() == 'x' && afterOperand_; }

  Linear sum() {
    Linear v = product();
    // Works from left to right: 10 - 3 + 2 goes from 10 to 7 to 9.
    for (char op = peek(); op == '+' || op == '-'; op = peek()) {
      ++pos_;
      afterOperand_ = false;
      Linear r = product();
      std::int64_t sign = op == '+' ? 1 : -1;
      v = {checkedAdd(v.k, checkedMul(sign, r.k)), checkedAdd(v.c, checkedMul(sign, r.c))};
    }
    return v;
  }

  // Times and division have the same rank and run from left to right, so 12 : 3 x 2 is 8.
  Linear product() {
    Linear v = factor();
    while (timesSign() || peek() == ':') {
      char op = s_[pos_++];
      afterOperand_ = false;
      Linear r = factor();
      if (op == 'x') {
        // Both sides holding the letter would give a square, which Linear cannot express. With one
        // k at 0 the formula below is complete: 3 x (a + 2) gives k = 3 and c = 6.
        if (v.k != 0 && r.k != 0) fail("letter times letter");
        v = {checkedAdd(checkedMul(v.k, r.c), checkedMul(r.k, v.c)), checkedMul(v.c, r.c)};
      } else {
        if (r.k != 0) fail("division by a letter");
        if (r.c == 0) fail("division by 0");
        // Nothing is rounded: 7 : 2 is an error. The factor of the letter must divide evenly as
        // well as the constant.
        if (v.k % r.c != 0 || v.c % r.c != 0)
          fail("division not exact: " + std::to_string(v.c) + " : " + std::to_string(r.c));
        v = {v.k / r.c, v.c / r.c};
      }
    }
    return v;
  }

  Linear factor() {
    char ch = peek();
    if (ch == '(') {
      ++pos_;
      afterOperand_ = false;
      Linear v = sum();
      if (peek() != ')') fail("missing ) in \"" + pc::toUtf8(s_) + "\"");
      ++pos_;
      afterOperand_ = true;
      return v;
    }
    if (ch == '-') {
      ++pos_;
      // The sign applies to the next factor alone, so it binds tighter than x and ':', and 5 - -3
      // gives 8.
      Linear v = factor();
      return {-v.k, -v.c};
    }
    if (std::isdigit(static_cast<unsigned char>(ch))) {
      std::int64_t n = 0;
      while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_])))
        n = checkedAdd(checkedMul(n, 10), s_[pos_++] - '0');
      return operand({0, n});
    }
    // A letter counts only when no other letter follows directly, so words are refused. It also
    // means that "a x 3" needs its blank, while "3x4" can be read.
    if (std::islower(static_cast<unsigned char>(ch)) &&
        (pos_ + 1 == s_.size() || !std::isalpha(static_cast<unsigned char>(s_[pos_ + 1])))) {
      ++pos_;
      // A known letter turns into its number at once; only an unknown one gives a k other than 0.
      if (auto it = known_.find(ch); it != known_.end()) return operand({0, it->second});
      if (!unknown_) fail(std::string("unknown letter ") + ch);
      if (*unknown_ != 0 && *unknown_ != ch) fail(std::string("two unknown letters"));
      *unknown_ = ch;
      return operand({1, 0});
    }
    fail("expected a number in \"" + pc::toUtf8(s_) + "\"");
  }

  Linear operand(Linear v) {
    seenOperand_ = true;
    afterOperand_ = true;
    return v;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  const Letters& known_;
  char* unknown_;
  bool afterOperand_ = false;
  bool seenOperand_ = false;
};

Linear parse(std::string_view text, const Letters& known, char* unknown) {
  return Parser(text, known, unknown).whole();
}

// Splits at every occurrence of `sep`.
std::vector<std::string_view> split(std::string_view s, std::string_view sep) {
  std::vector<std::string_view> parts;
  for (std::size_t at; (at = s.find(sep)) != std::string_view::npos;) {
    parts.push_back(s.substr(0, at));
    s.remove_prefix(at + sep.size());
  }
  // The rest is added even when empty. "7 x 3 = " split at "=" gives "7 x 3 " and " ", and
  // readCalculation() checks that last part to see that the question ends with =.
  parts.push_back(s);
  return parts;
}

bool isLetter(std::string_view s) {
  return s.size() == 1 && std::islower(static_cast<unsigned char>(s[0]));
}

// ---- Readers, one per form of question -------------------------------------------------

// "Wenn a = 4,  so 5 + a = ", "Wenn a = 5 und e = 3, so a + e = ",
// "Wenn 15 - m = 6,  so m =", "Wenn 7000 = e + 3000, so e = ".
std::optional<Answer> readIfThen(const trainer::Task& t) {
  // Like the other readers, returns nullopt when the text is not of its form, so that the next one
  // can try. Once the opening word fits, anything unexpected throws.
  std::string_view q = t.questionText;
  if (!startsWith(q, "Wenn ")) return std::nullopt;
  q.remove_prefix(5);
  std::size_t comma = q.find(',');
  if (comma == std::string_view::npos) fail("\"Wenn\" without a comma");
  std::string_view conditions = q.substr(0, comma), rest = trim(q.substr(comma + 1));
  if (!startsWith(rest, "so ")) fail("\"Wenn\" without \"so\"");
  rest = trim(rest.substr(3));
  if (!endsWith(rest, "=")) fail("question does not end with =");
  rest = trim(rest.substr(0, rest.size() - 1));

  Letters known;
  std::vector<std::pair<std::string_view, std::string_view>> equations;
  for (std::string_view c : split(conditions, " und ")) {
    auto sides = split(c, "=");
    if (sides.size() != 2) fail("condition without one =");
    std::string_view l = trim(sides[0]), r = trim(sides[1]);
    char none = 0;
    // A condition with a lone new letter on one side and a plain number on the other, such as a =
    // 4, defines the letter. If the right side still holds an unknown letter, the condition is
    // kept as an equation. Conditions are read in order, so later ones can use letters defined
    // earlier.
    if (isLetter(l) && !known.count(l[0])) {
      Linear v = parse(r, known, &none);
      if (none == 0) {
        known[l[0]] = v.c;
        continue;
      }
    }
    equations.emplace_back(l, r);
  }
  // solve() handles one equation in one letter, so a second open equation cannot be worked out
  // here.
  if (equations.size() > 1) fail("more than one equation");
  if (!equations.empty()) {
    char letter = 0;
    std::int64_t v = solve(equations[0].first, equations[0].second, known, &letter);
    known[letter] = v;
  }
  // For "Wenn 15 - m = 6,  so m =" the letter was solved as 9 and the question is just m, so the
  // answer is 9. A letter that no condition settled throws.
  return Answer{parse(rest, known, nullptr).c};
}

// "Ist 2468 eine gerade Zahl ?", "Ist 27 durch 3 teilbar ?".
std::optional<Answer> readYesNo(const trainer::Task& t) {
  std::string_view q = t.questionText;
  if (!startsWith(q, "Ist ")) return std::nullopt;
  q.remove_prefix(4);
  auto yes = [](bool b) { return Answer{std::nullopt, b ? 'J' : 'N'}; };
  // Each tail starts with " eine ", so "ungerade" cannot match the even form. The parity is
  // compared with the one asked for: 2468 is even and even is asked, so the key is J; asked
  // whether it is odd, N.
  for (auto [tail, even] : {std::pair<std::string_view, bool>{" eine gerade Zahl ?", true},
                            {" eine ungerade Zahl ?", false}})
    if (endsWith(q, tail))
      return yes((evaluate(q.substr(0, q.size() - tail.size())) % 2 == 0) == even);
  constexpr std::string_view kDivisible = " teilbar ?";
  auto parts = split(q, " durch ");
  if (endsWith(q, kDivisible) && parts.size() == 2) {
    std::int64_t d = evaluate(parts[1].substr(0, parts[1].size() - kDivisible.size()));
    if (d == 0) fail("division by 0");
    return yes(evaluate(parts[0]) % d == 0);
  }
  fail("unknown yes/no question");
}

// "28 ganzzahlig geteilt durch 3:  => " (the remainder is dropped).
std::optional<Answer> readWholeQuotient(const trainer::Task& t) {
  // "28 ganzzahlig geteilt durch 3:  => " is cut to 28 and 3, and integer division gives 9.
  std::string_view q = trim(t.questionText);
  auto parts = split(q, " ganzzahlig geteilt durch ");
  if (parts.size() != 2) return std::nullopt;
  if (!endsWith(parts[1], "=>")) fail("whole quotient without =>");
  std::string_view divisor = trim(parts[1].substr(0, parts[1].size() - 2));
  if (!endsWith(divisor, ":")) fail("whole quotient without :");
  std::int64_t d = evaluate(divisor.substr(0, divisor.size() - 1));
  if (d == 0) fail("division by 0");
  return Answer{evaluate(parts[0]) / d};
}

// "7 x 3 = ", "13 x 14 = 13 x 10 + 13 x 4 = ": every step before the last = has one value.
std::optional<Answer> readCalculation(const trainer::Task& t) {
  // Never returns nullopt: it gives a value or throws. It therefore has to stay last in
  // kNumberReaders, since it would throw on the "Wenn" and "=>" questions.
  auto steps = split(t.questionText, "=");
  if (steps.size() < 2 || !trim(steps.back()).empty()) fail("question does not end with =");
  std::int64_t value = evaluate(steps[0]);
  // The middle steps are checked against the first: 13 x 14 is 182, and 13 x 10 + 13 x 4 is 130 +
  // 52, also 182.
  for (std::size_t i = 1; i + 1 < steps.size(); ++i)
    if (evaluate(steps[i]) != value)
      fail("step \"" + pc::toUtf8(trim(steps[i])) + "\" is not " + std::to_string(value));
  return Answer{value};
}

// The number tasks' forms, tried in order; the last reads any calculation.
std::optional<Answer> (*const kNumberReaders[])(const trainer::Task&) = {
    readIfThen,
    readWholeQuotient,
    readCalculation,
};

// Prompt lines that ask a question of their own; their answer must agree.
std::optional<std::int64_t> readPrompt(std::string_view prompt) {
  struct Form {
    std::string_view head;
    std::int64_t offset;
  };
  static const Form forms[] = {{"Wie heißt der Nachfolger von "_cp, 1},
                               {"Wie heißt der Vorgänger von "_cp, -1}};
  // The text between the head and the final " ?" is evaluated and shifted by the offset, so the
  // number after 99 comes out as 100.
  for (const Form& f : forms)
    if (startsWith(prompt, f.head) && endsWith(prompt, " ?"))
      return evaluate(prompt.substr(f.head.size(), prompt.size() - f.head.size() - 2)) + f.offset;
  constexpr std::string_view kHowOften = "Wie oft ist ", kWholly = " ganzzahlig durch ";
  if (startsWith(prompt, kHowOften) && endsWith(prompt, " teilbar ?")) {
    // The 10 is the length of " teilbar ?". What is left, such as "28 ganzzahlig durch 3", is
    // split and divided without remainder, giving 9.
    auto parts =
        split(prompt.substr(kHowOften.size(), prompt.size() - kHowOften.size() - 10), kWholly);
    if (parts.size() != 2) fail("unknown prompt");
    std::int64_t d = evaluate(parts[1]);
    if (d == 0) fail("division by 0");
    return evaluate(parts[0]) / d;
  }
  // Other prompts ask nothing that can be worked out, and the caller then has nothing to compare.
  return std::nullopt;
}

}  // namespace

// Passes no place for an unknown letter, so a letter outside known throws and the result is a
// plain number.
std::int64_t evaluate(std::string_view text, const Letters& known) {
  return parse(text, known, nullptr).c;
}

std::int64_t solve(std::string_view left, std::string_view right, const Letters& known,
                   char* letter) {
  char unknown = 0;
  // Both sides share one unknown, so a second letter on the right is refused.
  Linear l = parse(left, known, &unknown), r = parse(right, known, &unknown);
  if (unknown == 0) fail("equation without a letter");
  // Gathers the letter on the left and the constants on the right. For 15 - m = 6, k is -1 and c
  // is 6 - 15 = -9, so m is 9.
  std::int64_t k = l.k - r.k, c = r.c - l.c;
  if (k == 0) fail("the letter cancels out");
  if (c % k != 0) fail("the letter has no whole value");
  if (letter) *letter = unknown;
  return c / k;
}

Answer readAnswer(const trainer::Task& t) {
  switch (t.answerMode) {
    case 1: {
      Answer a;
      // The first reader that recognises the question wins. As the last one returns a value or
      // throws, a.number is set once the loop is over.
      for (auto reader : kNumberReaders)
        if (auto r = reader(t)) {
          a = *r;
          break;
        }
      if (auto p = readPrompt(t.promptLine); p && *p != a.number)
        fail("the prompt asks for " + std::to_string(*p) + ", the question for " +
             std::to_string(*a.number));
      return a;
    }
    case 2: {
      // The learner sees questionText while the sides are evaluated separately, so the parts must
      // join up to exactly that text.
      if (t.questionText.str() != t.leftText.str() + t.relationSlot.str() + t.rightText.str())
        fail("question is not left side, relation slot, right side");
      std::int64_t l = evaluate(t.leftText), r = evaluate(t.rightText);
      return Answer{std::nullopt, l < r ? '<' : l > r ? '>' : '='};
    }
    case 3:
      if (auto a = readYesNo(t)) return *a;
      fail("unknown yes/no question");
    default:
      fail("answer mode " + std::to_string(t.answerMode));
  }
}

// Returns nullopt for a correct task and otherwise the reason, headed by the task's text. Only
// CheckError is caught; other exceptions pass through.
std::optional<std::string> checkTask(const trainer::Task& t) {
  try {
    // A text that fills its maximum cannot be told from one that was cut there, so a text that
    // just fits is reported too.
    for (std::size_t size : {t.questionText.size(), t.promptLine.size()})
      if (size == trainer::Task{}.questionText.maxSize()) fail("text cut at its maximum length");
    if (t.answerMode == 2 &&
        (t.leftText.size() == t.leftText.maxSize() || t.rightText.size() == t.rightText.maxSize()))
      fail("side cut at its maximum length");
    Answer a = readAnswer(t);
    if (a.number) {
      // Tested before the comparison, so a negative result is a failure even when the task expects
      // that very number.
      if (*a.number < 0) fail("negative answer " + std::to_string(*a.number));
      if (*a.number != t.expectedNumber)
        fail("expects " + std::to_string(t.expectedNumber) + ", the answer is " +
             std::to_string(*a.number));
    } else if (a.key != t.expectedKey) {
      fail(std::string("expects key ") + t.expectedKey + ", the answer is " + a.key);
    }
    return std::nullopt;
  } catch (const CheckError& e) {
    return describe(t) + ": " + e.what();
  }
}

const std::vector<trainer::RandomPool>& everyPoolOfTheDay() {
  // Built on the first call and shared by later ones. The draws also overwrite trainer::pool, so
  // that first call leaves the global holding the last pool drawn.
  static const std::vector<trainer::RandomPool> pools = [] {
    testing_support::HeadlessSession s({.clock = "2024-03-04T00:00:00.00"});
    std::vector<trainer::RandomPool> out;
    out.reserve(24 * kPoolsPerHour);
    for (int hour = 0; hour < 24; ++hour) {
      for (int i = 0; i < kPoolsPerHour; ++i) {
        trainer::drawRandomPool();  // the reading moves the clock on by 1 ms
        out.push_back(trainer::pool);
        s.host().clock().advance(9);
      }
      // Draws lie 10 ms apart, so a pass takes kPoolsPerHour times 10 ms plus these 59 minutes.
      // That is exactly one hour only when kPoolsPerHour is 6000; another value makes the later
      // passes drift off the full hour.
      s.host().clock().advance(59 * 60 * 1000);
    }
    return out;
  }();
  return pools;
}

std::string describe(const trainer::Task& t) {
  std::string s = "\"";
  s += pc::toUtf8(t.questionText);
  s += '"';
  if (!t.promptLine.empty()) s += " (prompt \"" + pc::toUtf8(t.promptLine) + "\")";
  return s;
}

TopicRun runTopicChecked(std::int16_t code, int count, std::uint32_t seed) {
  // A new session starts the clock at its default time and resetRunState() follows, so a run does
  // not carry on from the clock of the one before. The seed only sets the pauses between tasks.
  testing_support::HeadlessSession session;
  trainer::resetRunState();
  trainer::topicCode = trainer::applyTableCode(code);
  TopicRun run;
  trainer::Random steps{seed};
  for (int i = 0; i < count; ++i) {
    trainer::runTopic();
    // Copied right after each task, because the next runTopic() works on the same globals. A
    // failed check is noted but does not stop the run, so samples holds count entries.
    run.samples.push_back({trainer::task, trainer::pool, trainer::lastLead, trainer::lastSmall});
    if (auto why = checkTask(trainer::task))
      run.failures.push_back("code " + std::to_string(code) + ", task " + std::to_string(i + 1) +
                             ": " + *why);
    // A learner takes a while over each task: from a twentieth of a second to a few seconds.
    session.host().clock().advance(50 + steps.below(4000));
  }
  return run;
}

}  // namespace answer_checker
