// What every record does for the sync client (SyncRecord), without a server: the numbering,
// the acknowledgement, a new epoch, a pull applied. The desktop's and the browser's records
// join the list of types as they come; each needs setToken, link, add, recorded, erased and a
// copy (a backup).
#include <gtest/gtest.h>

#include "klassenzimmer/sync/event.h"
#include "klassenzimmer/sync/memory_record.h"
#include "tests/klassenzimmer/server/harness.h"

namespace {

const std::string kMia = "0b6b7a52-3a0e-4c8e-9d8e-0a1b2c3d4e5f";
const std::string kBen = "1c7c8b63-4b1f-4d9f-8e9f-1b2c3d4e5f60";

template <typename Record>
class RecordContract : public ::testing::Test {
 protected:
  Record record;
  std::vector<std::int64_t> seqs(std::size_t max = 100) {
    std::vector<std::int64_t> out;
    for (const auto& e : record.unacknowledged(max)) out.push_back(e["seq"]);
    return out;
  }
  std::vector<std::string> questions() {
    std::vector<std::string> out;
    for (const auto& e : record.unacknowledged(100)) out.push_back(e["q"]);
    return out;
  }
};

using Records = ::testing::Types<kz::MemoryRecord>;
TYPED_TEST_SUITE(RecordContract, Records);

TYPED_TEST(RecordContract, OnlyLinkedChildrenGetNumbersInTheOrderRecorded) {
  this->record.link(kMia);
  EXPECT_TRUE(kz::isEpoch(this->record.epoch()));
  this->record.add(kz_test::taskEvent(kMia, 1));
  this->record.add(kz_test::taskEvent(kBen, 2));
  this->record.add(kz_test::taskEvent(kMia, 3));
  EXPECT_EQ(this->seqs(), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(this->questions(), (std::vector<std::string>{"1 + 1", "3 + 1"}));
  for (const auto& e : this->record.unacknowledged(10)) EXPECT_EQ(kz::checkEvent(e), "") << e;
}

TYPED_TEST(RecordContract, UnacknowledgedIsBoundedAndAcknowledgingDropsThePrefix) {
  this->record.link(kMia);
  for (int n = 1; n <= 7; ++n) this->record.add(kz_test::taskEvent(kMia, n));
  EXPECT_EQ(this->seqs(3), (std::vector<std::int64_t>{1, 2, 3}));
  this->record.acknowledge(2);
  EXPECT_EQ(this->record.watermark(), 2);
  EXPECT_EQ(this->seqs(3), (std::vector<std::int64_t>{3, 4, 5}));
  this->record.acknowledge(1);  // an old answer never takes it back
  EXPECT_EQ(this->record.watermark(), 2);
  this->record.acknowledge(7);
  EXPECT_TRUE(this->seqs().empty());
  EXPECT_EQ(this->record.recorded(kMia).size(), 7u);  // synced, still kept
}

TYPED_TEST(RecordContract, ANewEpochNumbersTheRestFromOne) {
  this->record.link(kMia);
  for (int n = 1; n <= 5; ++n) this->record.add(kz_test::taskEvent(kMia, n));
  this->record.acknowledge(2);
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
  this->record.add(kz_test::taskEvent(kBen, 1));
  this->record.add(kz_test::taskEvent(kMia, 2));
  this->record.add(kz_test::taskEvent(kBen, 3));
  this->record.link(kBen);
  EXPECT_EQ(this->seqs(), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(this->questions(), (std::vector<std::string>{"1 + 1", "2 + 1", "3 + 1"}));
}

TYPED_TEST(RecordContract, APullErasesDeletedChildrenAndHoldsUnlinkedOnes) {
  this->record.link(kMia);
  this->record.link(kBen);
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
  this->record.renewEpoch();  // as the client does after such a pull
  EXPECT_TRUE(this->seqs().empty());
  EXPECT_EQ(this->record.recorded(kBen).size(), 1u);
  kz::PullResult again;
  again.version = 9;
  again.children = {{kBen, "Ben S.", "3a"}};
  this->record.applyPull(again);
  EXPECT_EQ(this->questions(), (std::vector<std::string>{"2 + 1"}));
}

TYPED_TEST(RecordContract, ABackupGoesOnByItself) {
  this->record.setToken(std::string(64, 'a'));
  this->record.link(kMia);
  this->record.add(kz_test::taskEvent(kMia, 1));
  const TypeParam backup = this->record;
  this->record.add(kz_test::taskEvent(kMia, 2));
  this->record.acknowledge(2);
  TypeParam restored = backup;
  EXPECT_EQ(restored.token(), std::string(64, 'a'));
  EXPECT_EQ(restored.epoch(), this->record.epoch());
  EXPECT_EQ(restored.watermark(), 0);
  EXPECT_EQ(restored.recorded(kMia).size(), 1u);
}

}  // namespace
