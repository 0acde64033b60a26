#pragma once
// The Lernstand: what each child practised, kept on the family's own machine. Programs write
// to it through the recorder, mathe reads it. Every way of keeping it (the SQLite file on
// the desktop, the browser's storage in the web edition) is one Store.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lernstand {

using Id = std::int64_t;

// Texts are UTF-8. Moments are local time on the program's clock, "2024-03-04 10:00:05";
// days are "2024-03-04", so that they sort as text. What a record sends to the school's
// server carries the instant with the local offset, "2024-03-04T10:00:05+01:00".

struct Child {
  Id id = 0;
  std::string name;
  std::string uuid;  // made with the child, the same on every copy of the record
  // The same child of this record (the uuid is the record's own business).
  bool operator==(const Child& o) const { return id == o.id && name == o.name; }
};

// A child of this record linked to the school server's child.
struct ClassLink {
  std::string server;       // "http://schule.lan:8080"
  std::string serverChild;  // the server's UUID of the child
  std::string className;
  std::string lastSync;  // the last sync that went through, as now() gives it; empty: none yet
  bool operator==(const ClassLink&) const = default;
};

struct RunStart {
  std::string program;  // "trainer", "clockhands", "playerguess100", ...
  int topic = 0;        // the trainer's topic code, else 0
  std::string at;
};

struct SolvedTask {
  std::string at;        // when it was solved
  int topic = 0;         // the topic code as given to the trainer
  std::string question;  // as shown
  std::string expected;  // the right answer as the trainer shows it
  int wrongTries = 0;
  bool firstTry = true;
  double seconds = 0;                     // from showing the task to its solution
  std::vector<std::string> wrongAnswers;  // as the child typed them, in order
  bool operator==(const SolvedTask&) const = default;
};

struct JudgedSetting {
  std::string at;
  int targetHour = 0, targetMinute = 0;
  int attempt = 1;  // 1 for the first Enter on this target
  bool right = false;
  bool operator==(const JudgedSetting&) const = default;
};

struct FinishedGame {
  std::string at;
  int limit = 0;  // the largest number
  int tries = 0;
  bool operator==(const FinishedGame&) const = default;
};

// What one child did, oldest first.
struct Activity {
  std::vector<SolvedTask> tasks;
  std::vector<JudgedSetting> settings;  // of clockhands
  struct Game {
    std::string program;
    FinishedGame game;
  };
  std::vector<Game> games;
};

// Names of the settings kept in the record.
inline constexpr std::string_view kLastChild = "last_child";  // the id, as text
inline constexpr std::string_view kRecording = "recording";   // "on" (or unset) or "off"
inline constexpr std::string_view kMadeBy = "made_by";  // the version that last raised the schema
inline constexpr std::string_view kLastRunEnd = "last_run_end";  // as now() gives it

struct Summary;

// One thing recorded, numbered for the school's server.
struct NumberedEvent {
  enum class Kind { Start, End, Task, Setting, Game };
  std::int64_t seq = 0;  // in the record's epoch, from 1
  std::string child;     // the server's UUID of the child
  Id run = 0;
  Kind kind = Kind::Start;
  std::string at;         // the instant with the local offset
  RunStart start;         // Start (its program also names a Game's program)
  SolvedTask task;        // Task
  JudgedSetting setting;  // Setting
  FinishedGame game;      // Game
};

// Where the record stands with the server.
struct SyncState {
  std::string token;              // the device token, empty before the first join
  std::string epoch;              // 32 hex digits, random, made with the record
  std::int64_t acknowledged = 0;  // the highest sequence number the server holds
  std::int64_t pulledVersion = 0;
};

// What the server says about the children linked on this record.
struct ServerNews {
  std::int64_t version = 0;
  struct Named {
    std::string serverChild, name, className;
  };
  std::vector<Named> children;        // the server's names, kept as the children's
  std::vector<std::string> deleted;   // erase the child with everything recorded of it
  std::vector<std::string> unlinked;  // keep what was recorded, send it no more
  std::string assignments;            // as the server sent them (JSON), kept for later
};

struct StoreError : std::runtime_error {
  enum class Kind {
    Missing,      // there is no record yet (and none was to be made)
    Damaged,      // the file is not a readable record
    Newer,        // made by a newer version of the programs
    Unreadable,   // the file or its folder cannot be opened or written
    Unavailable,  // nowhere to keep it (a browser that gives the page no storage)
    Failed,       // a write did not go through (a broken constraint, an error of the disk)
    Full,         // a write did not go through: the disk (or the browser's storage) is full
    Busy,         // another program holds the record's write lock
  };
  StoreError(Kind k, const std::string& what, std::string writer = {})
      : std::runtime_error(what), kind(k), madeBy(std::move(writer)) {}
  Kind kind;
  std::string madeBy;  // Newer: the version of the programs that wrote it, when it says
};

// One way of keeping the record. Every operation either does all it says or throws
// StoreError and changes nothing.
class Store {
 public:
  virtual ~Store() = default;

  // Reads the whole record; throws StoreError (Damaged) when a part of it cannot be read.
  virtual void check() = 0;

  // Children, in the order they were set up. Names are unique.
  virtual std::vector<Child> children() = 0;
  virtual Id addChild(std::string_view name) = 0;
  virtual void renameChild(Id child, std::string_view name) = 0;
  // The child and everything recorded of it.
  virtual void removeChild(Id child) = 0;
  // Every child and every record.
  virtual void removeAll() = 0;

  // A setting kept with the record; empty when unset.
  virtual std::string setting(std::string_view name) = 0;
  virtual void setSetting(std::string_view name, std::string_view value) = 0;

  // Writing, each at the moment it happens.
  virtual Id beginRun(Id child, const RunStart& run) = 0;
  virtual void endRun(Id run, std::string_view at) = 0;
  virtual void addTask(Id run, const SolvedTask& task) = 0;
  virtual void addSetting(Id run, const JudgedSetting& setting) = 0;
  virtual void addGame(Id run, const FinishedGame& game) = 0;

  // What the child did on fromDay and after (all of it for an empty fromDay).
  virtual Activity activity(Id child, std::string_view fromDay) = 0;
  // What the Lernstand tab and the reports show of the same (lernstand/summary.h), its days
  // from daysFrom on; a store that can work it out without reading every task says so here.
  virtual Summary summary(Id child, std::string_view fromDay, std::string_view daysFrom);

  // A mark of the record's state: the same as before while nothing was written to it since,
  // by this program or another. A store that cannot tell gives a new one each time.
  virtual std::uint64_t state() = 0;

  // The school server. A store that cannot sync yet throws StoreError (Unavailable).
  virtual std::optional<ClassLink> classLink(Id child) = 0;
  // Links the child (after a join) with the device token the server gave. What the child did
  // before is numbered then (in a new epoch, in the order recorded), so that it syncs too.
  virtual void linkChild(Id child, const ClassLink& link, std::string_view token) = 0;
  virtual void noteSync(std::string_view at) = 0;  // a sync went through: every link's lastSync
  virtual SyncState syncState() = 0;
  // The numbered events after the acknowledged one, by sequence, at most max.
  virtual std::vector<NumberedEvent> unacknowledged(std::size_t max) = 0;
  virtual void acknowledge(std::int64_t seq) = 0;  // never takes it back
  // A new random epoch; the unacknowledged events numbered from 1 in it.
  virtual void renewEpoch() = 0;
  virtual void applyNews(const ServerNews& news) = 0;
  virtual std::string assignments() = 0;  // the last the server sent, empty when none
};

enum class OpenMode {
  Create,    // makes the record when there is none
  Existing,  // throws StoreError (Missing) when there is none
};

// How long a write waits for another program's lock before it throws StoreError (Busy).
enum class Wait {
  Patient,  // about a second: a parent's command
  Briefly,  // a moment: a child's answer is never held up by it
};

// The record of this user: on the desktop wobbel/lernstand.sqlite in the data folder, in the
// browser the page's, in its IndexedDB. Opening it merges what programs kept for later.
std::unique_ptr<Store> openStore(OpenMode mode, Wait wait = Wait::Patient);

// What a program could not write before it ended, because another program held the record.
struct PendingRun {
  std::string child;  // the name; empty: the last chosen
  Id run = 0;         // the run in the record, or 0 when its start is not written either
  RunStart start;
  std::vector<SolvedTask> tasks;
  std::vector<JudgedSetting> settings;
  std::vector<FinishedGame> games;
  std::string ended;  // when it ended, or empty
  bool empty() const { return tasks.empty() && settings.empty() && games.empty() && ended.empty(); }
};
// Keeps it in a small file beside the record, written whole or not at all; the next program
// that opens the record writes it there, in order and exactly once. False when it cannot.
bool keepForLater(const PendingRun& pending);
// Where openStore keeps it (for messages and tests).
std::string recordPath();
// After StoreError (Damaged or Newer): puts the file aside under a name of its own, never
// deleting it, and makes a new, empty record (in the browser the old database stays as it is
// and a new one is begun beside it). Returns the new store and, in setAside, the name the
// old record has now.
std::unique_ptr<Store> startNewRecord(std::string& setAside);
// Deletes every record put aside by startNewRecord (with everything else, when the parent
// deletes it all).
void removeSetAsideRecords();

// A moment of the record ("2024-03-04 10:00:05", local time) with the offset the local time
// zone has then: "2024-03-04T10:00:05+01:00"; the text unchanged when it is not such a moment.
std::string localInstant(std::string_view local);

// Whether two names are the same child's: equal but for the case of letters (A-Z and the
// umlauts), as a parent would see them.
bool sameName(std::string_view utf8A, std::string_view utf8B);

// The child named (sameName), else the last chosen, else the first; nullopt when there is none (or
// none by that name).
std::optional<Child> chosenChild(Store& store, std::string_view name);
// The child a run records for: as chosenChild, but a child named and not there yet is set
// up, and so is a first child "Kind" when there is none at all.
Child chooseChild(Store& store, std::string_view name);

}  // namespace lernstand
