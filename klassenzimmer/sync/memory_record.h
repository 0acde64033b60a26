#pragma once
// A record kept in memory that syncs like the real ones: for the tests, the benchmark, and
// as the model of what a store does for SyncRecord.
#include <map>
#include <mutex>
#include <set>

#include "klassenzimmer/sync/sync_client.h"

namespace kz {

class MemoryRecord : public SyncRecord {
 public:
  MemoryRecord();
  MemoryRecord(const MemoryRecord& other);  // a backup, or a cloned image
  MemoryRecord& operator=(const MemoryRecord& other);

  void setToken(const std::string& token);
  // A child of this record is now the server's child of that id (after a join).
  void link(const std::string& child);
  // Records an event (child, run, k, at and its fields; the number is given here) and
  // returns its sequence number.
  std::int64_t add(json event);
  // Every event recorded for the child and not erased, without "seq", oldest first.
  std::vector<json> recorded(const std::string& child);
  std::set<std::string> erased();  // children erased by a pull
  std::size_t epochsTaken();

  std::string token() override;
  std::string epoch() override;
  std::int64_t watermark() override;
  std::vector<json> unacknowledged(std::size_t max) override;
  void acknowledge(std::int64_t seq) override;
  void renewEpoch() override;
  std::int64_t pulledVersion() override;
  void applyPull(const PullResult& pulled) override;

 private:
  void linkLocked(const std::string& child);
  void renumber();
  struct Entry {
    std::int64_t seq;  // in the current epoch; 0 while its child is not linked
    bool acked;
    json event;  // without seq
  };
  mutable std::mutex mutex_;
  std::string token_, epoch_;
  std::int64_t next_ = 1, watermark_ = 0, version_ = 0;
  std::size_t epochs_ = 1;
  std::set<std::string> linked_, erased_;
  std::vector<Entry> log_;
};

}  // namespace kz
