/*
 * Lets SyncClient work on a Lernstand store: reads go to the store's sync state or its open
 * events, and changes are handed on to it. Each method locks the owner's mutex for its own store
 * call only, so the store may change between two calls, for example between reading the epoch and
 * the watermark.
 */
#include "klassenzimmer/sync/store_record.h"

#include "klassenzimmer/sync/event.h"

namespace kz {

json wireEvent(const lernstand::NumberedEvent& e) {
  using K = lernstand::NumberedEvent::Kind;
  json out;
  // A new kind needs a case here: without one, out stays null and the lines below make it an
  // object that lacks the event's own fields.
  switch (e.kind) {
    case K::Start:
      out = startEvent(e.start, e.at);
      break;
    case K::End:
      out = endEvent(e.at);
      break;
    case K::Task:
      out = taskEvent(e.task, e.at);
      break;
    case K::Setting:
      out = clockEvent(e.setting, e.at);
      break;
    case K::Game:
      // The program's name is taken from the run's start, as the finished game is passed
      // separately from it.
      out = gameEvent(e.start.program, e.game, e.at);
      break;
  }
  // Added last, because the cases above assign the whole object.
  out["seq"] = e.seq;
  out["child"] = e.child;
  out["run"] = e.run;
  return out;
}

std::string StoreRecord::token() {
  std::lock_guard l(lock_);
  return store_.syncState().token;
}

std::string StoreRecord::epoch() {
  std::lock_guard l(lock_);
  return store_.syncState().epoch;
}

std::int64_t StoreRecord::watermark() {
  std::lock_guard l(lock_);
  return store_.syncState().acknowledged;
}

std::vector<json> StoreRecord::unacknowledged(std::size_t max) {
  std::vector<lernstand::NumberedEvent> events;
  {
    // Held only while the store is read; the JSON is built from the copied events afterwards, so
    // the owner does not wait for it.
    std::lock_guard l(lock_);
    events = store_.unacknowledged(max);
  }
  std::vector<json> out;
  out.reserve(events.size());
  for (const auto& e : events) out.push_back(wireEvent(e));
  return out;
}

void StoreRecord::acknowledge(std::int64_t seq) {
  std::lock_guard l(lock_);
  store_.acknowledge(seq);
}

void StoreRecord::renewEpoch() {
  std::lock_guard l(lock_);
  store_.renewEpoch();
}

std::int64_t StoreRecord::pulledVersion() {
  std::lock_guard l(lock_);
  return store_.syncState().pulledVersion;
}

void StoreRecord::applyPull(const PullResult& pulled) {
  // The news is put together before the lock is taken, and applied in a single store call.
  lernstand::ServerNews news;
  news.version = pulled.version;
  for (const PulledChild& c : pulled.children) news.children.push_back({c.id, c.name, c.className});
  news.deleted = pulled.deletions;
  news.unlinked = pulled.unlinked;
  news.assignments = pulled.assignments;
  std::lock_guard l(lock_);
  store_.applyNews(news);
}

}  // namespace kz
