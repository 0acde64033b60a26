/*
 * Holds the opened store and the chosen child for the rest of mathe, and words a StoreError in
 * German. open() and startAfresh() fill store_ and pick the child through choose(); when the store
 * throws there, fail() drops it and sets the message and flags that retry() and canStartAfresh()
 * go by. Operations such as children() and rename() use store_ unchecked and let StoreError
 * through, so callers ask usable() first and hand what they catch to fail().
 */
#include "chooser/record.h"

#include <cstdlib>

#include "lernstand/report.h"
#include "platform/cp437/cp437.h"
#include "platform/runtime/host.h"
#include "platform/runtime/message.h"

using pc::operator""_cp;

namespace chooser {

using lernstand::StoreError;

std::string problemText(const StoreError& e) {
  using Kind = StoreError::Kind;
  const std::string file = pc::toCp437(lernstand::recordPath());
  switch (e.kind) {
    case Kind::Missing:
      return std::string("Es ist noch nichts aufgezeichnet."_cp);
    case Kind::Damaged:
      return std::string("Der Lernstand ist beschädigt und lässt sich nicht lesen ("_cp) + file +
             std::string("). Solange wird nichts aufgezeichnet; das Üben geht trotzdem."_cp);
    case Kind::Newer:
      return std::string("Der Lernstand stammt von einer neueren Version von Dr. Wobbel ("_cp) +
             file + std::string(") und wird hier nicht verändert. "_cp) +
             (e.madeBy.empty() ? std::string("Eine neuere Version liest ihn."_cp)
                               : std::string("Dr. Wobbel "_cp) + pc::toCp437(e.madeBy) +
                                     std::string(" oder neuer liest ihn."_cp)) +
             std::string(" Solange wird nichts aufgezeichnet."_cp);
    case Kind::Unreadable:
      return std::string("Der Lernstand lässt sich nicht öffnen ("_cp) + file +
             std::string("): Die Datei oder ihr Ordner ist nicht les- oder schreibbar."_cp);
    case Kind::Unavailable:
      // Two causes share this kind and the path tells them apart: an empty one means no home
      // directory, otherwise the browser withholds its storage.
      if (lernstand::recordPath().empty())
        return std::string(
            "Es gibt kein Heimatverzeichnis (HOME), darum wird kein Lernstand "
            "aufgezeichnet."_cp);
      return std::string(
          "Der Browser gibt dieser Seite keinen Speicher (ein privates Fenster?), darum wird kein "
          "Lernstand aufgezeichnet."_cp);
    case Kind::Busy:
      return std::string(
          "Der Lernstand wird gerade von einem anderen Programm benutzt. Mathe "
          "versucht es wieder, wenn die Seite Lernstand wieder gezeigt wird."_cp);
    case Kind::Full:
      return std::string("Der Lernstand ließ sich nicht schreiben: Die Festplatte ist voll."_cp);
    case Kind::Failed:
      break;
  }
  return pc::withDetail("Der Lernstand ließ sich nicht schreiben"_cp, pc::toCp437(e.what())) + ".";
}

void Record::fail(const StoreError& e) {
  // Without a store usable() is false. busy_ is kept apart so that retry() reopens after Busy and
  // after no other kind.
  store_.reset();
  busy_ = e.kind == StoreError::Kind::Busy;
  problem_ = problemText(e);
  // A newer version's record is that version's to read: nothing here moves it.
  afresh_ = e.kind == StoreError::Kind::Damaged;
}

void Record::retry() {
  if (busy_) open();
}

void Record::open() {
  const pc::Settings& settings = pc::host().settings();
  // Set before anything is opened because choose() reads it to decide whether the last child may
  // be written.
  offHere_ = !settings.lernstand;
  try {
    store_ = lernstand::openStore(offHere_ ? lernstand::OpenMode::Existing
                                           : lernstand::OpenMode::Create);
    // Checked before the old problem is cleared: if this throws, fail() drops the store just
    // assigned.
    store_->check();
    problem_.clear();
    afresh_ = busy_ = false;
    choose(offHere_ ? lernstand::chosenChild(*store_, settings.child).value_or(lernstand::Child{})
                    : lernstand::chooseChild(*store_, settings.child));
  } catch (const StoreError& e) {
    fail(e);
  }
}

// busy_ needs no reset here: fail() sets both flags from one kind, so it is false whenever afresh_
// is true.
std::string Record::startAfresh() {
  std::string aside;
  try {
    store_ = lernstand::startNewRecord(aside);
    problem_.clear();
    afresh_ = false;
    choose(lernstand::chooseChild(*store_, pc::host().settings().child));
  } catch (const StoreError& e) {
    fail(e);
  }
  return aside;
}

bool Record::recording() {
  if (offHere_ || !store_) return false;
  try {
    // Any value but "off" counts as recording. A StoreError is dealt with here, so the caller gets
    // false and finds the reason in problem().
    return store_->setting(lernstand::kRecording) != "off";
  } catch (const StoreError& e) {
    fail(e);
    return false;
  }
}

void Record::setRecording(bool on) { store_->setSetting(lernstand::kRecording, on ? "on" : "off"); }

std::vector<lernstand::Child> Record::children() { return store_->children(); }

std::string Record::lastRunEnd() { return store_->setting(lernstand::kLastRunEnd); }

void Record::choose(const lernstand::Child& c) {
  child_ = c;
  // An id of 0 means no child: child_ takes it, but the stored last child and PC_CHILD keep their
  // values.
  if (c.id == 0) return;
  if (!offHere_) store_->setSetting(lernstand::kLastChild, std::to_string(c.id));
  ::setenv("PC_CHILD", c.name.c_str(), 1);
}

lernstand::Child Record::add(const std::string& utf8Name) {
  return {store_->addChild(utf8Name), utf8Name};
}

void Record::rename(lernstand::Id id, const std::string& utf8Name) {
  store_->renameChild(id, utf8Name);
  // Choosing again brings the new name into child_ and PC_CHILD.
  if (id == child_.id) choose({id, utf8Name});
}

void Record::remove(lernstand::Id id) {
  store_->removeChild(id);
  if (id == child_.id) choose(lernstand::chooseChild(*store_, ""));
}

void Record::removeAll() {
  // The store comes first: if it throws, the calls below do not run and the chosen child stays.
  store_->removeAll();
  lernstand::removeSetAsideRecords();
  lernstand::removePrintedReports();
  choose(lernstand::chooseChild(*store_, ""));
}

lernstand::Summary Record::summary(const std::string& daysFrom) {
  return child_.id == 0 ? lernstand::Summary{} : store_->summary(child_.id, "", daysFrom);
}

std::optional<lernstand::ClassLink> Record::classLink() {
  if (child_.id == 0) return std::nullopt;
  try {
    return store_->classLink(child_.id);
  } catch (const lernstand::StoreError& e) {
    // A store that cannot keep links counts as no link; other failures go on to the caller.
    if (e.kind == lernstand::StoreError::Kind::Unavailable) return std::nullopt;
    throw;
  }
}

JoinOutcome Record::join(const std::string& url, const std::string& code) {
  JoinOutcome done = joinChild(*store_, url, code, child_.name);
  // Looks the child up again by id, since child_ and PC_CHILD still hold the name from before the
  // join.
  for (const lernstand::Child& c : store_->children())
    if (c.id == child_.id) choose(c);
  return done;
}

std::vector<lernstand::PlanRow> Record::plan(const std::string& today) {
  const auto link = classLink();
  if (!link) return {};
  std::string sent;
  try {
    sent = store_->assignments();
  } catch (const lernstand::StoreError& e) {
    if (e.kind != lernstand::StoreError::Kind::Unavailable) throw;
  }
  if (sent.empty()) return {};
  // What was done counts from the first day of the plans that have not ended.
  const auto all = lernstand::parseAssignments(sent);
  std::string first = today;
  // Days compare as text, which works with the year in front. With today a Wednesday, a plan from
  // Monday to Friday moves first back to Monday, while one starting next Monday leaves it at
  // today.
  for (const auto& a : all)
    if (a.serverChild == link->serverChild && a.to >= today) first = std::min(first, a.from);
  return lernstand::planRows(all, link->serverChild, store_->activity(child_.id, first), today);
}

std::uint64_t Record::state() { return store_->state(); }

}  // namespace chooser
