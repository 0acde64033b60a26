#include "lernstand/sqlite_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <tuple>

#include "lernstand/summary.h"
#include "platform/runtime/build_info.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/whole_file.h"

namespace lernstand {

namespace {

// Side files of runs kept for later: beside the record, named after it.
constexpr std::string_view kKeptInfix = "-nachtrag-";
constexpr std::string_view kKeptHeader = "wobbel-lernstand-nachtrag 1";

constexpr Migration kMigrations[] = {
    {1, R"sql(
CREATE TABLE children (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE
);
CREATE TABLE settings (
  name TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE runs (
  id INTEGER PRIMARY KEY,
  child INTEGER NOT NULL REFERENCES children(id) ON DELETE CASCADE,
  program TEXT NOT NULL,
  topic INTEGER NOT NULL,
  started TEXT NOT NULL,
  ended TEXT
);
CREATE INDEX runs_by_child ON runs(child);
CREATE TABLE tasks (
  id INTEGER PRIMARY KEY,
  run INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
  at TEXT NOT NULL,
  topic INTEGER NOT NULL,
  question TEXT NOT NULL,
  expected TEXT NOT NULL,
  wrong_tries INTEGER NOT NULL,
  first_try INTEGER NOT NULL,
  seconds REAL NOT NULL
);
CREATE INDEX tasks_by_run ON tasks(run);
CREATE TABLE clock_settings (
  id INTEGER PRIMARY KEY,
  run INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
  at TEXT NOT NULL,
  target_hour INTEGER NOT NULL,
  target_minute INTEGER NOT NULL,
  attempt INTEGER NOT NULL,
  right INTEGER NOT NULL
);
CREATE INDEX clock_settings_by_run ON clock_settings(run);
CREATE TABLE games (
  id INTEGER PRIMARY KEY,
  run INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
  at TEXT NOT NULL,
  largest INTEGER NOT NULL,
  tries INTEGER NOT NULL
);
CREATE INDEX games_by_run ON games(run);
)sql"},
    // Record version 2, for the school's server: a UUID per child, the class link, and every
    // event in one log in the order recorded, numbered in the record's epoch once its child
    // is linked. What was practised before is logged here too, so that it syncs as well.
    {2, R"sql(
ALTER TABLE children ADD COLUMN uuid TEXT;
UPDATE children SET uuid = new_uuid();
CREATE UNIQUE INDEX children_by_uuid ON children(uuid);
ALTER TABLE tasks ADD COLUMN wrong_answers TEXT NOT NULL DEFAULT '';
CREATE TABLE links (
  child INTEGER PRIMARY KEY REFERENCES children(id) ON DELETE CASCADE,
  server TEXT NOT NULL,
  server_child TEXT NOT NULL UNIQUE,
  class TEXT NOT NULL,
  last_sync TEXT NOT NULL DEFAULT '',
  sending INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE events (
  id INTEGER PRIMARY KEY,
  child INTEGER NOT NULL REFERENCES children(id) ON DELETE CASCADE,
  run INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
  kind INTEGER NOT NULL,
  item INTEGER NOT NULL,
  at TEXT NOT NULL,
  seq INTEGER UNIQUE,
  acked INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX events_by_child ON events(child);
INSERT INTO events(child, run, kind, item, at)
  SELECT child, run, kind, item, instant(at) FROM (
    SELECT r.child, r.id AS run, 0 AS kind, r.id AS item, r.started AS at, 0 AS step FROM runs r
    UNION ALL SELECT r.child, r.id, 2, t.id, t.at, 1 FROM tasks t JOIN runs r ON r.id = t.run
    UNION ALL SELECT r.child, r.id, 3, c.id, c.at, 1
      FROM clock_settings c JOIN runs r ON r.id = c.run
    UNION ALL SELECT r.child, r.id, 4, g.id, g.at, 1 FROM games g JOIN runs r ON r.id = g.run
    UNION ALL SELECT r.child, r.id, 1, r.id, r.ended, 2 FROM runs r WHERE r.ended IS NOT NULL)
  ORDER BY at, run, step, item;
INSERT INTO settings(name, value) VALUES ('sync_epoch', lower(hex(randomblob(16))));
)sql"},
    // Record version 3: the trainer's counts per run, topic and day, kept with every task
    // written (tasks leave only with their run, and its counts with them), so that the
    // summaries add up a few rows a run instead of every task.
    {3, R"sql(
CREATE TABLE task_counts (
  run INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
  topic INTEGER NOT NULL,
  day TEXT NOT NULL,
  tasks INTEGER NOT NULL,
  first_try INTEGER NOT NULL,
  tries INTEGER NOT NULL,
  seconds REAL NOT NULL,
  PRIMARY KEY (run, topic, day)
) WITHOUT ROWID;
INSERT INTO task_counts(run, topic, day, tasks, first_try, tries, seconds)
  SELECT run, topic, substr(at, 1, 10), COUNT(*), SUM(first_try), COUNT(*) + SUM(wrong_tries),
    SUM(seconds) FROM tasks GROUP BY 1, 2, 3;
CREATE TRIGGER tasks_counted AFTER INSERT ON tasks BEGIN
  INSERT INTO task_counts(run, topic, day, tasks, first_try, tries, seconds)
    VALUES (NEW.run, NEW.topic, substr(NEW.at, 1, 10), 1, NEW.first_try, 1 + NEW.wrong_tries,
      NEW.seconds)
    ON CONFLICT(run, topic, day) DO UPDATE SET tasks = tasks + 1,
      first_try = first_try + excluded.first_try, tries = tries + excluded.tries,
      seconds = seconds + excluded.seconds;
END;
)sql"},
};

// NumberedEvent::Kind as the log keeps it.
constexpr int kindCode(NumberedEvent::Kind k) { return static_cast<int>(k); }

// Names of the sync's own settings.
constexpr std::string_view kEpoch = "sync_epoch", kAcknowledged = "sync_acknowledged",
                           kToken = "device_token", kPulledVersion = "pulled_version",
                           kAssignments = "assignments";

// The wrong answers in one column, parted by the unit separator (no typed answer has it).
constexpr char kAnswerSeparator = '\x1f';
std::string joinedAnswers(const std::vector<std::string>& answers) {
  std::string out;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    if (i) out += kAnswerSeparator;
    out += answers[i];
  }
  return out;
}
std::vector<std::string> splitAnswers(const std::string& text) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(kAnswerSeparator, from)) != std::string::npos; from = at + 1)
    out.push_back(text.substr(from, at - from));
  out.push_back(text.substr(from));
  return out;
}

// new_uuid(): a random UUID (version 4) for a child.
void newUuid(sqlite3_context* context, int, sqlite3_value**) {
  unsigned char b[16];
  sqlite3_randomness(sizeof b, b);
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  char out[37];
  std::snprintf(out, sizeof out,
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  sqlite3_result_text(context, out, 36, SQLITE_TRANSIENT);
}

// instant(AT): a moment of the record ("2024-03-04 10:00:05", local time) with the offset
// the machine's time zone has then: "2024-03-04T10:00:05+01:00".
void instant(sqlite3_context* context, int, sqlite3_value** args) {
  const auto* at = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
  const std::string text = localInstant(at ? at : "");
  sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// The kind of an SQLite error; systemErrno is the system's error of SQLite's last failed call
// (only an I/O error was caused by it).
StoreError::Kind kindOf(int rc, int systemErrno = 0) {
  using Kind = StoreError::Kind;
  switch (rc & 0xFF) {
    case SQLITE_IOERR:
      return systemErrno == ENOSPC ? Kind::Full : Kind::Failed;
    case SQLITE_FULL:
      return Kind::Full;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_SCHEMA:
      return Kind::Damaged;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return Kind::Busy;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
      return Kind::Unreadable;
    default:
      return Kind::Failed;
  }
}

// The file made beforehand, so that it and its journal files (which SQLite makes with the
// database's mode) are the owner's alone.
void prepareFile(const std::string& path, OpenMode mode) {
  using Kind = StoreError::Kind;
  if (path.empty()) throw StoreError(Kind::Unavailable, "no home directory for the record");
  std::error_code ec;
  const bool exists = std::filesystem::exists(path, ec);
  if (!exists && mode == OpenMode::Existing)
    throw StoreError(Kind::Missing, "no record at " + path);
  // The folder also holds the printed reports and the records put aside.
  std::string error;
  if (!pc::makePrivateFolder(std::filesystem::path(path).parent_path(), error))
    throw StoreError(Kind::Unreadable, error);
  if (exists) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0) ::chmod(path.c_str(), 0600);
    return;
  }
  const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0 && errno != EEXIST)
    throw StoreError(Kind::Unreadable, "cannot make " + path + ": " + std::strerror(errno));
  if (fd >= 0) ::close(fd);
}

// A side file is a header line, then one line per item: its fields each as LENGTH:BYTES, so
// that no text needs escaping and a file cut short is seen as such.
class Fields {
 public:
  explicit Fields(std::string_view text) : text_(text) {}
  bool atEnd() const { return at_ >= text_.size(); }
  // The next field of the line; throws at the line's end or in a broken field.
  std::string next() {
    const std::size_t colon = text_.find(':', at_);
    if (colon == std::string_view::npos || colon == at_) throw std::invalid_argument("field");
    const std::size_t n = std::stoul(std::string(text_.substr(at_, colon - at_)));
    if (colon + 1 + n > text_.size()) throw std::invalid_argument("short");
    const std::string field(text_.substr(colon + 1, n));
    at_ = colon + 1 + n;
    return field;
  }
  bool atLineEnd() const { return at_ >= text_.size() || text_[at_] == '\n'; }
  // Past the line end; false when the line has more fields.
  bool endLine() {
    if (at_ >= text_.size() || text_[at_] != '\n') return false;
    ++at_;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

std::string keptText(const PendingRun& p) {
  std::string out = std::string(kKeptHeader) + "\n";
  auto line = [&](const std::vector<std::string>& fields) {
    for (const auto& f : fields) out += std::to_string(f.size()) + ":" + f;
    out += '\n';
  };
  auto n = [](auto v) { return std::to_string(v); };
  line({"child", p.child});
  line({"run", n(p.run), p.start.program, n(p.start.topic), p.start.at});
  for (const SolvedTask& t : p.tasks) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", t.seconds);
    std::vector<std::string> fields{
        "task", t.at, n(t.topic), t.question, t.expected, n(t.wrongTries), n(int{t.firstTry}),
        seconds};
    fields.insert(fields.end(), t.wrongAnswers.begin(), t.wrongAnswers.end());
    line(fields);
  }
  for (const JudgedSetting& j : p.settings)
    line({"setting", j.at, n(j.targetHour), n(j.targetMinute), n(j.attempt), n(int{j.right})});
  for (const FinishedGame& g : p.games) line({"game", g.at, n(g.limit), n(g.tries)});
  if (!p.ended.empty()) line({"ended", p.ended});
  return out;
}

// nullopt when the file is not a side file of this kind or not whole.
std::optional<PendingRun> keptRun(const std::string& text) {
  const std::string header = std::string(kKeptHeader) + "\n";
  if (!text.starts_with(header)) return std::nullopt;
  Fields in(std::string_view(text).substr(header.size()));
  PendingRun p;
  bool run = false;
  try {
    while (!in.atEnd()) {
      const std::string kind = in.next();
      if (kind == "child") {
        p.child = in.next();
      } else if (kind == "run") {
        p.run = std::stoll(in.next());
        p.start.program = in.next();
        p.start.topic = std::stoi(in.next());
        p.start.at = in.next();
        run = true;
      } else if (kind == "task") {
        SolvedTask t;
        t.at = in.next();
        t.topic = std::stoi(in.next());
        t.question = in.next();
        t.expected = in.next();
        t.wrongTries = std::stoi(in.next());
        t.firstTry = in.next() == "1";
        t.seconds = std::stod(in.next());
        while (!in.atLineEnd()) t.wrongAnswers.push_back(in.next());  // after version 1
        p.tasks.push_back(std::move(t));
      } else if (kind == "setting") {
        JudgedSetting j;
        j.at = in.next();
        j.targetHour = std::stoi(in.next());
        j.targetMinute = std::stoi(in.next());
        j.attempt = std::stoi(in.next());
        j.right = in.next() == "1";
        p.settings.push_back(j);
      } else if (kind == "game") {
        FinishedGame g;
        g.at = in.next();
        g.limit = std::stoi(in.next());
        g.tries = std::stoi(in.next());
        p.games.push_back(g);
      } else if (kind == "ended") {
        p.ended = in.next();
      } else {
        return std::nullopt;
      }
      if (!in.endLine()) return std::nullopt;
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!run) return std::nullopt;
  return p;
}

}  // namespace

std::span<const Migration> schemaMigrations() { return kMigrations; }

// A prepared statement kept for the life of the store: bound, stepped, then reset.
class SqliteStore::Statement {
 public:
  Statement(SqliteStore& store, sqlite3_stmt* s) : store_(store), s_(s) {}
  ~Statement() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(std::int64_t v) {
    check(sqlite3_bind_int64(s_, ++bound_, v));
    return *this;
  }
  Statement& bind(double v) {
    check(sqlite3_bind_double(s_, ++bound_, v));
    return *this;
  }
  Statement& bind(std::string_view v) {
    check(sqlite3_bind_text(s_, ++bound_, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  // True while there is a row.
  bool step() {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) store_.fail(rc, sqlite3_sql(s_));
    return false;
  }
  void run() {
    while (step()) {
    }
  }
  std::int64_t integer(int col) const { return sqlite3_column_int64(s_, col); }
  double real(int col) const { return sqlite3_column_double(s_, col); }
  std::string text(int col) const {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
    return t ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(s_, col))) : "";
  }

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) store_.fail(rc, "bind");
  }
  SqliteStore& store_;
  sqlite3_stmt* s_;
  int bound_ = 0;
};

SqliteStore::SqliteStore(const std::string& path, OpenMode mode,
                         std::span<const Migration> migrations, int busyTimeoutMs)
    : path_(path), busyTimeoutMs_(busyTimeoutMs) {
  prepareFile(path, mode);
  const int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) {
    const std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw StoreError(kindOf(rc), path + ": " + why);
  }
  try {
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busyTimeoutMs_);
    switchToWal();
    // FULL: a commit is on the disk before the program goes on, so a power cut loses at
    // most the task in progress.
    exec("PRAGMA synchronous=FULL");
    exec("PRAGMA foreign_keys=ON");
    // What is deleted (a child removed, everything cleared) is overwritten, not left behind.
    exec("PRAGMA secure_delete=ON");
    for (auto [name, args, f] : {std::tuple{"new_uuid", 0, &newUuid}, {"instant", 1, &instant}})
      if (const int fr =
              sqlite3_create_function(db_, name, args, SQLITE_UTF8, nullptr, f, nullptr, nullptr);
          fr != SQLITE_OK)
        fail(fr, name);
    migrate(migrations);
    // A child's program only writes: it never waits for indexes to be built.
    if (busyTimeoutMs_ > kBriefMs) makeSummaryIndexes();
    mergeKeptRuns();
  } catch (...) {
    for (auto& [sql, s] : prepared_) sqlite3_finalize(s);
    prepared_.clear();
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

SqliteStore::~SqliteStore() {
  for (auto& [sql, s] : prepared_) sqlite3_finalize(s);
  sqlite3_close(db_);
}

void SqliteStore::fail(int rc, const std::string& doing) {
  throw StoreError(
      kindOf(rc, sqlite3_system_errno(db_)),
      path_ + ": " + doing + ": " + sqlite3_errstr(rc) + " (" + sqlite3_errmsg(db_) + ")");
}

void SqliteStore::exec(const char* sql) {
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
  if (rc == SQLITE_OK) return;
  const std::string why = error ? error : sqlite3_errstr(rc);
  sqlite3_free(error);
  throw StoreError(kindOf(rc, sqlite3_system_errno(db_)), path_ + ": " + why);
}

SqliteStore::Statement SqliteStore::statement(const char* sql) {
  auto it = prepared_.find(sql);
  if (it == prepared_.end()) {
    sqlite3_stmt* s = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    if (rc != SQLITE_OK) fail(rc, sql);
    it = prepared_.emplace(sql, s).first;
  }
  return Statement(*this, it->second);
}

int SqliteStore::schemaVersion() {
  auto s = statement("PRAGMA user_version");
  return s.step() ? static_cast<int>(s.integer(0)) : 0;
}

// A new file is switched to WAL under an exclusive lock, and SQLite does not wait for that
// one: a program opening it at the same moment gets "database is locked" at once.
void SqliteStore::switchToWal() {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(busyTimeoutMs_);
  for (;;) {
    try {
      exec("PRAGMA journal_mode=WAL");
      return;
    } catch (const StoreError& e) {
      if (e.kind != StoreError::Kind::Busy || std::chrono::steady_clock::now() >= deadline) throw;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void SqliteStore::migrate(std::span<const Migration> migrations) {
  const int latest = migrations.empty() ? 0 : migrations.back().version;
  auto newer = [&](int found) {
    std::string madeBy;
    try {
      madeBy = setting(kMadeBy);
    } catch (const StoreError&) {  // a record without settings says nothing of its maker
    }
    return StoreError(StoreError::Kind::Newer,
                      path_ + ": schema version " + std::to_string(found) +
                          ", this program knows " + std::to_string(latest),
                      madeBy);
  };
  int version = schemaVersion();
  if (version > latest) throw newer(version);
  if (version == latest) return;
  // Under the write lock, so that two programs starting at once make the schema once.
  exec("BEGIN IMMEDIATE");
  try {
    version = schemaVersion();
    if (version > latest) throw newer(version);
    for (const Migration& m : migrations) {
      if (m.version <= version) continue;
      exec(std::string(m.sql).c_str());
      exec(("PRAGMA user_version=" + std::to_string(m.version)).c_str());
    }
    setSetting(kMadeBy, pc::kSuiteVersion);
    exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void SqliteStore::check() {
  auto s = statement("PRAGMA quick_check");
  std::string result = s.step() ? s.text(0) : "";
  if (result != "ok") throw StoreError(StoreError::Kind::Damaged, path_ + ": " + result);
}

std::vector<Child> SqliteStore::children() {
  auto s = statement("SELECT id, name, uuid FROM children ORDER BY id");
  std::vector<Child> out;
  while (s.step()) out.push_back({s.integer(0), s.text(1), s.text(2)});
  return out;
}

Id SqliteStore::addChild(std::string_view name) {
  statement("INSERT INTO children(name, uuid) VALUES (?, new_uuid())").bind(name).run();
  return sqlite3_last_insert_rowid(db_);
}

void SqliteStore::renameChild(Id child, std::string_view name) {
  statement("UPDATE children SET name = ? WHERE id = ?").bind(name).bind(child).run();
}

void SqliteStore::removeChild(Id child) {
  // Runs and their records go with the child (ON DELETE CASCADE).
  statement("DELETE FROM children WHERE id = ?").bind(child).run();
}

void SqliteStore::removeAll() {
  exec("BEGIN IMMEDIATE");
  try {
    exec("DELETE FROM children; DELETE FROM settings WHERE name = 'last_child'");
    exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  // The journal still holds the old pages until they are copied back.
  exec("PRAGMA wal_checkpoint(TRUNCATE)");
  // Runs kept for later belong to the children just removed.
  std::error_code ec;
  const auto self = std::filesystem::path(path_);
  const std::string kept = self.filename().string() + std::string(kKeptInfix);
  for (const auto& f : std::filesystem::directory_iterator(self.parent_path(), ec))
    if (f.path().filename().string().starts_with(kept)) std::filesystem::remove(f.path(), ec);
}

std::string SqliteStore::setting(std::string_view name) {
  auto s = statement("SELECT value FROM settings WHERE name = ?");
  s.bind(name);
  return s.step() ? s.text(0) : "";
}

void SqliteStore::setSetting(std::string_view name, std::string_view value) {
  statement(
      "INSERT INTO settings(name, value) VALUES (?, ?) "
      "ON CONFLICT(name) DO UPDATE SET value = excluded.value")
      .bind(name)
      .bind(value)
      .run();
}

template <class Body>
void SqliteStore::whole(Body body) {
  // Alone, under the write lock from the start: a read first and a write after it would
  // fail at once when another program wrote in between, without waiting.
  const bool alone = sqlite3_get_autocommit(db_) != 0;
  exec(alone ? "BEGIN IMMEDIATE" : "SAVEPOINT whole");
  try {
    body();
  } catch (...) {
    sqlite3_exec(db_, alone ? "ROLLBACK" : "ROLLBACK TO whole; RELEASE whole", nullptr, nullptr,
                 nullptr);
    throw;
  }
  exec(alone ? "COMMIT" : "RELEASE whole");
}

void SqliteStore::logEvent(Id run, NumberedEvent::Kind kind, Id item, std::string_view at) {
  statement(
      "INSERT INTO events(child, run, kind, item, at, seq) "
      "SELECT r.child, r.id, ?, ?, instant(?), "
      "  CASE WHEN l.sending IS NOT 1 THEN NULL "
      "       ELSE (SELECT coalesce(max(seq), 0) + 1 FROM events) END "
      "FROM runs r LEFT JOIN links l ON l.child = r.child WHERE r.id = ?")
      .bind(std::int64_t{kindCode(kind)})
      .bind(item)
      .bind(at)
      .bind(run)
      .run();
}

Id SqliteStore::beginRun(Id child, const RunStart& run) {
  Id id = 0;
  whole([&] {
    statement("INSERT INTO runs(child, program, topic, started) VALUES (?, ?, ?, ?)")
        .bind(child)
        .bind(run.program)
        .bind(std::int64_t{run.topic})
        .bind(run.at)
        .run();
    id = sqlite3_last_insert_rowid(db_);
    logEvent(id, NumberedEvent::Kind::Start, id, run.at);
  });
  return id;
}

void SqliteStore::endRun(Id run, std::string_view at) {
  whole([&] {
    statement("UPDATE runs SET ended = ? WHERE id = ?").bind(at).bind(run).run();
    if (sqlite3_changes(db_) > 0) logEvent(run, NumberedEvent::Kind::End, run, at);
  });
}

void SqliteStore::addTask(Id run, const SolvedTask& t) {
  whole([&] {
    statement(
        "INSERT INTO tasks(run, at, topic, question, expected, wrong_tries, first_try, seconds, "
        "wrong_answers) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(run)
        .bind(t.at)
        .bind(std::int64_t{t.topic})
        .bind(t.question)
        .bind(t.expected)
        .bind(std::int64_t{t.wrongTries})
        .bind(std::int64_t{t.firstTry})
        .bind(t.seconds)
        .bind(joinedAnswers(t.wrongAnswers))
        .run();
    logEvent(run, NumberedEvent::Kind::Task, sqlite3_last_insert_rowid(db_), t.at);
  });
}

void SqliteStore::addSetting(Id run, const JudgedSetting& j) {
  whole([&] {
    statement(
        "INSERT INTO clock_settings(run, at, target_hour, target_minute, attempt, right) "
        "VALUES (?, ?, ?, ?, ?, ?)")
        .bind(run)
        .bind(j.at)
        .bind(std::int64_t{j.targetHour})
        .bind(std::int64_t{j.targetMinute})
        .bind(std::int64_t{j.attempt})
        .bind(std::int64_t{j.right})
        .run();
    logEvent(run, NumberedEvent::Kind::Setting, sqlite3_last_insert_rowid(db_), j.at);
  });
}

void SqliteStore::addGame(Id run, const FinishedGame& g) {
  whole([&] {
    statement("INSERT INTO games(run, at, largest, tries) VALUES (?, ?, ?, ?)")
        .bind(run)
        .bind(g.at)
        .bind(std::int64_t{g.limit})
        .bind(std::int64_t{g.tries})
        .run();
    logEvent(run, NumberedEvent::Kind::Game, sqlite3_last_insert_rowid(db_), g.at);
  });
}

std::optional<ClassLink> SqliteStore::classLink(Id child) {
  auto s = statement("SELECT server, server_child, class, last_sync FROM links WHERE child = ?");
  s.bind(child);
  if (!s.step()) return std::nullopt;
  return ClassLink{s.text(0), s.text(1), s.text(2), s.text(3)};
}

void SqliteStore::linkChild(Id child, const ClassLink& link, std::string_view token) {
  whole([&] {
    statement(
        "INSERT INTO links(child, server, server_child, class, last_sync) VALUES (?, ?, ?, ?, ?) "
        "ON CONFLICT(child) DO UPDATE SET server = excluded.server, "
        "server_child = excluded.server_child, class = excluded.class, "
        "last_sync = excluded.last_sync, sending = 1")
        .bind(child)
        .bind(link.server)
        .bind(link.serverChild)
        .bind(link.className)
        .bind(link.lastSync)
        .run();
    setSetting(kToken, token);
    // What the child did before waits without a number: a new epoch numbers it in order.
    auto waiting = statement("SELECT 1 FROM events WHERE child = ? AND seq IS NULL AND acked = 0");
    waiting.bind(child);
    if (waiting.step()) renumber();
  });
}

void SqliteStore::noteSync(std::string_view at) {
  statement("UPDATE links SET last_sync = ?").bind(at).run();
}

SyncState SqliteStore::syncState() {
  SyncState st;
  st.token = setting(kToken);
  st.epoch = setting(kEpoch);
  const std::string acked = setting(kAcknowledged), version = setting(kPulledVersion);
  st.acknowledged = acked.empty() ? 0 : std::stoll(acked);
  st.pulledVersion = version.empty() ? 0 : std::stoll(version);
  return st;
}

std::vector<NumberedEvent> SqliteStore::unacknowledged(std::size_t max) {
  using Kind = NumberedEvent::Kind;
  std::vector<NumberedEvent> out;
  exec("BEGIN");
  try {
    auto s = statement(
        "SELECT e.seq, l.server_child, e.run, e.kind, e.at, r.program, r.topic, r.started, "
        "  t.at, t.topic, t.question, t.expected, t.wrong_tries, t.first_try, t.seconds, "
        "  t.wrong_answers, c.at, c.target_hour, c.target_minute, c.attempt, c.right, "
        "  g.at, g.largest, g.tries "
        "FROM events e JOIN links l ON l.child = e.child AND l.sending = 1 "
        "JOIN runs r ON r.id = e.run "
        "LEFT JOIN tasks t ON e.kind = 2 AND t.id = e.item "
        "LEFT JOIN clock_settings c ON e.kind = 3 AND c.id = e.item "
        "LEFT JOIN games g ON e.kind = 4 AND g.id = e.item "
        "WHERE e.seq > ? AND e.acked = 0 ORDER BY e.seq LIMIT ?");
    s.bind(syncState().acknowledged).bind(static_cast<std::int64_t>(max));
    while (s.step()) {
      NumberedEvent& e = out.emplace_back();
      auto small = [&](int col) { return static_cast<int>(s.integer(col)); };
      e.seq = s.integer(0);
      e.child = s.text(1);
      e.run = s.integer(2);
      e.kind = static_cast<Kind>(s.integer(3));
      e.at = s.text(4);
      e.start = {s.text(5), small(6), s.text(7)};
      if (e.kind == Kind::Task)
        e.task = {s.text(8), small(9),           s.text(10), s.text(11),
                  small(12), s.integer(13) != 0, s.real(14), splitAnswers(s.text(15))};
      if (e.kind == Kind::Setting)
        e.setting = {s.text(16), small(17), small(18), small(19), s.integer(20) != 0};
      if (e.kind == Kind::Game) e.game = {s.text(21), small(22), small(23)};
    }
    exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  return out;
}

void SqliteStore::acknowledge(std::int64_t seq) {
  whole([&] {
    if (seq <= syncState().acknowledged) return;  // an old answer never takes it back
    statement("UPDATE events SET acked = 1 WHERE seq <= ? AND acked = 0").bind(seq).run();
    setSetting(kAcknowledged, std::to_string(seq));
  });
}

void SqliteStore::renumber() {
  unsigned char b[16];
  sqlite3_randomness(sizeof b, b);
  char epoch[33];
  for (int i = 0; i < 16; ++i) std::snprintf(epoch + 2 * i, 3, "%02x", b[i]);
  setSetting(kEpoch, epoch);
  setSetting(kAcknowledged, "0");
  exec("UPDATE events SET seq = NULL WHERE seq IS NOT NULL");
  // Only what is still to be sent, of linked children, in the order it was recorded.
  exec(
      "WITH n AS (SELECT e.id, row_number() OVER (ORDER BY e.id) AS seq FROM events e "
      "           JOIN links l ON l.child = e.child AND l.sending = 1 WHERE e.acked = 0) "
      "UPDATE events SET seq = n.seq FROM n WHERE n.id = events.id");
}

void SqliteStore::renewEpoch() {
  whole([&] { renumber(); });
}

void SqliteStore::applyNews(const ServerNews& news) {
  whole([&] {
    for (const std::string& gone : news.deleted)
      statement("DELETE FROM children WHERE id IN (SELECT child FROM links WHERE server_child = ?)")
          .bind(gone)
          .run();
    for (const std::string& off : news.unlinked) {
      // Kept, but no longer sent: its numbers go, the next epoch leaves it out.
      statement(
          "UPDATE events SET seq = NULL WHERE acked = 0 AND child IN "
          "(SELECT child FROM links WHERE server_child = ?)")
          .bind(off)
          .run();
      statement("UPDATE links SET sending = 0 WHERE server_child = ?").bind(off).run();
    }
    bool relinked = false;
    for (const ServerNews::Named& n : news.children) {
      // Listed again (linked with a new code): it is sent again, what waited with it too.
      auto held = statement("SELECT 1 FROM links WHERE server_child = ? AND sending = 0");
      held.bind(n.serverChild);
      relinked = held.step() || relinked;
      statement("UPDATE links SET class = ?, sending = 1 WHERE server_child = ?")
          .bind(n.className)
          .bind(n.serverChild)
          .run();
      // The server's name, unless another child of this record has it already.
      statement(
          "UPDATE children SET name = ? WHERE id = (SELECT child FROM links WHERE server_child = "
          "?) "
          "AND NOT EXISTS (SELECT 1 FROM children o WHERE o.name = ?1 AND o.id <> children.id)")
          .bind(n.name)
          .bind(n.serverChild)
          .run();
    }
    if (relinked) renumber();
    setSetting(kPulledVersion, std::to_string(news.version));
    setSetting(kAssignments, news.assignments);
  });
}

std::string SqliteStore::assignments() { return setting(kAssignments); }

Activity SqliteStore::activity(Id child, std::string_view fromDay) {
  Activity a;
  // One read transaction, so that the three lists agree with each other.
  exec("BEGIN");
  try {
    {
      auto s = statement(
          "SELECT t.at, t.topic, t.question, t.expected, t.wrong_tries, t.first_try, t.seconds, "
          "t.wrong_answers "
          "FROM tasks t JOIN runs r ON r.id = t.run WHERE r.child = ? AND t.at >= ? "
          "ORDER BY t.at, t.id");
      s.bind(child).bind(fromDay);
      while (s.step())
        a.tasks.push_back({s.text(0), static_cast<int>(s.integer(1)), s.text(2), s.text(3),
                           static_cast<int>(s.integer(4)), s.integer(5) != 0, s.real(6),
                           splitAnswers(s.text(7))});
    }
    {
      auto s = statement(
          "SELECT c.at, c.target_hour, c.target_minute, c.attempt, c.right "
          "FROM clock_settings c JOIN runs r ON r.id = c.run WHERE r.child = ? AND c.at >= ? "
          "ORDER BY c.at, c.id");
      s.bind(child).bind(fromDay);
      while (s.step())
        a.settings.push_back({s.text(0), static_cast<int>(s.integer(1)),
                              static_cast<int>(s.integer(2)), static_cast<int>(s.integer(3)),
                              s.integer(4) != 0});
    }
    {
      auto s = statement(
          "SELECT r.program, g.at, g.largest, g.tries "
          "FROM games g JOIN runs r ON r.id = g.run WHERE r.child = ? AND g.at >= ? "
          "ORDER BY g.at, g.id");
      s.bind(child).bind(fromDay);
      while (s.step())
        a.games.push_back(
            {s.text(0),
             {s.text(1), static_cast<int>(s.integer(2)), static_cast<int>(s.integer(3))}});
    }
    exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  return a;
}

// The summaries read indexes, not rows: the tasks of each run by topic and day (covering
// every column they count), and each topic's tasks newest first, all of them and those
// solved only after a wrong answer. Made when the record is opened, whatever its version.
void SqliteStore::makeSummaryIndexes() {
  try {
    exec(
        "CREATE INDEX IF NOT EXISTS tasks_by_run_day ON tasks(run, topic, substr(at, 1, 10), at, "
        "first_try, wrong_tries, seconds);"
        "CREATE INDEX IF NOT EXISTS tasks_by_topic ON tasks(topic, at);"
        "CREATE INDEX IF NOT EXISTS tasks_wrong_by_topic ON tasks(topic, at) WHERE first_try = 0");
  } catch (const StoreError& e) {
    // Without them the summaries are slower, not wrong; the next opening tries again.
    if (e.kind == StoreError::Kind::Damaged) throw;
  }
}

namespace {
// The trainer's counts of each topic, or of each topic and day, from the counts kept per run,
// topic and day. (The first day asked for is a day.)
const char* trainerCounts(bool byDay, bool fromADay) {
  auto sql = [](bool days, const char* where) {
    return std::string("SELECT ") + (days ? "c.day, " : "") +
           "c.topic, SUM(c.tasks), SUM(c.first_try), SUM(c.tries), SUM(c.seconds)"
           " FROM runs r JOIN task_counts c ON c.run = r.id WHERE r.child = ? AND " +
           where + " GROUP BY " + (days ? "c.day, " : "") + "c.topic";
  };
  static const std::string variants[] = {sql(false, "? = ''"), sql(false, "c.day >= ?"),
                                         sql(true, "? = ''"), sql(true, "c.day >= ?")};
  return variants[(byDay ? 2 : 0) + (fromADay ? 1 : 0)].c_str();
}
}  // namespace

Summary SqliteStore::summary(Id child, std::string_view fromDay, std::string_view daysFrom) {
  Summary out;
  // Per subject what its tasks add up to and its last day.
  struct Totals {
    Counts counts;
    std::string lastDay;
  };
  std::map<Subject, Totals> subjects;
  auto counts = [](Statement& s, int from) {
    return Counts{static_cast<int>(s.integer(from)), static_cast<int>(s.integer(from + 1)),
                  static_cast<int>(s.integer(from + 2)), s.real(from + 3)};
  };
  auto addTo = [](Counts& sum, const Counts& c) {
    sum.tasks += c.tasks;
    sum.firstTry += c.firstTry;
    sum.tries += c.tries;
    sum.seconds += c.seconds;
  };
  // A subject's counts of a day; they make its totals when the days are all asked for.
  const bool allDays = daysFrom <= fromDay;
  const std::string_view from = allDays ? fromDay : daysFrom;
  auto dayOfSubject = [&](std::string day, Subject subject, const Counts& c) {
    if (allDays) {
      Totals& t = subjects[subject];
      addTo(t.counts, c);
      t.lastDay = std::max(t.lastDay, day);
    }
    out.days.push_back({std::move(day), std::move(subject), c});
  };
  auto firstAt = [&](const std::string& at) {
    if (!at.empty() && (out.firstDay.empty() || dayOf(at) < out.firstDay)) out.firstDay = dayOf(at);
  };
  exec("BEGIN");  // one read, so that the parts agree
  try {
    if (allDays) {
      auto s = statement(trainerCounts(true, !fromDay.empty()));
      s.bind(child).bind(from);
      while (s.step())
        dayOfSubject(s.text(0), {"trainer", static_cast<int>(s.integer(1))}, counts(s, 2));
    } else {
      auto s = statement(trainerCounts(false, !fromDay.empty()));
      s.bind(child).bind(fromDay);
      while (s.step()) subjects[{"trainer", static_cast<int>(s.integer(0))}].counts = counts(s, 1);
      // The days asked for are few: each topic's, through its index.
      for (const auto& [subject, totals] : subjects) {
        auto d = statement(
            "SELECT substr(t.at, 1, 10), COUNT(*), SUM(t.first_try),"
            " COUNT(*) + SUM(t.wrong_tries), SUM(t.seconds)"
            " FROM tasks t JOIN runs r ON r.id = t.run"
            " WHERE t.topic = ? AND r.child = ? AND t.at >= ? GROUP BY 1");
        d.bind(std::int64_t{subject.topic}).bind(child).bind(daysFrom);
        while (d.step()) dayOfSubject(d.text(0), subject, counts(d, 1));
      }
    }
    // The clock's times (counted once set right) and the games are few: counted by day.
    auto fewByDay = [&](Statement&& s, auto subjectOf) {
      s.bind(child).bind(fromDay);
      while (s.step()) {
        Subject subject = subjectOf(s);
        const Counts c = counts(s, 2);
        if (!allDays) {
          Totals& t = subjects[subject];
          addTo(t.counts, c);
          t.lastDay = std::max(t.lastDay, s.text(0));
        }
        if (s.text(0) >= from) dayOfSubject(s.text(0), std::move(subject), c);
      }
    };
    fewByDay(statement("SELECT substr(c.at, 1, 10), 0, COUNT(*), SUM(c.attempt = 1),"
                       " SUM(c.attempt), 0.0 FROM clock_settings c JOIN runs r ON r.id = c.run"
                       " WHERE r.child = ? AND c.at >= ? AND c.right <> 0 GROUP BY 1"),
             [](Statement&) {
               return Subject{"clockhands", 0};
             });
    fewByDay(statement("SELECT substr(g.at, 1, 10), r.program, COUNT(*), 0, SUM(g.tries), 0.0"
                       " FROM games g JOIN runs r ON r.id = g.run WHERE r.child = ? AND g.at >= ?"
                       " GROUP BY 1, 2"),
             [](Statement& s) {
               return Subject{s.text(1), 0};
             });
    for (auto& [subject, totals] : subjects) {
      SubjectRow row{subject, totals.counts, totals.lastDay};
      int recent = std::min(totals.counts.tasks, kRecentTasks), recentFirst = 0;
      if (subject.program == "trainer") {
        // The last tasks of the topic, newest first, through its index.
        auto s = statement(
            "SELECT COUNT(*), SUM(f), MAX(at) FROM (SELECT t.first_try <> 0 AS f, t.at AS at"
            " FROM tasks t JOIN runs r ON r.id = t.run"
            " WHERE t.topic = ? AND r.child = ? AND t.at >= ?"
            " ORDER BY t.at DESC, t.id DESC LIMIT ?)");
        s.bind(std::int64_t{subject.topic})
            .bind(child)
            .bind(fromDay)
            .bind(std::int64_t{kRecentTasks});
        if (s.step()) {
          recent = static_cast<int>(s.integer(0));
          recentFirst = static_cast<int>(s.integer(1));
          row.lastDay = dayOf(s.text(2));
        }
        auto m = statement(
            "SELECT t.at, t.question, t.expected, t.wrong_tries, t.seconds, t.wrong_answers"
            " FROM tasks t JOIN runs r ON r.id = t.run"
            " WHERE t.topic = ? AND t.first_try = 0 AND r.child = ? AND t.at >= ?"
            " ORDER BY t.at DESC, t.id DESC LIMIT ?");
        m.bind(std::int64_t{subject.topic})
            .bind(child)
            .bind(fromDay)
            .bind(static_cast<std::int64_t>(kMistakesKept));
        auto f = statement(
            "SELECT t.at FROM tasks t JOIN runs r ON r.id = t.run"
            " WHERE t.topic = ? AND r.child = ? AND t.at >= ? ORDER BY t.at LIMIT 1");
        f.bind(std::int64_t{subject.topic}).bind(child).bind(fromDay);
        if (f.step()) firstAt(f.text(0));
        while (m.step())
          out.mistakes[subject.topic].push_back({m.text(0), subject.topic, m.text(1), m.text(2),
                                                 static_cast<int>(m.integer(3)), false, m.real(4),
                                                 splitAnswers(m.text(5))});
      } else if (subject.program == "clockhands") {
        auto s = statement(
            "SELECT COUNT(*), SUM(f) FROM (SELECT c.attempt = 1 AS f"
            " FROM clock_settings c JOIN runs r ON r.id = c.run"
            " WHERE r.child = ? AND c.at >= ? AND c.right <> 0"
            " ORDER BY c.at DESC, c.id DESC LIMIT ?)");
        s.bind(child).bind(fromDay).bind(std::int64_t{kRecentTasks});
        if (s.step()) {
          recent = static_cast<int>(s.integer(0));
          recentFirst = static_cast<int>(s.integer(1));
        }
      }
      markRecent(row, recent, recentFirst);
      out.rows.push_back(std::move(row));
    }
    // The first day: of the clock's settings, right or not, and of the games; the tasks' is
    // each topic's first above.
    {
      auto s = statement(
          "SELECT MIN(d) FROM ("
          " SELECT MIN(c.at) AS d FROM clock_settings c JOIN runs r ON r.id = c.run"
          "  WHERE r.child = ? AND c.at >= ?"
          " UNION ALL SELECT MIN(g.at) FROM games g JOIN runs r ON r.id = g.run"
          "  WHERE r.child = ? AND g.at >= ?)");
      s.bind(child).bind(fromDay).bind(child).bind(fromDay);
      if (s.step()) firstAt(s.text(0));
    }
    exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  sortByDay(out.days);
  return out;
}

namespace {
constexpr std::string_view kSetAsidePrefix = "lernstand-alt-";
}

void SqliteStore::mergeKeptRuns() {
  const auto self = std::filesystem::path(path_);
  const std::string prefix = self.filename().string() + std::string(kKeptInfix);
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& f : std::filesystem::directory_iterator(self.parent_path(), ec)) {
    const std::string name = f.path().filename().string();
    if (name.starts_with(prefix) && name.find(".tmp-") == std::string::npos)
      files.push_back(f.path().string());
  }
  if (files.empty()) return;
  std::sort(files.begin(), files.end());  // by the moment they were kept
  // A child's program does not wait for this: what is locked now is merged another time.
  if (busyTimeoutMs_ <= kBriefMs) sqlite3_busy_timeout(db_, 0);
  try {
    for (const std::string& f : files)
      if (!mergeKept(f)) break;
  } catch (const StoreError&) {
  }
  sqlite3_busy_timeout(db_, busyTimeoutMs_);
}

// One side file in one transaction, noted in the settings under its name, so that a program
// ending between the commit and the file's removal does not have it written twice.
bool SqliteStore::mergeKept(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::optional<PendingRun> p = keptRun(text.str());
  if (!p) return true;  // not one of ours: left alone
  const std::string marker = "merged:" + std::filesystem::path(file).filename().string();
  exec("BEGIN IMMEDIATE");
  try {
    if (setting(marker).empty()) {
      std::optional<Child> child = chosenChild(*this, p->child);
      if (!child) child = Child{addChild(p->child.empty() ? "Kind" : p->child), p->child};
      Id run = 0;
      if (p->run != 0) {
        auto s = statement("SELECT id FROM runs WHERE id = ? AND child = ?");
        s.bind(p->run).bind(child->id);
        if (s.step()) run = p->run;
      }
      if (run == 0) run = beginRun(child->id, p->start);
      for (const SolvedTask& t : p->tasks) addTask(run, t);
      for (const JudgedSetting& j : p->settings) addSetting(run, j);
      for (const FinishedGame& g : p->games) addGame(run, g);
      if (!p->ended.empty()) {
        endRun(run, p->ended);
        if (setting(kLastRunEnd) < p->ended) setSetting(kLastRunEnd, p->ended);
      }
      setSetting(marker, "1");
    }
    exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  std::error_code ec;
  std::filesystem::remove(file, ec);
  try {
    statement("DELETE FROM settings WHERE name = ?").bind(marker).run();
  } catch (const StoreError&) {  // a note left behind does no harm
  }
  return true;
}

bool keepForLater(const PendingRun& pending) {
  static int kept = 0;
  const std::string path = recordPath();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string file = path + std::string(kKeptInfix) + stamp + "-" +
                           std::to_string(::getpid()) + "-" + std::to_string(++kept);
  std::string error;
  return pc::writeWholeFile(file, keptText(pending), error, pc::Access::Private);
}

// data_version moves with every commit of another connection, the count of changes with
// this one's.
std::uint64_t SqliteStore::state() {
  auto s = statement("PRAGMA data_version");
  const auto others = s.step() ? static_cast<std::uint64_t>(s.integer(0)) : 0;
  return others << 40 ^ static_cast<std::uint64_t>(sqlite3_total_changes64(db_));
}

std::string recordPath() {
  const std::string folder = pc::dataFolder();
  return folder.empty() ? "" : folder + "/lernstand.sqlite";
}

std::unique_ptr<Store> openStore(OpenMode mode, Wait wait) {
  return std::make_unique<SqliteStore>(
      recordPath(), mode, schemaMigrations(),
      wait == Wait::Briefly ? SqliteStore::kBriefMs : SqliteStore::kPatientMs);
}

std::unique_ptr<Store> startNewRecord(std::string& setAside) {
  const std::string path = recordPath();
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
  const std::string folder = std::filesystem::path(path).parent_path().string();
  std::string aside = folder + "/" + std::string(kSetAsidePrefix) + stamp + ".sqlite";
  std::error_code ec;
  for (int n = 2; std::filesystem::exists(aside, ec); ++n)
    aside =
        folder + "/" + std::string(kSetAsidePrefix) + stamp + "-" + std::to_string(n) + ".sqlite";
  // The journal files belong to the old file: they keep its name, with their own endings.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::string from = path + suffix;
    if (!std::filesystem::exists(from, ec)) continue;
    std::filesystem::rename(from, aside + suffix, ec);
    if (ec)
      throw StoreError(StoreError::Kind::Unreadable, "cannot rename " + from + ": " + ec.message());
  }
  setAside = aside;
  return openStore(OpenMode::Create);
}

void removeSetAsideRecords() {
  std::error_code ec;
  const auto folder = std::filesystem::path(recordPath()).parent_path();
  for (const auto& f : std::filesystem::directory_iterator(folder, ec))
    if (f.path().filename().string().starts_with(kSetAsidePrefix))
      std::filesystem::remove(f.path(), ec);
}

}  // namespace lernstand
