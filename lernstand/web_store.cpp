// The record in the browser: the page keeps it in IndexedDB and holds all of it in memory
// (web/site/page.js), one copy for every instance of the module, so that each request is
// answered at once and each change is written as it happens, in a transaction of its own.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "lernstand/plan.h"
#include "lernstand/store.h"
#include "platform/web/page.h"

namespace lernstand {

namespace {

using Kind = StoreError::Kind;

// A request is one row of fields; the answer is a row "ok" or "error KIND MESSAGE", then the
// rows asked for. A field ends at a tab, a row at a line end; a backslash escapes the three.
void appendEscaped(std::string& out, std::string_view field) {
  for (const char c : field) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
}

Kind kindNamed(std::string_view name) {
  constexpr std::pair<std::string_view, Kind> kKinds[] = {
      {"Missing", Kind::Missing},       {"Damaged", Kind::Damaged},         {"Newer", Kind::Newer},
      {"Unreadable", Kind::Unreadable}, {"Unavailable", Kind::Unavailable}, {"Full", Kind::Full}};
  for (const auto& [n, k] : kKinds)
    if (n == name) return k;
  return Kind::Failed;
}

// The rows of an answer, read field by field where they stand (a child's activity can be
// 100,000 rows).
class Answer {
 public:
  explicit Answer(char* text)
      : text_(text, std::free), end_(text ? text + std::strlen(text) : text), at_(text) {}

  // Goes to the next row (the first at the start); false after the last.
  bool nextRow() {
    while (!rowDone_) skipField();
    rowDone_ = at_ == end_;
    return !rowDone_;
  }

  std::string text() {
    const char* from = fieldStart();
    at_ = fieldEnd(from);
    std::string out;
    if (!std::memchr(from, '\\', static_cast<std::size_t>(at_ - from))) {
      out.assign(from, at_);
    } else {
      for (const char* p = from; p < at_; ++p) {
        char c = *p;
        if (c == '\\' && p + 1 < at_) {
          c = *++p;
          c = c == 't' ? '\t' : c == 'n' ? '\n' : c;
        }
        out += c;
      }
    }
    endField();
    return out;
  }
  // The next field as it stands: a plain word, such as the kind of a row.
  std::string_view word() {
    const char* from = fieldStart();
    at_ = fieldEnd(from);
    const std::string_view w(from, static_cast<std::size_t>(at_ - from));
    endField();
    return w;
  }
  std::int64_t integer() {
    const char* from = fieldStart();
    char* end = nullptr;
    const long long v = std::strtoll(from, &end, 10);
    return number(from, end, v);
  }
  int small() { return static_cast<int>(integer()); }
  double real() {
    const char* from = fieldStart();
    char* end = nullptr;
    const double v = std::strtod(from, &end);
    return number(from, end, v);
  }

 private:
  const char* fieldStart() {
    if (rowDone_) throw StoreError(Kind::Damaged, "a row of the record is too short");
    return at_;
  }
  // Where the field from `from` ends: its tab or line end, which every row ends with.
  const char* fieldEnd(const char* from) const {
    const char* p = from;
    for (; p < end_ && *p != '\t' && *p != '\n'; ++p)
      if (*p == '\\' && p + 1 < end_) ++p;
    return p;
  }
  void endField() {
    if (at_ >= end_) throw StoreError(Kind::Damaged, "an answer of the page ends in a row");
    rowDone_ = *at_++ == '\n';
  }
  void skipField() {
    at_ = fieldEnd(at_);
    endField();
  }
  template <class T>
  T number(const char* from, const char* end, T v) {
    at_ = end;
    // strtoll and strtod skip leading blanks, tabs and line ends, so an empty field too.
    if (end == from || *from == '\t' || *from == '\n' || (*at_ != '\t' && *at_ != '\n'))
      throw StoreError(Kind::Damaged, "not a number: " + std::string(from, fieldEnd(from)));
    endField();
    return v;
  }

  std::unique_ptr<char, decltype(&std::free)> text_;
  const char* end_;
  const char* at_;
  bool rowDone_ = true;  // the row read is done (so far none)
};

// Sends one request to the page's record; returns its answer at the first row asked for.
Answer ask(std::initializer_list<std::string_view> fields) {
  std::string request;
  bool first = true;
  for (const std::string_view f : fields) {
    if (!first) request += '\t';
    first = false;
    appendEscaped(request, f);
  }
  Answer answer(wobbel_lernstand(request.c_str()));
  if (!answer.nextRow()) throw StoreError(Kind::Failed, "the page gave no answer");
  if (answer.word() != "ok") {
    const Kind kind = kindNamed(answer.word());
    throw StoreError(kind, answer.text());
  }
  return answer;
}

// The only field of the only row: what a request that makes something answers.
std::int64_t madeId(Answer answer) {
  if (!answer.nextRow()) throw StoreError(Kind::Damaged, "the page made nothing");
  return answer.integer();
}

// A task's wrong answers in one field, a line each (a field escapes its line ends).
std::string lines(const std::vector<std::string>& answers) {
  std::string out;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    if (i) out += '\n';
    out += answers[i];
  }
  return out;
}
std::vector<std::string> splitLines(const std::string& field) {
  std::vector<std::string> out;
  if (field.empty()) return out;
  std::size_t from = 0;
  for (std::size_t at; (at = field.find('\n', from)) != std::string::npos; from = at + 1)
    out.push_back(field.substr(from, at - from));
  out.push_back(field.substr(from));
  return out;
}

std::string text(std::int64_t v) { return std::to_string(v); }
std::string text(int v) { return std::to_string(v); }
std::string text(bool v) { return v ? "1" : "0"; }
std::string text(double v) {
  char out[32];
  std::snprintf(out, sizeof out, "%.17g", v);
  return out;
}

// The page syncs the browser's record itself (web/site/page.js): the module only links a child
// and reads the link and the weekly plans of the last pull.
[[noreturn]] void syncedByThePage() {
  throw StoreError(Kind::Unavailable, "the page syncs this record with the school server itself");
}

class WebStore : public Store {
 public:
  explicit WebStore(OpenMode mode) {
    ask({"open", mode == OpenMode::Create ? "create" : "existing"});
  }

  void check() override { ask({"check"}); }
  // The page does not say when another tab wrote: every look is a new state.
  std::uint64_t state() override { return ++looks_; }

  std::vector<Child> children() override {
    std::vector<Child> out;
    for (Answer a = ask({"children"}); a.nextRow();) {
      const Id id = a.integer();
      std::string name = a.text();
      out.push_back({id, std::move(name), a.text()});
    }
    return out;
  }
  Id addChild(std::string_view name) override { return madeId(ask({"addChild", name})); }
  void renameChild(Id child, std::string_view name) override {
    ask({"renameChild", text(child), name});
  }
  void removeChild(Id child) override { ask({"removeChild", text(child)}); }
  // Every child and record, and the setting of the last chosen child with them.
  void removeAll() override { ask({"removeAll", kLastChild}); }

  std::string setting(std::string_view name) override {
    Answer a = ask({"setting", name});
    return a.nextRow() ? a.text() : std::string();
  }
  void setSetting(std::string_view name, std::string_view value) override {
    ask({"setSetting", name, value});
  }

  Id beginRun(Id child, const RunStart& run) override {
    return madeId(ask({"beginRun", text(child), run.program, text(run.topic), run.at}));
  }
  void endRun(Id run, std::string_view at) override { ask({"endRun", text(run), at}); }
  void addTask(Id run, const SolvedTask& t) override {
    ask({"addTask", text(run), t.at, text(t.topic), t.question, t.expected, text(t.wrongTries),
         text(t.firstTry), text(t.seconds), lines(t.wrongAnswers)});
  }
  void addSetting(Id run, const JudgedSetting& j) override {
    ask({"addSetting", text(run), j.at, text(j.targetHour), text(j.targetMinute), text(j.attempt),
         text(j.right)});
  }
  void addGame(Id run, const FinishedGame& g) override {
    ask({"addGame", text(run), g.at, text(g.limit), text(g.tries)});
  }

  // A row "server, server's child, class, last sync" for a linked child; none otherwise.
  std::optional<ClassLink> classLink(Id child) override {
    Answer a = ask({"classLink", text(child)});
    if (!a.nextRow()) return std::nullopt;
    ClassLink link;
    link.server = a.text();
    link.serverChild = a.text();
    link.className = a.text();
    link.lastSync = a.text();
    return link;
  }
  void linkChild(Id child, const ClassLink& link, std::string_view token) override {
    ask({"linkChild", text(child), link.server, link.serverChild, link.className, token});
  }
  void noteSync(std::string_view) override { syncedByThePage(); }
  SyncState syncState() override { syncedByThePage(); }
  std::vector<NumberedEvent> unacknowledged(std::size_t) override { syncedByThePage(); }
  void acknowledge(std::int64_t) override { syncedByThePage(); }
  void renewEpoch() override { syncedByThePage(); }
  void applyNews(const ServerNews&) override { syncedByThePage(); }
  // The page reads the server's list: a line per plan "child, from, to, topics" (tabs between).
  std::string assignments() override {
    std::string out;
    for (Answer a = ask({"assignments"}); a.nextRow();) {
      for (int i = 0; i < 3; ++i) out += a.text() + '\t';
      out += a.text() + '\n';
    }
    return out;
  }

  // Rows "task", "setting" and "game", each with the fields of its kind in their order.
  Activity activity(Id child, std::string_view fromDay) override {
    Activity a;
    for (Answer r = ask({"activity", text(child), fromDay}); r.nextRow();) {
      const std::string_view what = r.word();
      if (what == "task") {
        SolvedTask& t = a.tasks.emplace_back();
        t.at = r.text();
        t.topic = r.small();
        t.question = r.text();
        t.expected = r.text();
        t.wrongTries = r.small();
        t.firstTry = r.integer() != 0;
        t.seconds = r.real();
        t.wrongAnswers = splitLines(r.text());
      } else if (what == "setting") {
        JudgedSetting& j = a.settings.emplace_back();
        j.at = r.text();
        j.targetHour = r.small();
        j.targetMinute = r.small();
        j.attempt = r.small();
        j.right = r.integer() != 0;
      } else if (what == "game") {
        Activity::Game& g = a.games.emplace_back();
        g.program = r.text();
        g.game.at = r.text();
        g.game.limit = r.small();
        g.game.tries = r.small();
      }
    }
    return a;
  }

 private:
  std::uint64_t looks_ = 0;
};

}  // namespace

// The lines the store gives (above): JSON is read by the page, not by the module.
std::vector<Assignment> parseAssignments(std::string_view lines) {
  std::vector<Assignment> out;
  std::size_t at = 0;
  while (at < lines.size()) {
    std::size_t end = lines.find('\n', at);
    if (end == std::string_view::npos) end = lines.size();
    std::string fields[4];
    std::size_t n = 0;
    for (std::size_t p = at; p <= end && n < 4; ++p)
      if (p == end || lines[p] == '\t')
        ++n;
      else
        fields[n] += lines[p];
    at = end + 1;
    Assignment one{fields[0], {}, fields[1], fields[2]};
    for (const char* t = fields[3].c_str(); *t;) {
      char* next = nullptr;
      const long topic = std::strtol(t, &next, 10);
      if (next == t) break;
      one.topics.push_back(static_cast<int>(topic));
      t = next;
    }
    if (n == 4 && !one.topics.empty()) out.push_back(std::move(one));
  }
  return out;
}

std::string recordPath() {
  try {
    Answer a = ask({"name"});
    return a.nextRow() ? a.text() : std::string();
  } catch (const StoreError&) {
    return {};
  }
}

// The page's storage has no lock that another program holds: every wait is the same.
std::unique_ptr<Store> openStore(OpenMode mode, Wait) { return std::make_unique<WebStore>(mode); }

// Nothing is kept beside the page's database: the recorder keeps what it could not write in
// memory until it can.
bool keepForLater(const PendingRun&) { return false; }

// The browser keeps a set-aside database under a name of its own; it stays until the page's
// storage is cleared.
void removeSetAsideRecords() {}

std::unique_ptr<Store> startNewRecord(std::string& setAside) {
  Answer a = ask({"startNew"});
  setAside = a.nextRow() ? a.text() : std::string();
  return openStore(OpenMode::Create);
}

}  // namespace lernstand
