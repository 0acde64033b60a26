#pragma once
// mathe's hold on the Lernstand: the record, the child who practises, and, when the record
// cannot be used, what is wrong with it in German.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chooser/join_command.h"
#include "lernstand/plan.h"
#include "lernstand/store.h"
#include "lernstand/summary.h"

namespace chooser {

// What the user is told of a StoreError (code page 437).
std::string problemText(const lernstand::StoreError& e);

class Record {
 public:
  // Opens the record, made when there is none unless PC_LERNSTAND=off, and chooses the
  // child: PC_CHILD, else the last chosen. Never throws; see problem().
  void open();

  bool usable() const { return store_ != nullptr; }
  // After another program held the record: opens it again.
  void retry();
  // Why the record cannot be used (code page 437), or empty.
  const std::string& problem() const { return problem_; }
  // The record is there but cannot be read: it can be put aside for a new one.
  bool canStartAfresh() const { return afresh_; }
  // Puts the old file aside and starts an empty record; returns the name it has now.
  std::string startAfresh();

  // PC_LERNSTAND=off switches recording off for this run, whatever the record says.
  bool switchedOffHere() const { return offHere_; }
  bool recording();
  void setRecording(bool on);

  // The operations below throw StoreError and need usable().
  std::vector<lernstand::Child> children();
  const lernstand::Child& child() const { return child_; }
  // When the last run of any program ended (as lernstand::now() gives it), empty if unknown.
  std::string lastRunEnd();
  // Chooses who practises: remembered as the last chosen and handed to every program mathe
  // starts (PC_CHILD).
  void choose(const lernstand::Child& c);
  lernstand::Child add(const std::string& utf8Name);
  void rename(lernstand::Id id, const std::string& utf8Name);
  // The child and its records; another child is chosen when it was the chosen one.
  void remove(lernstand::Id id);
  // Every child and record; a first child takes their place.
  void removeAll();
  lernstand::Activity activity(const std::string& fromDay = {});
  // The chosen child's link to its class on the school server; none where the record
  // cannot keep one.
  std::optional<lernstand::ClassLink> classLink();
  // Links the chosen child to the child of the join code on the server at url (UTF-8), and
  // chooses it anew: the server may have named it.
  JoinOutcome join(const std::string& url, const std::string& code);
  // The chosen child's, its days from daysFrom on.
  lernstand::Summary summary(const std::string& daysFrom);
  // The chosen child's weekly plan on the day, with what was done of it; none when the child
  // is not linked to a class or the store keeps no plans.
  std::vector<lernstand::PlanRow> plan(const std::string& today);
  // The record's state (Store::state): unchanged while nothing was written to it.
  std::uint64_t state();

  // After an operation above failed: the record is not used any more, problem() says why.
  void fail(const lernstand::StoreError& e);

 private:
  std::unique_ptr<lernstand::Store> store_;
  lernstand::Child child_;
  std::string problem_;
  bool afresh_ = false;
  bool busy_ = false;
  bool offHere_ = false;
};

}  // namespace chooser
