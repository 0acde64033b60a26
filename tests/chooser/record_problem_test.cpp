// What mathe says when the record cannot be written: a full disk only when the disk is full,
// else a general line with the record's own reason in brackets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chooser/record.h"
#include "lernstand/sqlite_store.h"
#include "platform/cp437/cp437.h"
#include "tests/support/run_process.h"

namespace {

using lernstand::StoreError;

// Checks the German line shown for a failed write, first with errors built by hand, then with
// those a real SqliteStore throws. Both tests read the line through this helper, which turns
// problemText's code page 437 into UTF-8 so that it can be compared with the literals here.
std::string said(const StoreError& e) { return pc::toUtf8(chooser::problemText(e)); }

TEST(RecordProblem, OnlyAFullDiskIsCalledFull) {
  // Two details that are not Full contain the word "disk", so a choice made by the wording instead
  // of the kind would fail here.
  const struct {
    StoreError::Kind kind;
    const char* detail;
    bool full;
  } cases[] = {
      {StoreError::Kind::Full, "database or disk is full", true},
      {StoreError::Kind::Failed, "UNIQUE constraint failed: children.name", false},
      {StoreError::Kind::Failed, "disk I/O error", false},
      {StoreError::Kind::Damaged, "database disk image is malformed", false},
      {StoreError::Kind::Unreadable, "attempt to write a readonly database", false},
      {StoreError::Kind::Busy, "database is locked", false},
  };
  for (const auto& c : cases) {
    const std::string text = said(StoreError(c.kind, c.detail));
    SCOPED_TRACE(text);
    EXPECT_EQ(text.find("Festplatte") != std::string::npos, c.full);
  }
  // Failed carries the detail in brackets; Full, below, leaves it out.
  EXPECT_EQ(said(StoreError(StoreError::Kind::Failed, "UNIQUE constraint failed: children.name")),
            "Der Lernstand ließ sich nicht schreiben (UNIQUE constraint failed: children.name).");
  EXPECT_EQ(said(StoreError(StoreError::Kind::Full, "database or disk is full")),
            "Der Lernstand ließ sich nicht schreiben: Die Festplatte ist voll.");
}

// What the SQLite record throws: a broken constraint is no full disk, a file that cannot grow
// (here: no more pages than it has) is.
TEST(RecordProblem, TheSqliteRecordTellsAFullFileFromABrokenConstraint) {
  const std::string dir = testing_support::tempDir();
  lernstand::SqliteStore store(dir + "/lernstand.sqlite", lernstand::OpenMode::Create);
  store.addChild("Mia");
  try {
    store.addChild("Mia");
    // Reached only when the second addChild throws nothing.
    ADD_FAILURE() << "a second Mia";
  } catch (const StoreError& e) {
    EXPECT_EQ(e.kind, StoreError::Kind::Failed) << e.what();
    EXPECT_EQ(said(e).find("Festplatte"), std::string::npos) << said(e);
    EXPECT_NE(said(e).find("UNIQUE"), std::string::npos) << said(e);
  }

  // A copy, so that the cap can be added for this one store.
  std::vector<lernstand::Migration> capped(lernstand::schemaMigrations().begin(),
                                           lernstand::schemaMigrations().end());
  // The cap runs last, once the tables have their pages. SQLite does not set the limit below the
  // present size, so 1 comes to mean the size just reached.
  capped.push_back({capped.back().version + 1, "PRAGMA max_page_count = 1"});
  lernstand::SqliteStore small(dir + "/klein.sqlite", lernstand::OpenMode::Create, capped);
  // These two rows must still fit into the pages already there; an error here would be outside the
  // try and fail the test.
  const lernstand::Id ben = small.addChild("Ben");
  const lernstand::Id run = small.beginRun(ben, {"trainer", 101, "2024-03-04 10:00:00"});
  try {
    // The texts alone come to 10000 × 100 bytes, about 1 MB, so the throw is expected long before
    // the loop ends; the bound only keeps a store that never fills from running on.
    for (int i = 0; i < 10000; ++i)
      small.addTask(run, {"2024-03-04 10:00:05", 101, std::string(100, 'x'), "2", 0, true, 1, {}});
    ADD_FAILURE() << "the file grew past its pages";
  } catch (const StoreError& e) {
    EXPECT_EQ(e.kind, StoreError::Kind::Full) << e.what();
    EXPECT_NE(said(e).find("Festplatte ist voll"), std::string::npos) << said(e);
  }
}

}  // namespace
