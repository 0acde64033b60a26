#pragma once
// The record as an SQLite file: WAL journal, so that programs write while mathe reads and two
// programs at once both write; a busy timeout; each write committed (and synced) when it
// happens; the schema's version in PRAGMA user_version; the file readable by its owner only.
// What a program could not write in time waits in a side file beside it (keepForLater).
#include <span>
#include <string>
#include <unordered_map>

#include "lernstand/store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace lernstand {

// One step of the schema: what turns the version before into this one.
struct Migration {
  int version;
  std::string_view sql;
};

// The schema's steps, oldest first; a record is brought up to the last when it is opened.
std::span<const Migration> schemaMigrations();

class SqliteStore : public Store {
 public:
  static constexpr int kPatientMs = 1000, kBriefMs = 50;

  // Throws StoreError: Missing (mode Existing and no file), Damaged, Newer (a version after
  // the last of migrations), Unreadable.
  // busyTimeoutMs: how long a statement waits for another program's lock.
  SqliteStore(const std::string& path, OpenMode mode,
              std::span<const Migration> migrations = schemaMigrations(),
              int busyTimeoutMs = kPatientMs);
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  int schemaVersion();

  void check() override;
  std::vector<Child> children() override;
  Id addChild(std::string_view name) override;
  void renameChild(Id child, std::string_view name) override;
  void removeChild(Id child) override;
  void removeAll() override;
  std::string setting(std::string_view name) override;
  void setSetting(std::string_view name, std::string_view value) override;
  Id beginRun(Id child, const RunStart& run) override;
  void endRun(Id run, std::string_view at) override;
  void addTask(Id run, const SolvedTask& task) override;
  void addSetting(Id run, const JudgedSetting& setting) override;
  void addGame(Id run, const FinishedGame& game) override;
  Activity activity(Id child, std::string_view fromDay) override;
  std::uint64_t state() override;
  std::optional<ClassLink> classLink(Id child) override;
  void linkChild(Id child, const ClassLink& link, std::string_view token) override;
  void noteSync(std::string_view at) override;
  SyncState syncState() override;
  std::vector<NumberedEvent> unacknowledged(std::size_t max) override;
  void acknowledge(std::int64_t seq) override;
  void renewEpoch() override;
  void applyNews(const ServerNews& news) override;
  std::string assignments() override;

 private:
  class Statement;
  Statement statement(const char* sql);
  void exec(const char* sql);
  void migrate(std::span<const Migration> migrations);
  void switchToWal();
  // Writes what programs kept beside the record; what cannot be written now stays there.
  void mergeKeptRuns();
  bool mergeKept(const std::string& file);
  [[noreturn]] void fail(int rc, const std::string& doing);
  // Runs body as one change: all of it or, when it throws, nothing (nests).
  template <class Body>
  void whole(Body body);
  // Logs an event of the child's run, numbered when the child is linked.
  void logEvent(Id run, NumberedEvent::Kind kind, Id item, std::string_view at);
  void renumber();

  std::string path_;
  int busyTimeoutMs_;
  sqlite3* db_ = nullptr;
  std::unordered_map<const char*, sqlite3_stmt*> prepared_;
};

}  // namespace lernstand
