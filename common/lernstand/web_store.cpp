// The record in the browser: the page keeps it in IndexedDB and holds all of it in memory
// (web/site/page.js), one copy for every instance of the module, so that each request is
// answered at once and each change is written as it happens, in a transaction of its own.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "common/lernstand/store.h"
#include "platform/web/page.h"

namespace lernstand {

namespace {

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;
using Kind = StoreError::Kind;

// A request is one row of fields, an answer "ok" or "error KIND MESSAGE" and then its rows.
// Fields end at a tab, rows at a line end; a backslash escapes the three in a field.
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

Rows parseRows(std::string_view text) {
  Rows rows;
  Row row;
  std::string field;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      const char e = text[++i];
      field += e == 't' ? '\t' : e == 'n' ? '\n' : e;
    } else if (c == '\t' || c == '\n') {
      row.push_back(std::move(field));
      field.clear();
      if (c == '\n') {
        rows.push_back(std::move(row));
        row.clear();
      }
    } else {
      field += c;
    }
  }
  return rows;
}

Kind kindNamed(const std::string& name) {
  constexpr std::pair<std::string_view, Kind> kKinds[] = {
      {"Missing", Kind::Missing},       {"Damaged", Kind::Damaged},
      {"Newer", Kind::Newer},           {"Unreadable", Kind::Unreadable},
      {"Unavailable", Kind::Unavailable}};
  for (const auto& [n, k] : kKinds)
    if (n == name) return k;
  return Kind::Failed;
}

// Sends one request to the page's record; returns the rows of its answer.
Rows ask(std::initializer_list<std::string_view> fields) {
  std::string request;
  bool first = true;
  for (const std::string_view f : fields) {
    if (!first) request += '\t';
    first = false;
    appendEscaped(request, f);
  }
  char* answer = wobbel_lernstand(request.c_str());
  Rows rows = parseRows(answer ? answer : "");
  std::free(answer);
  if (rows.empty() || rows[0].empty()) throw StoreError(Kind::Failed, "the page gave no answer");
  if (rows[0][0] != "ok")
    throw StoreError(kindNamed(rows[0].size() > 1 ? rows[0][1] : ""),
                     rows[0].size() > 2 ? rows[0][2] : rows[0][0]);
  rows.erase(rows.begin());
  return rows;
}

// The fields of a row, as the page wrote them.
const std::string& field(const Row& row, std::size_t i) {
  if (i >= row.size()) throw StoreError(Kind::Damaged, "a row of the record is too short");
  return row[i];
}
std::int64_t integer(const Row& row, std::size_t i) {
  const std::string& text = field(row, i);
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end) throw StoreError(Kind::Damaged, "not a number: " + text);
  return v;
}
int small(const Row& row, std::size_t i) { return static_cast<int>(integer(row, i)); }
double real(const Row& row, std::size_t i) {
  const std::string& text = field(row, i);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end) throw StoreError(Kind::Damaged, "not a number: " + text);
  return v;
}
// The first field of the only row: what a request that makes something answers.
std::int64_t madeId(const Rows& rows) { return integer(rows.empty() ? Row{} : rows[0], 0); }

std::string text(std::int64_t v) { return std::to_string(v); }
std::string text(int v) { return std::to_string(v); }
std::string text(bool v) { return v ? "1" : "0"; }
std::string text(double v) {
  char out[32];
  std::snprintf(out, sizeof out, "%.17g", v);
  return out;
}

class WebStore : public Store {
 public:
  explicit WebStore(OpenMode mode) { ask({"open", mode == OpenMode::Create ? "create" : "existing"}); }

  void check() override { ask({"check"}); }

  std::vector<Child> children() override {
    std::vector<Child> out;
    for (const Row& r : ask({"children"})) out.push_back({integer(r, 0), field(r, 1)});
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
    const Rows rows = ask({"setting", name});
    return rows.empty() ? std::string() : field(rows[0], 0);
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
         text(t.firstTry), text(t.seconds)});
  }
  void addSetting(Id run, const JudgedSetting& j) override {
    ask({"addSetting", text(run), j.at, text(j.targetHour), text(j.targetMinute), text(j.attempt),
         text(j.right)});
  }
  void addGame(Id run, const FinishedGame& g) override {
    ask({"addGame", text(run), g.at, text(g.limit), text(g.tries)});
  }

  Activity activity(Id child, std::string_view fromDay) override {
    Activity a;
    for (const Row& r : ask({"activity", text(child), fromDay})) {
      const std::string& what = field(r, 0);
      if (what == "task")
        a.tasks.push_back({field(r, 1), small(r, 2), field(r, 3), field(r, 4), small(r, 5),
                           integer(r, 6) != 0, real(r, 7)});
      else if (what == "setting")
        a.settings.push_back({field(r, 1), small(r, 2), small(r, 3), small(r, 4), integer(r, 5) != 0});
      else if (what == "game")
        a.games.push_back({field(r, 1), {field(r, 2), small(r, 3), small(r, 4)}});
    }
    return a;
  }
};

}  // namespace

std::string recordPath() {
  try {
    const Rows rows = ask({"name"});
    return rows.empty() ? std::string() : field(rows[0], 0);
  } catch (const StoreError&) {
    return {};
  }
}

std::unique_ptr<Store> openStore(OpenMode mode) { return std::make_unique<WebStore>(mode); }

std::unique_ptr<Store> startNewRecord(std::string& setAside) {
  const Rows rows = ask({"startNew"});
  setAside = rows.empty() ? std::string() : field(rows[0], 0);
  return openStore(OpenMode::Create);
}

}  // namespace lernstand
