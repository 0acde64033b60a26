// What every record does for the sync client (SyncRecord), without a server: the numbering,
// the acknowledgement, a new epoch, a pull applied. Each record here (the one in memory, the
// desktop's SQLite file) needs setToken, link, add, recorded, erased and a copy (a backup).
// Every record numbers a run's start and end as well as what was done in it, so the tests
// begin a run before its tasks.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <mutex>

#include "klassenzimmer/sync/event.h"
#include "klassenzimmer/sync/memory_record.h"
#include "klassenzimmer/sync/store_record.h"
#include "lernstand/sqlite_store.h"
#include "tests/klassenzimmer/server/harness.h"
#include "tests/support/run_process.h"

namespace {

using kz::json;

const std::string kMia = "0b6b7a52-3a0e-4c8e-9d8e-0a1b2c3d4e5f";
const std::string kBen = "1c7c8b63-4b1f-4d9f-8e9f-1b2c3d4e5f60";

// The desktop's file, opened as the programs open it.
struct DesktopFile {
  explicit DesktopFile(std::string file)
      : path(std::move(file)), store(path, lernstand::OpenMode::Create) {}
  std::string path;
  lernstand::SqliteStore store;
  std::mutex lock;
};

// The desktop's record as the sync client sees it (StoreRecord), the children known by the
// server's ids as the record in memory knows them. The token goes into the file with the next
// link, as a join puts it there.
class DesktopRecord : private DesktopFile, public kz::StoreRecord {
 public:
  DesktopRecord() : DesktopRecord(testing_support::tempDir() + "/lernstand.sqlite") {}
  // A backup: a consistent copy of the file, as it is now, opened on its own.
  DesktopRecord(const DesktopRecord& other) : DesktopRecord(backupOf(other.path)) {
    token_ = other.token_;
    children_ = other.children_;
    runs_ = other.runs_;
  }

  void setToken(const std::string& token) { token_ = token; }
  void link(const std::string& child) {
    store.linkChild(localChild(child), {"http://127.0.0.1:9", child, "3a", ""}, token_);
  }
  // An event as the record in memory takes it: each becomes the store's own record.
  void add(const json& e) {
    const std::string child = e["child"];
    const std::string at = kz::localMoment(e["at"]);
    const std::string k = e["k"];
    if (k == "start") {
      runs_[child] = store.beginRun(localChild(child), {e["p"], e["t"], at});
    } else if (k == "task") {
      ASSERT_TRUE(runs_.count(child)) << "a task before its run";
      store.addTask(runs_[child], {at, e["t"], e["q"], e["a"], e["w"], e["f"], e["s"],
                                   e.value("x", std::vector<std::string>())});
    } else {
      ASSERT_EQ(k, "end");
      store.endRun(runs_[child], at);
    }
  }
  // The tasks kept for the child, as events (the other records of a run are not read back).
  std::vector<json> recorded(const std::string& child) {
    std::vector<json> out;
    const auto it = children_.find(child);
    if (it == children_.end()) return out;
    for (const auto& t : store.activity(it->second, "").tasks)
      out.push_back(kz::taskEvent(t, lernstand::localInstant(t.at)));
    return out;
  }
  std::set<std::string> erased() {
    std::set<std::string> out;
    const auto kept = store.children();
    for (const auto& [uuid, id] : children_)
      if (std::none_of(kept.begin(), kept.end(), [&](const auto& c) { return c.id == id; }))
        out.insert(uuid);
    return out;
  }

 private:
  explicit DesktopRecord(std::string file)
      : DesktopFile(std::move(file)), kz::StoreRecord(DesktopFile::store, DesktopFile::lock) {}

  static std::string backupOf(const std::string& path) {
    const std::string copy = testing_support::tempDir() + "/backup.sqlite";
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, ("VACUUM INTO '" + copy + "'").c_str(), nullptr, nullptr, &error),
              SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    return copy;
  }
  lernstand::Id localChild(const std::string& uuid) {
    const auto it = children_.find(uuid);
    if (it != children_.end()) return it->second;
    return children_[uuid] = store.addChild(uuid);
  }

  std::string token_;
  std::map<std::string, lernstand::Id> children_;  // by the server's id
  std::map<std::string, lernstand::Id> runs_;      // each child's run
};

template <typename Record>
std::vector<std::int64_t> seqsOf(Record& record, std::size_t max = 100) {
  std::vector<std::int64_t> out;
  for (const auto& e : record.unacknowledged(max)) out.push_back(e["seq"]);
  return out;
}

template <typename Record>
std::size_t recordedTasks(Record& record, const std::string& child) {
  const auto all = record.recorded(child);
  return std::count_if(all.begin(), all.end(), [](const json& e) { return e["k"] == "task"; });
}

template <typename Record>
class RecordContract : public ::testing::Test {
 protected:
  Record record;
  // A run of the trainer begun for the child, numbered like what is done in it.
  void begin(const std::string& child) {
    json e = kz::startEvent({"trainer", 101, ""}, "2026-03-04T10:00:00+01:00");
    e["child"] = child;
    e["run"] = 1;
    record.add(e);
  }
  std::vector<std::int64_t> seqs(std::size_t max = 100) { return seqsOf(record, max); }
  std::vector<std::string> questions() {
    std::vector<std::string> out;
    for (const auto& e : record.unacknowledged(100))
      if (e["k"] == "task") out.push_back(e["q"]);
    return out;
  }
};

using Records = ::testing::Types<kz::MemoryRecord, DesktopRecord>;
TYPED_TEST_SUITE(RecordContract, Records);

TYPED_TEST(RecordContract, OnlyLinkedChildrenGetNumbersInTheOrderRecorded) {
  this->record.link(kMia);
  EXPECT_TRUE(kz::isEpoch(this->record.epoch()));
  this->begin(kMia);
  this->begin(kBen);
  this->record.add(kz_test::taskEvent(kMia, 1));
  this->record.add(kz_test::taskEvent(kBen, 2));
  this->record.add(kz_test::taskEvent(kMia, 3));
  EXPECT_EQ(this->seqs(), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(this->questions(), (std::vector<std::string>{"1 + 1", "3 + 1"}));
  for (const auto& e : this->record.unacknowledged(10)) {
    EXPECT_EQ(kz::checkEvent(e), "") << e;
    EXPECT_EQ(e["child"], kMia);
  }
}

TYPED_TEST(RecordContract, UnacknowledgedIsBoundedAndAcknowledgingDropsThePrefix) {
  this->record.link(kMia);
  this->begin(kMia);
  for (int n = 1; n <= 7; ++n) this->record.add(kz_test::taskEvent(kMia, n));
  EXPECT_EQ(this->seqs(3), (std::vector<std::int64_t>{1, 2, 3}));
  this->record.acknowledge(2);
  EXPECT_EQ(this->record.watermark(), 2);
  EXPECT_EQ(this->seqs(3), (std::vector<std::int64_t>{3, 4, 5}));
  this->record.acknowledge(1);  // an old answer never takes it back
  EXPECT_EQ(this->record.watermark(), 2);
  this->record.acknowledge(8);
  EXPECT_TRUE(this->seqs().empty());
  EXPECT_EQ(recordedTasks(this->record, kMia), 7u);  // synced, still kept
}

TYPED_TEST(RecordContract, ANewEpochNumbersTheRestFromOne) {
  this->record.link(kMia);
  this->begin(kMia);
  for (int n = 1; n <= 5; ++n) this->record.add(kz_test::taskEvent(kMia, n));
  this->record.acknowledge(3);  // the start and two tasks
  const std::string old = this->record.epoch();
  this->record.renewEpoch();
  EXPECT_NE(this->record.epoch(), old);
  EXPECT_TRUE(kz::isEpoch(this->record.epoch()));
  EXPECT_EQ(this->record.watermark(), 0);
  EXPECT_EQ(this->seqs(), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(this->questions(), (std::vector<std::string>{"3 + 1", "4 + 1", "5 + 1"}));
  this->record.add(kz_test::taskEvent(kMia, 6));
  EXPECT_EQ(this->seqs().back(), 4);
}

TYPED_TEST(RecordContract, LinkingAChildSendsWhatItDidBeforeInOrder) {
  this->record.link(kMia);
  this->begin(kBen);
  this->begin(kMia);
  this->record.add(kz_test::taskEvent(kBen, 1));
  this->record.add(kz_test::taskEvent(kMia, 2));
  this->record.add(kz_test::taskEvent(kBen, 3));
  this->record.link(kBen);
  EXPECT_EQ(this->seqs(), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(this->questions(), (std::vector<std::string>{"1 + 1", "2 + 1", "3 + 1"}));
  EXPECT_EQ(this->record.unacknowledged(1)[0]["child"], kBen);  // its run began first
}

TYPED_TEST(RecordContract, APullErasesDeletedChildrenAndHoldsUnlinkedOnes) {
  this->record.link(kMia);
  this->record.link(kBen);
  this->begin(kMia);
  this->begin(kBen);
  this->record.add(kz_test::taskEvent(kMia, 1));
  this->record.add(kz_test::taskEvent(kBen, 2));
  this->record.add(kz_test::taskEvent(kMia, 3));
  kz::PullResult deleted;
  deleted.version = 7;
  deleted.deletions = {kMia};
  this->record.applyPull(deleted);
  EXPECT_EQ(this->record.pulledVersion(), 7);
  EXPECT_TRUE(this->record.recorded(kMia).empty());
  EXPECT_EQ(this->record.erased(), std::set<std::string>{kMia});
  kz::PullResult unlinked;
  unlinked.version = 8;
  unlinked.unlinked = {kBen};
  this->record.applyPull(unlinked);
  this->record.renewEpoch();                      // as the client does after such a pull
  this->record.add(kz_test::taskEvent(kBen, 4));  // kept, but not numbered
  EXPECT_TRUE(this->seqs().empty());
  EXPECT_EQ(recordedTasks(this->record, kBen), 2u);
  kz::PullResult again;
  again.version = 9;
  again.children = {{kBen, "Ben S.", "3a"}};
  this->record.applyPull(again);
  EXPECT_EQ(this->seqs(), (std::vector<std::int64_t>{1, 2, 3}));  // its run's start, its tasks
  EXPECT_EQ(this->questions(), (std::vector<std::string>{"2 + 1", "4 + 1"}));
}

TYPED_TEST(RecordContract, ABackupGoesOnByItself) {
  this->record.setToken(std::string(64, 'a'));
  this->record.link(kMia);
  this->begin(kMia);
  this->record.add(kz_test::taskEvent(kMia, 1));
  const TypeParam backup = this->record;
  this->record.add(kz_test::taskEvent(kMia, 2));
  this->record.acknowledge(3);
  TypeParam restored = backup;
  EXPECT_EQ(restored.token(), std::string(64, 'a'));
  EXPECT_EQ(restored.epoch(), this->record.epoch());
  EXPECT_EQ(restored.watermark(), 0);
  EXPECT_EQ(recordedTasks(restored, kMia), 1u);
  EXPECT_EQ(seqsOf(restored), (std::vector<std::int64_t>{1, 2}));
}

}  // namespace
