/*
 * Keeps events in one log in the order they were recorded, and numbers those of linked children
 * for sending. The numbers count from 1 within an epoch; renumber() starts a new epoch and gives
 * the unacknowledged events fresh numbers without gaps. The public methods take mutex_ themselves,
 * while linkLocked and renumber expect it to be held, since the mutex cannot be locked twice by
 * one thread.
 */
#include "klassenzimmer/sync/memory_record.h"

#include "klassenzimmer/sync/identity.h"

namespace kz {

MemoryRecord::MemoryRecord() : epoch_(makeEpoch()) {}

// The copy takes over the epoch and the numbers too, so original and copy can go on to give the
// same number to different events.
MemoryRecord::MemoryRecord(const MemoryRecord& other) { *this = other; }

MemoryRecord& MemoryRecord::operator=(const MemoryRecord& other) {
  // Needed before the lock: for a self-assignment scoped_lock would take the same mutex twice.
  if (this == &other) return *this;
  std::scoped_lock lock(mutex_, other.mutex_);
  token_ = other.token_;
  epoch_ = other.epoch_;
  next_ = other.next_;
  watermark_ = other.watermark_;
  version_ = other.version_;
  epochs_ = other.epochs_;
  linked_ = other.linked_;
  erased_ = other.erased_;
  log_ = other.log_;
  return *this;
}

void MemoryRecord::setToken(const std::string& token) {
  std::lock_guard lock(mutex_);
  token_ = token;
}

void MemoryRecord::link(const std::string& child) {
  std::lock_guard lock(mutex_);
  linkLocked(child);
}

void MemoryRecord::linkLocked(const std::string& child) {
  // A child already linked changes nothing, so a pull may name the same children again without
  // costing an epoch.
  if (!linked_.insert(child).second) return;
  // What the child did before it was linked syncs too, in the order it was recorded.
  for (const Entry& e : log_)
    if (!e.acked && e.seq == 0 && e.event.value("child", "") == child) return renumber();
}

std::int64_t MemoryRecord::add(json event) {
  std::lock_guard lock(mutex_);
  // Read before the event is moved into the log below. 0 marks an event whose child is not linked.
  const std::int64_t seq = linked_.count(event.value("child", "")) ? next_++ : 0;
  log_.push_back({seq, false, std::move(event)});
  return seq;
}

std::vector<json> MemoryRecord::recorded(const std::string& child) {
  std::lock_guard lock(mutex_);
  std::vector<json> out;
  for (const Entry& e : log_)
    if (e.event.value("child", "") == child) out.push_back(e.event);
  return out;
}

std::set<std::string> MemoryRecord::erased() {
  std::lock_guard lock(mutex_);
  return erased_;
}

std::size_t MemoryRecord::epochsTaken() {
  std::lock_guard lock(mutex_);
  return epochs_;
}

std::string MemoryRecord::token() {
  std::lock_guard lock(mutex_);
  return token_;
}

std::string MemoryRecord::epoch() {
  std::lock_guard lock(mutex_);
  return epoch_;
}

std::int64_t MemoryRecord::watermark() {
  std::lock_guard lock(mutex_);
  return watermark_;
}

std::vector<json> MemoryRecord::unacknowledged(std::size_t max) {
  std::lock_guard lock(mutex_);
  std::vector<json> out;
  for (const Entry& e : log_) {
    // The watermark is never below 0, so this also passes over the events waiting with number 0.
    // The rest come out in rising order, because numbers are given in log order.
    if (e.acked || e.seq <= watermark_) continue;
    json wire = e.event;
    wire["seq"] = e.seq;
    out.push_back(std::move(wire));
    if (out.size() == max) break;
  }
  return out;
}

void MemoryRecord::acknowledge(std::int64_t seq) {
  std::lock_guard lock(mutex_);
  // Entries stay in the log once acknowledged, so recorded() still returns them. The flag outlasts
  // the watermark, which a new epoch sets back to 0.
  for (Entry& e : log_)
    if (!e.acked && e.seq <= seq) e.acked = true;
  watermark_ = std::max(watermark_, seq);
}

void MemoryRecord::renewEpoch() {
  std::lock_guard lock(mutex_);
  renumber();
}

// With 1 to 3 acknowledged and 4 and 5 open, the open ones become 1 and 2 and next_ ends at 3.
// Acknowledged entries keep their old numbers, which no longer matter.
void MemoryRecord::renumber() {
  epoch_ = makeEpoch();
  ++epochs_;
  watermark_ = 0;
  next_ = 1;
  // Only what is to be sent gets a number in the new epoch; the events of a child not
  // linked wait without one.
  for (Entry& e : log_)
    if (!e.acked) e.seq = linked_.count(e.event.value("child", "")) ? next_++ : 0;
}

std::int64_t MemoryRecord::pulledVersion() {
  std::lock_guard lock(mutex_);
  return version_;
}

void MemoryRecord::applyPull(const PullResult& pulled) {
  std::lock_guard lock(mutex_);
  version_ = pulled.version;
  for (const std::string& child : pulled.deletions) {
    erased_.insert(child);
    linked_.erase(child);
    std::erase_if(log_, [&](const Entry& e) { return e.event.value("child", "") == child; });
  }
  // Events of an unlinked child keep their numbers until the next renumber(); the sync client
  // renews the epoch after such a pull. Linking comes last, so a child named in both lists ends up
  // linked.
  for (const std::string& child : pulled.unlinked) linked_.erase(child);
  for (const PulledChild& c : pulled.children) linkLocked(c.id);
}

}  // namespace kz
