#include "klassenzimmer/server/db.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <condition_variable>
#include <iterator>
#include <map>
#include <mutex>

namespace kz {

namespace {

// The tables; %KEY% is the generated key of each database.
constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS classes (id %KEY%, name TEXT NOT NULL UNIQUE, teacher TEXT, "
    "version BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS teachers (name TEXT PRIMARY KEY, password TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS children (id %KEY%, uuid TEXT NOT NULL UNIQUE, "
    "class_id BIGINT NOT NULL, name TEXT NOT NULL, deleted BIGINT NOT NULL DEFAULT 0, "
    "version BIGINT NOT NULL)",
    "CREATE UNIQUE INDEX IF NOT EXISTS children_name ON children (class_id, name) "
    "WHERE deleted = 0",
    "CREATE TABLE IF NOT EXISTS codes (code TEXT PRIMARY KEY, child_id BIGINT NOT NULL, "
    "revoked BIGINT NOT NULL DEFAULT 0, made BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS codes_child ON codes (child_id)",
    "CREATE TABLE IF NOT EXISTS devices (id %KEY%, token_hash TEXT NOT NULL UNIQUE, "
    "made BIGINT NOT NULL, seen BIGINT, clock_offset BIGINT)",
    "CREATE TABLE IF NOT EXISTS links (device_id BIGINT NOT NULL, child_id BIGINT NOT NULL, "
    "code TEXT NOT NULL, version BIGINT NOT NULL, PRIMARY KEY (device_id, child_id))",
    "CREATE INDEX IF NOT EXISTS links_child ON links (child_id)",
    "CREATE TABLE IF NOT EXISTS epochs (id %KEY%, epoch TEXT NOT NULL UNIQUE, "
    "device_id BIGINT NOT NULL, acked BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS events (epoch_id BIGINT NOT NULL, seq BIGINT NOT NULL, "
    "child_id BIGINT NOT NULL, kind BIGINT NOT NULL, at TEXT NOT NULL, received BIGINT NOT NULL, "
    "hash BIGINT NOT NULL, body TEXT NOT NULL, PRIMARY KEY (epoch_id, seq))",
    "CREATE TABLE IF NOT EXISTS join_tries (peer TEXT NOT NULL, at BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS join_tries_peer ON join_tries (peer, at)",
    // Teachers' sessions by the hash of their cookie, and wrong logins for the rate limit.
    "CREATE TABLE IF NOT EXISTS sessions (id_hash TEXT PRIMARY KEY, teacher TEXT NOT NULL, "
    "csrf TEXT NOT NULL, expires BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS login_tries (who TEXT NOT NULL, at BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS login_tries_who ON login_tries (who, at)",
    "INSERT INTO meta (key, value) VALUES ('schema', 1) ON CONFLICT (key) DO NOTHING",
    "INSERT INTO meta (key, value) VALUES ('version', 0) ON CONFLICT (key) DO NOTHING",
};

// The steps that raise a database from one schema to the next, the first from 1 to 2. A step
// once released stays as it is; a change of the tables is a new step at the end.
struct Step {
  std::vector<const char*> both, sqlite, postgres;
};

const Step kSteps[] = {
    // 1 to 2: groups within a class and the weekly plans. A plan is for its class, one group of
    // it (group_id) or one child (child_id); topics are trainer codes, comma-separated.
    {{"CREATE TABLE groups (id %KEY%, class_id BIGINT NOT NULL, name TEXT NOT NULL, "
      "UNIQUE (class_id, name))",
      "CREATE TABLE group_members (group_id BIGINT NOT NULL, child_id BIGINT NOT NULL, "
      "PRIMARY KEY (group_id, child_id))",
      "CREATE INDEX group_members_child ON group_members (child_id)",
      "CREATE TABLE plans (id %KEY%, class_id BIGINT NOT NULL, group_id BIGINT, child_id BIGINT, "
      "topics TEXT NOT NULL, from_day TEXT NOT NULL, to_day TEXT NOT NULL)",
      "CREATE INDEX plans_class ON plans (class_id)"},
     {},
     {}},
    // 2 to 3: what the teachers' summaries read of an event as columns of its own, filled for
    // the stored events, so that the pages neither read nor parse every event's body.
    {{"ALTER TABLE events ADD COLUMN topic BIGINT",
      "ALTER TABLE events ADD COLUMN first_try BIGINT",
      "ALTER TABLE events ADD COLUMN wrong BIGINT",
      "ALTER TABLE events ADD COLUMN seconds DOUBLE PRECISION",
      "ALTER TABLE events ADD COLUMN day TEXT", "ALTER TABLE events ADD COLUMN question TEXT",
      "ALTER TABLE events ADD COLUMN expected TEXT", "UPDATE events SET day = substr(at, 1, 10)",
      "CREATE INDEX IF NOT EXISTS events_kind ON events (child_id, kind, received, epoch_id, seq)",
      "CREATE INDEX IF NOT EXISTS events_topic ON events "
      "(child_id, topic, received, epoch_id, seq)",
      "CREATE INDEX IF NOT EXISTS events_day ON events (child_id, day)",
      "CREATE INDEX IF NOT EXISTS events_wrong ON events (child_id, topic, question, expected, at) "
      "WHERE first_try = 0"},
     {"UPDATE events SET topic = json_extract(body, '$.t'), first_try = json_extract(body, '$.f'), "
      "wrong = json_extract(body, '$.w'), seconds = json_extract(body, '$.s'), "
      "question = json_extract(body, '$.q'), expected = json_extract(body, '$.a') WHERE kind = 3"},
     {"UPDATE events SET topic = (body::jsonb->>'t')::bigint, "
      "first_try = CASE WHEN (body::jsonb->>'f')::boolean THEN 1 ELSE 0 END, "
      "wrong = (body::jsonb->>'w')::bigint, seconds = (body::jsonb->>'s')::double precision, "
      "question = body::jsonb->>'q', expected = body::jsonb->>'a' WHERE kind = 3"}},
    // 3 to 4: how many events each child has stored, counted up by every push, so that the
    // class page's mark is read from the roster and not counted over the events; the indexes
    // of days and topics hold what the class's summaries count, so that these read only them
    // (events_child is the first column of every other index).
    {{"ALTER TABLE children ADD COLUMN stored BIGINT NOT NULL DEFAULT 0",
      "UPDATE children SET stored = (SELECT COUNT(*) FROM events WHERE child_id = children.id)",
      "DROP INDEX IF EXISTS events_day", "DROP INDEX IF EXISTS events_topic",
      "DROP INDEX IF EXISTS events_child",
      "CREATE INDEX IF NOT EXISTS events_days ON events "
      "(child_id, day, topic, first_try, wrong, seconds)",
      "CREATE INDEX IF NOT EXISTS events_newest ON events "
      "(child_id, topic, received, epoch_id, seq, first_try)"},
     {},
     {}},
    // 4 to 5: a task's body without what its columns hold (the server merges them back in);
    // on PostgreSQL smaller rows and indexes besides: the small numbers of an event fit in two
    // bytes each, its child's number in four (the first column of every index), and the
    // newest tasks of a child are found among its topics' newest, so that the index of kinds
    // keeps only the clock times and games.
    {{},
     {"UPDATE events SET body = json_remove(body, '$.t', '$.q', '$.a', '$.w', '$.f') "
      "WHERE kind = 3 AND topic IS NOT NULL"},
     {"DROP INDEX IF EXISTS events_kind",
      "ALTER TABLE events ALTER COLUMN child_id TYPE INTEGER, ALTER COLUMN kind TYPE SMALLINT, "
      "ALTER COLUMN topic TYPE SMALLINT, "
      "ALTER COLUMN first_try TYPE SMALLINT, ALTER COLUMN wrong TYPE SMALLINT, "
      "ALTER COLUMN body TYPE TEXT USING CASE WHEN kind = 3 AND topic IS NOT NULL "
      "THEN (body::jsonb - 't' - 'q' - 'a' - 'w' - 'f')::text ELSE body END",
      "CREATE INDEX IF NOT EXISTS events_others ON events (child_id, received, epoch_id, seq) "
      "WHERE kind > 3"}},
};
constexpr std::int64_t kLatestSchema = 1 + std::size(kSteps);

std::string withKey(std::string sql, bool postgres) {
  const std::string key =
      postgres ? "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY" : "INTEGER PRIMARY KEY";
  const auto at = sql.find("%KEY%");
  if (at != std::string::npos) sql.replace(at, 5, key);
  return sql;
}

class SqliteConnection : public Connection {
 public:
  explicit SqliteConnection(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      const std::string why = db_ ? sqlite3_errmsg(db_) : "kein Speicher";
      sqlite3_close(db_);
      db_ = nullptr;
      throw DbError("Die Datenbank " + path + " lässt sich nicht öffnen: " + why);
    }
    sqlite3_busy_timeout(db_, 30000);
    // An acknowledged event survives a power cut.
    query("PRAGMA journal_mode=WAL", {});
    query("PRAGMA synchronous=FULL", {});
  }
  ~SqliteConnection() override {
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }
  bool postgres() const override { return false; }

  std::vector<Row> query(std::string_view sql, const std::vector<Value>& params) override {
    sqlite3_stmt* stmt = prepared(sql);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    for (std::size_t i = 0; i < params.size(); ++i) {
      const int at = static_cast<int>(i + 1);
      if (const auto* n = std::get_if<std::int64_t>(&params[i])) {
        sqlite3_bind_int64(stmt, at, *n);
      } else if (const auto* s = std::get_if<std::string>(&params[i])) {
        sqlite3_bind_text(stmt, at, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_null(stmt, at);
      }
    }
    std::vector<Row> rows;
    for (;;) {
      const int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        const std::string why = sqlite3_errmsg(db_);
        sqlite3_reset(stmt);
        throw DbError("SQLite: " + why, rc == SQLITE_BUSY);
      }
      Row row;
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        const auto* text = sqlite3_column_text(stmt, c);
        if (text)
          row.emplace_back(std::string(reinterpret_cast<const char*>(text),
                                       static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
        else
          row.emplace_back(std::nullopt);
      }
      rows.push_back(std::move(row));
    }
    sqlite3_reset(stmt);
    return rows;
  }

 private:
  sqlite3_stmt* prepared(std::string_view sql) {
    auto it = statements_.find(std::string(sql));
    if (it != statements_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) !=
        SQLITE_OK)
      throw DbError(std::string("SQLite: ") + sqlite3_errmsg(db_));
    statements_.emplace(std::string(sql), stmt);
    return stmt;
  }

  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*, std::less<>> statements_;
};

// "? ... ?" as "$1 ... $2".
std::string numbered(std::string_view sql) {
  std::string out;
  int n = 0;
  for (char c : sql) {
    if (c == '?') {
      out += '$';
      out += std::to_string(++n);
    } else {
      out += c;
    }
  }
  return out;
}

class PostgresConnection : public Connection {
 public:
  explicit PostgresConnection(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
    if (PQstatus(conn_) != CONNECTION_OK) {
      const std::string why = conn_ ? PQerrorMessage(conn_) : "kein Speicher";
      PQfinish(conn_);
      conn_ = nullptr;
      throw DbError("Die PostgreSQL-Datenbank ist nicht erreichbar: " + why);
    }
    query("SET client_min_messages = warning", {});
    // The server's queries are short: compiling one costs more than it saves.
    query("SET jit = off", {});
  }
  ~PostgresConnection() override { PQfinish(conn_); }
  bool postgres() const override { return true; }

  std::vector<Row> query(std::string_view sql, const std::vector<Value>& params) override {
    std::vector<std::string> texts;
    std::vector<const char*> values;
    texts.reserve(params.size());
    for (const Value& v : params) {
      if (const auto* n = std::get_if<std::int64_t>(&v))
        texts.push_back(std::to_string(*n));
      else if (const auto* s = std::get_if<std::string>(&v))
        texts.push_back(*s);
      else
        texts.emplace_back();
    }
    for (std::size_t i = 0; i < params.size(); ++i)
      values.push_back(std::holds_alternative<std::nullptr_t>(params[i]) ? nullptr
                                                                         : texts[i].c_str());
    const std::string text = numbered(sql);
    PGresult* r = PQexecParams(conn_, text.c_str(), static_cast<int>(values.size()), nullptr,
                               values.data(), nullptr, nullptr, 0);
    const auto status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
      // Serialization failures and deadlocks are clashes that another try resolves.
      const bool again =
          state && (std::string_view(state) == "40001" || std::string_view(state) == "40P01" ||
                    std::string_view(state) == "23505");
      const std::string why = PQerrorMessage(conn_);
      PQclear(r);
      throw DbError("PostgreSQL: " + why, again);
    }
    std::vector<Row> rows;
    for (int i = 0; i < PQntuples(r); ++i) {
      Row row;
      for (int c = 0; c < PQnfields(r); ++c) {
        if (PQgetisnull(r, i, c))
          row.emplace_back(std::nullopt);
        else
          row.emplace_back(
              std::string(PQgetvalue(r, i, c), static_cast<std::size_t>(PQgetlength(r, i, c))));
      }
      rows.push_back(std::move(row));
    }
    PQclear(r);
    return rows;
  }

 private:
  PGconn* conn_;
};

std::unique_ptr<Connection> connect(const std::string& where) {
  if (isPostgresUrl(where)) return std::make_unique<PostgresConnection>(where);
  return std::make_unique<SqliteConnection>(where);
}

}  // namespace

bool isPostgresUrl(std::string_view where) {
  return where.starts_with("postgresql:") || where.starts_with("postgres:");
}

std::int64_t toInt(const Field& f) { return f ? std::stoll(*f) : 0; }

// SQLite takes one writer at a time anyway: one connection. PostgreSQL gets as many as the
// server's workers ask for, up to a limit.
struct Database::Pool {
  std::string where;
  std::size_t limit = 1;
  std::size_t made = 0;
  std::vector<std::unique_ptr<Connection>> idle;
  std::mutex mutex;
  std::condition_variable returned;

  std::unique_ptr<Connection> take() {
    std::unique_lock lock(mutex);
    returned.wait(lock, [&] { return !idle.empty() || made < limit; });
    if (!idle.empty()) {
      auto c = std::move(idle.back());
      idle.pop_back();
      return c;
    }
    ++made;
    lock.unlock();
    try {
      return connect(where);
    } catch (...) {
      lock.lock();
      --made;
      returned.notify_one();
      throw;
    }
  }
  void give(std::unique_ptr<Connection> c) {
    std::lock_guard lock(mutex);
    if (c)
      idle.push_back(std::move(c));
    else
      --made;
    returned.notify_one();
  }
};

Database::Database(const std::string& where) : pool_(std::make_unique<Pool>()) {
  postgres_ = isPostgresUrl(where);
  pool_->where = where;
  pool_->limit = postgres_ ? 16 : 1;
  transaction([&](Connection& c) {
    // Servers starting together on one PostgreSQL database make the tables one at a time.
    if (postgres_) c.query("SELECT pg_advisory_xact_lock(72616)");
    for (const char* sql : kSchema) c.query(withKey(sql, postgres_));
    const auto schema = c.query("SELECT value FROM meta WHERE key = 'schema'");
    std::int64_t at = schema.empty() ? 0 : toInt(schema[0][0]);
    if (at < 1 || at > kLatestSchema)
      throw DbError("Die Datenbank stammt von einer neueren Version des Servers.");
    for (; at < kLatestSchema; ++at) {
      const Step& step = kSteps[at - 1];
      for (const char* sql : step.both) c.query(withKey(sql, postgres_));
      for (const char* sql : postgres_ ? step.postgres : step.sqlite) c.query(sql);
      c.query("UPDATE meta SET value = ? WHERE key = 'schema'", {at + 1});
    }
  });
}

Database::~Database() = default;

void Database::transaction(const std::function<void(Connection&)>& work) {
  for (int attempt = 1;; ++attempt) {
    auto c = pool_->take();
    try {
      c->query(postgres_ ? "BEGIN" : "BEGIN IMMEDIATE");
      work(*c);
      c->query("COMMIT");
      pool_->give(std::move(c));
      return;
    } catch (const DbError& e) {
      bool usable = true;
      try {
        c->query("ROLLBACK");
      } catch (const DbError&) {
        usable = false;  // a broken connection is made anew
      }
      pool_->give(usable ? std::move(c) : nullptr);
      if (!e.retry || attempt >= 5) throw;
    } catch (...) {
      try {
        c->query("ROLLBACK");
        pool_->give(std::move(c));
      } catch (const DbError&) {
        pool_->give(nullptr);
      }
      throw;
    }
  }
}

}  // namespace kz
