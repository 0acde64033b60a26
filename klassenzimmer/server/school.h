#pragma once
// The school's roster and every child's events, kept in one database: what the sync API and
// the administration do, each in one transaction.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "klassenzimmer/server/db.h"
#include "klassenzimmer/sync/event.h"
#include "lernstand/summary.h"

namespace kz {

// What the API answers: the HTTP status and the body.
struct Answer {
  int status = 200;
  json body = json::object();
  int retryAfter = 0;  // seconds, for 429
};

// A request the administration cannot do, with the German reason.
struct AdminError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ChildInfo {
  std::string uuid, name, className;
};

struct DeviceInfo {
  std::int64_t id = 0;
  std::optional<std::int64_t> clockOffset;  // device minus server, seconds, at the last push
  std::optional<std::int64_t> seen;         // the last push, UTC seconds
  std::vector<std::string> children;        // the uuids linked on it
  std::vector<std::string> names;           // theirs as "Mia K. (3a)", the removed left out
};

// The events stored for a child, in the order of their records and sequence.
struct StoredEvent {
  std::string epoch;
  std::int64_t seq = 0;
  std::int64_t received = 0;
  json event;  // without seq and child
};

// A weekly plan: trainer topic codes for a class, one group of it or one child, from a day to
// a day (both "YYYY-MM-DD", both included).
struct Plan {
  std::int64_t id = 0;
  std::string group;  // set: for this group of the class
  std::string child;  // set: for this child of the class (its name); neither: the whole class
  std::vector<int> topics;
  std::string from, to;
};

// Topic codes as a teacher types them, "111, 112" or "111 112"; nullopt when something else is
// in the text. Whether they are the trainer's, addPlan checks.
std::optional<std::vector<int>> parseTopicCodes(const std::string& text);

// Plans that ended longer ago than this many days no longer go to the devices.
inline constexpr int kPlanDaysKept = 7;
inline constexpr std::size_t kMostPlanTopics = 12;

// How often the children of a class did not solve a task at the first try, and when last
// (local time, as lernstand::SolvedTask::at).
struct WrongTask {
  int topic = 0;
  std::string question, expected;
  int count = 0;
  std::string lastAt;
};

// What the class's pages show of a child, summed up by the database over its events.
struct ChildWindow {
  ChildInfo child;
  // The tasks per day from the first day asked for on, in lernstand::sortByDay order: the
  // trainer's of all topics together (as topic 0), each other subject's of its own.
  std::vector<lernstand::SubjectDay> days;
  // Every subject practised, as lernstand::subjectRows gives them, but with the counts of the
  // trainer's topics only over their newest lernstand::kRecentTasks tasks.
  std::vector<lernstand::SubjectRow> rows;
  lernstand::Counts newest;  // the trainer's newest lernstand::kRecentTasks tasks, any topic
};

// A device's clock this far off (seconds) is shown as wrong.
inline constexpr int kClockWrongAfter = 120;

// Wrong codes a peer may try within kJoinWindow seconds.
inline constexpr int kJoinTries = 10;
inline constexpr int kJoinWindow = 600;

class School {
 public:
  explicit School(const std::string& where, std::function<std::int64_t()> clock = {});

  // The sync API (see docs/klassenzimmer.md). token is empty when none was sent.
  Answer join(const std::string& body, const std::string& token, const std::string& peer);
  Answer push(const std::string& body, const std::string& token);
  Answer pull(const std::string& since, const std::string& token);

  // Administration; throw AdminError.
  void addClass(const std::string& name, const std::string& teacher);
  void addTeacher(const std::string& name, const std::string& password);
  bool teacherPasswordMatches(const std::string& name, const std::string& password);
  std::string addChild(const std::string& className, const std::string& name);  // the code
  void removeChild(const std::string& className, const std::string& name);
  std::string revokeCode(const std::string& className, const std::string& name);  // the new one
  std::vector<ChildInfo> children(const std::string& className);                  // by name
  ChildInfo child(const std::string& className, const std::string& name);
  // Each child's valid join code (as stored, without the hyphen), by name.
  std::vector<std::pair<std::string, std::string>> joinCodes(const std::string& className);
  // Groups within a class; a child may be in several.
  void addGroup(const std::string& className, const std::string& group);
  void removeGroup(const std::string& className, const std::string& group);  // its plans too
  void addToGroup(const std::string& className, const std::string& group, const std::string& name);
  void removeFromGroup(const std::string& className, const std::string& group,
                       const std::string& name);
  std::vector<std::string> groups(const std::string& className);  // by name
  std::vector<std::string> groupMembers(const std::string& className, const std::string& group);
  // Weekly plans; they reach the devices of the children they are for with the next pull.
  std::int64_t addPlan(const std::string& className, const Plan& plan);  // its id
  void removePlan(const std::string& className, std::int64_t id);
  std::vector<Plan> plans(const std::string& className);  // by first day, then id
  // What the child did, as the Lernstand's reports read it.
  lernstand::Activity activity(const std::string& uuid);
  std::vector<StoredEvent> events(const std::string& uuid);
  // Every child of the class (by name) with what it did, read at once.
  std::vector<std::pair<ChildInfo, lernstand::Activity>> classActivities(
      const std::string& className);
  // Every child of the class (by name) summed up from fromDay on (empty: no days).
  std::vector<ChildWindow> classWindows(const std::string& className, const std::string& fromDay);
  // Changes whenever the class's table may: an event stored, a child added or removed, a device
  // linked or syncing. Kept in the database, so any server sharing it gives the same.
  std::string classMark(const std::string& className);
  // The class's tasks not solved at the first try, by topic, question and answer.
  std::vector<WrongTask> classWrongTasks(const std::string& className);
  // The devices each child of the class is linked on, by the child's uuid.
  std::map<std::string, std::vector<DeviceInfo>> classDevices(const std::string& className);
  std::vector<DeviceInfo> devices();
  // The end of the school year: every child erased (their devices learn it at the next sync),
  // with codes, links and events; classes and teachers stay. How many children went.
  int purge();
  Database& database() { return db_; }
  // The server's time, UTC seconds (the tests' clock in tests).
  std::int64_t now() const { return clock_(); }

 private:
  Database db_;
  std::function<std::int64_t()> clock_;
};

}  // namespace kz
