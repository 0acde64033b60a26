/*
 * Keeps a school's classes, children, devices, learning events and plans in one SQL database, and
 * answers both the devices and the teachers from it. A device first trades a join code for a
 * token, then pushes its numbered events and pulls whatever changed since the version it last saw.
 * That version is one counter in the table meta: changes to children and links are stamped with
 * it, and the pull compares the stamps. The methods do their database work inside a transaction;
 * devices are refused with an Answer and a status, wrong administration input with a thrown
 * AdminError. Events are split into columns and a JSON rest when stored, and put together again
 * for the summaries.
 */
#include "klassenzimmer/server/school.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>
#include <map>
#include <set>
#include <tuple>

#include "klassenzimmer/sheets/trainer_tasks.h"
#include "klassenzimmer/sync/identity.h"
#include "lernstand/summary.h"

namespace kz {

namespace {

// The index is the kind's number as the events table holds it, so the order must match the values
// of Kind, and a new kind needs its name at its own number. Stored rows would otherwise come back
// under another kind's name.
constexpr const char* kKindNames[] = {"", "start", "end", "task", "clock", "game"};

// The extra fields come first and "error" is set last, so a key of that name in them would be
// overwritten. For example error(413, "batch", {{"max", n}}) answers with both "max" and "error".
Answer error(int status, const std::string& what, json more = json::object()) {
  more["error"] = what;
  return {status, std::move(more)};
}

// A batch that clashes with what an epoch holds: rolled back whole.
struct EpochClash {
  // seq is the number that clashed and acked the epoch's watermark as it stood before the batch;
  // push() hands both to the device in its 409. For an epoch that belongs to another device they
  // are the batch's first number (1 for an empty batch) and 0.
  std::int64_t seq, acked;
};

// One counter serves the whole school. It is raised and read in a single statement, and has to run
// in the transaction of the change it marks, so that no pull sees the new number without the
// change. Callers that ignore the result only want later pulls to report a higher version.
std::int64_t bumpVersion(Connection& c) {
  return toInt(
      c.query("UPDATE meta SET value = value + 1 WHERE key = 'version' RETURNING value")[0][0]);
}

// The table holds only the token's hash, so the sent token is hashed for the search. A missing,
// misshapen and unknown token all give nullopt; the length test spares the hash and the query for
// the first two.
std::optional<std::int64_t> deviceOf(Connection& c, const std::string& token) {
  if (token.size() != 64) return std::nullopt;
  const auto rows = c.query("SELECT id FROM devices WHERE token_hash = ?", {tokenHash(token)});
  if (rows.empty()) return std::nullopt;
  return toInt(rows[0][0]);
}

// Names of children and classes: a line of printable text.
void checkName(const std::string& name, const char* what) {
  // The length is counted in bytes, so an umlaut in UTF-8 takes two of the 60. The loop reads
  // unsigned char on purpose: as signed char the bytes from 0x80 on would be negative, fail the
  // test against 0x20, and no name with an umlaut would pass.
  bool ok = !name.empty() && name.size() <= 60 && name.front() != ' ' && name.back() != ' ';
  for (unsigned char ch : name) ok = ok && ch >= 0x20 && ch != 0x7f;
  if (!ok)
    throw AdminError(std::string(what) + " „" + name +
                     "“ geht nicht: 1 bis 60 Zeichen, ohne Steuerzeichen und Leerzeichen am Rand.");
}

// Throws for an unknown class instead of returning nothing, so callers can put the result straight
// into a query's values. It is called inside their transactions, which the exception then ends.
std::int64_t classId(Connection& c, const std::string& name) {
  const auto rows = c.query("SELECT id FROM classes WHERE name = ?", {name});
  if (rows.empty()) throw AdminError("Es gibt keine Klasse „" + name + "“.");
  return toInt(rows[0][0]);
}

struct ChildRow {
  std::int64_t id;
  std::string uuid;
};

// Looks among the living children only. A removed child keeps its row with an empty name, and its
// old name may be given to a new child in the same class.
ChildRow childRow(Connection& c, const std::string& className, const std::string& name) {
  const auto rows =
      c.query("SELECT id, uuid FROM children WHERE class_id = ? AND name = ? AND deleted = 0",
              {classId(c, className), name});
  if (rows.empty())
    throw AdminError("In der Klasse „" + className + "“ gibt es kein Kind „" + name + "“.");
  return {toInt(rows[0][0]), *rows[0][1]};
}

// Group names are unique within a class only, so the search needs both; the same name in another
// class is another group.
std::int64_t groupId(Connection& c, const std::string& className, const std::string& name) {
  const auto rows = c.query("SELECT id FROM groups WHERE class_id = ? AND name = ?",
                            {classId(c, className), name});
  if (rows.empty())
    throw AdminError("In der Klasse „" + className + "“ gibt es keine Gruppe „" + name + "“.");
  return toInt(rows[0][0]);
}

// Takes exactly "YYYY-MM-DD" and real days: "2025-02-30" has the right shape but fails d.ok(). The
// strict shape matters beyond this check, because plans store their days as text and SQL compares
// them as text, which follows the calendar only with fixed widths and leading zeros.
std::optional<std::chrono::year_month_day> dayOf(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  // The loop above has made sure that these places hold digits only, so the conversions cannot
  // throw.
  const std::chrono::year_month_day d{std::chrono::year(std::stoi(text.substr(0, 4))),
                                      std::chrono::month(std::stoul(text.substr(5, 2))),
                                      std::chrono::day(std::stoul(text.substr(8, 2)))};
  if (!d.ok()) return std::nullopt;
  return d;
}

// The UTC day days before the instant, as "YYYY-MM-DD".
std::string dayBefore(std::int64_t instant, int days) {
  // The instant is rounded down to its UTC midnight before the days are taken off. For example
  // 90000 is 01:00 on 1970-01-02, and one day before it gives "1970-01-01".
  const std::chrono::sys_days d = std::chrono::floor<std::chrono::days>(
                                      std::chrono::sys_seconds(std::chrono::seconds(instant))) -
                                  std::chrono::days(days);
  const std::chrono::year_month_day ymd{d};
  char text[16];
  // The zero padding keeps the text comparable with the stored to_day in pull().
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return text;
}

// The form in which plans.topics is stored: {3, 12} becomes "3,12", an empty list an empty text.
// topicsOf() is its reverse, so the two have to change together.
std::string topicList(const std::vector<int>& topics) {
  std::string out;
  for (int t : topics) {
    if (!out.empty()) out += ',';
    out += std::to_string(t);
  }
  return out;
}

// Reads what topicList() wrote and checks nothing: a part that does not begin with a number makes
// std::stoi throw. After the last number end is the text's size, so at moves past it and the loop
// ends.
std::vector<int> topicsOf(const std::string& text) {
  std::vector<int> out;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    out.push_back(std::stoi(text.substr(at, end - at)));
    at = end + 1;
  }
  return out;
}

// Draws codes until one is not in the table. Revoked codes stay in the table and count as taken,
// so an old card cannot come to open another child's record. It belongs in the caller's
// transaction, together with the change that calls for the code.
std::string newCode(Connection& c, std::int64_t child, std::int64_t now) {
  for (;;) {
    const std::string code = makeJoinCode();
    if (!c.query("SELECT 1 FROM codes WHERE code = ?", {code}).empty()) continue;
    c.query("INSERT INTO codes (code, child_id, revoked, made) VALUES (?, ?, 0, ?)",
            {code, child, now});
    return code;
  }
}

std::optional<json> parseObject(const std::string& body) {
  // With false as the third argument the parser reports bad JSON as a discarded value instead of
  // throwing. Valid JSON that is not an object, such as a list or a number, is refused as well.
  json j = json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

// What is read of a stored event, from its kind on: kEventColumns at r[from] and after.
constexpr const char* kEventColumns =
    "e.kind, e.at, e.body, e.topic, e.question, e.expected, e.wrong, e.first_try";

// A task's fields that are columns of their own, kept there only.
constexpr const char* kTaskColumns[] = {"t", "q", "a", "w", "f"};

// The event as sent, from what is stored of it.
json eventOf(const Row& r, std::size_t from) {
  // The offsets follow the order of kEventColumns, and from is the number of columns the query
  // puts before them: 0 in activity(), 1 in the class queries, 3 in events(). A change to that
  // list has to be followed here. The sequence number and the child are not put back.
  const int kind = static_cast<int>(toInt(r[from]));
  json e = json::parse(*r[from + 2]);
  e["k"] = kKindNames[kind];
  e["at"] = *r[from + 1];
  // Puts back the fields that push() took out of a task's body. If the topic column is NULL the
  // body is returned with whatever fields it holds.
  if (static_cast<Kind>(kind) == Kind::Task && r[from + 3]) {
    e["t"] = toInt(r[from + 3]);
    e["q"] = r[from + 4].value_or("");
    e["a"] = r[from + 5].value_or("");
    e["w"] = toInt(r[from + 6]);
    // first_try is stored as 0 or 1 so that SQL can sum it; the event carries a boolean again.
    e["f"] = toInt(r[from + 7]) != 0;
  }
  return e;
}

// Goes through the JSON writer because it gives the shortest decimal text that reads back as the
// same number, with a point in every locale: 2.5 becomes "2.5". std::to_string would round to six
// places and follow the locale.
std::string secondsText(double s) { return json(s).dump(); }

// The class's children by name, each with an empty activity; where each is, by its id.
std::map<std::int64_t, std::size_t> classChildren(
    Connection& c, std::int64_t cls, const std::string& className,
    std::vector<std::pair<ChildInfo, lernstand::Activity>>& out) {
  // The index maps a child's database id to its place in out, so rows of a later query find their
  // child in whatever order they come. Callers use index.at(), which throws for an id not listed
  // here; their queries must therefore pick the same class and leave out deleted children, in the
  // same transaction.
  std::map<std::int64_t, std::size_t> index;
  for (const Row& r : c.query(
           "SELECT id, uuid, name FROM children WHERE class_id = ? AND deleted = 0 ORDER BY name",
           {cls})) {
    index[toInt(r[0])] = out.size();
    out.push_back({{*r[1], *r[2], className}, {}});
  }
  return index;
}

}  // namespace

// Reads numbers divided by commas or spaces in any mix: "12, 7" gives {12, 7}. Repeated separators
// are skipped, while any other character, a number of more than four digits or a text without
// numbers gives nullopt. Duplicates stay, and whether a code exists is not checked here; addPlan()
// does both.
std::optional<std::vector<int>> parseTopicCodes(const std::string& text) {
  std::vector<int> out;
  std::string digits;
  // Runs one step past the end, where a space is assumed, so that the last number is closed by the
  // same branch as the others.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const char ch = i < text.size() ? text[i] : ' ';
    if (ch >= '0' && ch <= '9') {
      if (digits.size() >= 4) return std::nullopt;
      digits += ch;
    } else if (ch == ',' || ch == ' ') {
      if (!digits.empty()) out.push_back(std::stoi(digits));
      digits.clear();
    } else {
      return std::nullopt;
    }
  }
  if (out.empty()) return std::nullopt;
  return out;
}

School::School(const std::string& where, std::function<std::int64_t()> clock)
    : db_(where), clock_(std::move(clock)) {
  // An empty clock is replaced by the system time in whole seconds since 1970. Any clock passed in
  // must count the same way, since dayBefore() turns its value into a calendar day.
  if (!clock_) clock_ = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
}

// Trades a join code for a link between device and child. Refusals are set in the answer and the
// lambda returns normally: an exception would roll back the transaction and with it the failed try
// just recorded, and the limit would never be reached.
Answer School::join(const std::string& body, const std::string& token, const std::string& peer) {
  const auto req = parseObject(body);
  if (!req || !req->contains("code") || !(*req)["code"].is_string())
    return error(400, "body", {{"detail", "code fehlt"}});
  const std::string typed = (*req)["code"].get<std::string>();
  Answer a;
  db_.transaction([&](Connection& c) {
    const std::int64_t t = now();
    // Clears the outdated tries of all peers first, so the count below needs no time condition and
    // the table does not grow without end.
    c.query("DELETE FROM join_tries WHERE at <= ?", {t - kJoinWindow});
    const auto tries = c.query("SELECT COUNT(*), MIN(at) FROM join_tries WHERE peer = ?", {peer});
    if (toInt(tries[0][0]) >= kJoinTries) {
      a = error(429, "tries");
      // The wait lasts until the oldest counted try leaves the window. With a window of 600
      // seconds, an oldest try at 1000 and t = 1450 it would be 1000 + 600 - 1450 = 150 seconds.
      a.retryAfter =
          static_cast<int>(std::max<std::int64_t>(1, toInt(tries[0][1]) + kJoinWindow - t));
      return;
    }
    // A text that cannot be a code skips the query and ends as an empty result, like an unknown
    // code, a revoked one or one of a deleted child. All four get the same 404 and count as a try.
    const auto code = normalizeJoinCode(typed);
    const auto rows = code ? c.query(
                                 "SELECT ch.id, ch.uuid, ch.name, cl.name FROM codes k "
                                 "JOIN children ch ON ch.id = k.child_id "
                                 "JOIN classes cl ON cl.id = ch.class_id "
                                 "WHERE k.code = ? AND k.revoked = 0 AND ch.deleted = 0",
                                 {*code})
                           : std::vector<Row>{};
    if (rows.empty()) {
      c.query("INSERT INTO join_tries (peer, at) VALUES (?, ?)", {peer, t});
      a = error(404, "code");
      return;
    }
    // A device that already has a token keeps it and gets a further child on it, which is how
    // several children share one device. A token that is sent but unknown is refused, not silently
    // replaced by a new one.
    std::string sent = token;
    std::int64_t device = 0;
    if (!token.empty()) {
      const auto d = deviceOf(c, token);
      if (!d) {
        a = error(401, "token");
        return;
      }
      device = *d;
    } else {
      // The plain token leaves the server only in this answer. The table gets its hash, so a lost
      // token cannot be looked up later.
      sent = makeToken();
      device = toInt(c.query("INSERT INTO devices (token_hash, made) VALUES (?, ?) RETURNING id",
                             {tokenHash(sent), t})[0][0]);
    }
    // Joining again moves the existing link to the code just typed. This is how a device comes
    // back after revokeCode(): its link points to a valid code again, and the new version makes
    // the next pull list the child among the children.
    c.query(
        "INSERT INTO links (device_id, child_id, code, version) VALUES (?, ?, ?, ?) "
        "ON CONFLICT (device_id, child_id) DO UPDATE SET code = excluded.code, "
        "version = excluded.version",
        {device, toInt(rows[0][0]), *code, bumpVersion(c)});
    a.body = {{"token", sent},
              {"child", {{"id", *rows[0][1]}, {"name", *rows[0][2]}, {"class", *rows[0][3]}}}};
  });
  return a;
}

// Stores a batch of events so that sending it again does no harm. The body is checked completely
// before the transaction starts; inside, the token, the children and the epoch are checked before
// the first event is written. So a batch is stored whole or not at all.
Answer School::push(const std::string& body, const std::string& token) {
  const auto req = parseObject(body);
  if (!req) return error(400, "body", {{"detail", "kein JSON-Objekt"}});
  const json& r = *req;
  if (!r.contains("epoch") || !r["epoch"].is_string() ||
      !isEpoch(r["epoch"].get_ref<const std::string&>()))
    return error(400, "body", {{"detail", "epoch fehlt oder ist ungültig"}});
  if (!r.contains("clock") || !r["clock"].is_string())
    return error(400, "body", {{"detail", "clock fehlt"}});
  const auto clock = parseInstant(r["clock"].get_ref<const std::string&>());
  if (!clock) return error(400, "body", {{"detail", "clock ist kein Zeitpunkt"}});
  if (!r.contains("events") || !r["events"].is_array())
    return error(400, "body", {{"detail", "events fehlt"}});
  if (r["events"].size() > kMaxBatch) return error(413, "batch", {{"max", kMaxBatch}});
  // The batch by sequence, each number once.
  std::map<std::int64_t, const json*> bySeq;
  for (std::size_t i = 0; i < r["events"].size(); ++i) {
    const json& e = r["events"][i];
    // Has to pass before anything is read from the event: the get calls here and in the
    // transaction rely on fields being present and of the right type.
    if (const std::string why = checkEvent(e); !why.empty())
      return error(400, "body", {{"detail", why}, {"index", i}});
    // Two entries with the same number and the same content become one and are counted once; with
    // different content the batch is refused. The map points into req, which therefore has to
    // outlive the transaction, and its order makes the events go in by ascending number.
    const auto [it, fresh] = bySeq.emplace(e["seq"].get<std::int64_t>(), &e);
    if (!fresh && contentHash(*it->second) != contentHash(e))
      return error(400, "body", {{"detail", "eine Nummer zweimal"}, {"index", i}});
  }
  const std::string epoch = r["epoch"].get<std::string>();
  Answer a;
  try {
    db_.transaction([&](Connection& c) {
      const std::int64_t t = now();
      const auto device = deviceOf(c, token);
      if (!device) {
        a = error(401, "token");
        return;
      }
      // Every child of the batch must be linked on this token, by a code still valid.
      std::map<std::string, std::int64_t> childIds;
      for (const auto& [seq, e] : bySeq) {
        const std::string uuid = (*e)["child"].get<std::string>();
        // One query per child is enough, however many events of the batch belong to it.
        if (childIds.count(uuid)) continue;
        // The outer joins keep the child's row even without a link on this device. No row at all
        // means an unknown child, a NULL code one that is not linked here; both get the same 403.
        const auto rows = c.query(
            "SELECT ch.id, ch.deleted, l.code, k.revoked FROM children ch "
            "LEFT JOIN links l ON l.child_id = ch.id AND l.device_id = ? "
            "LEFT JOIN codes k ON k.code = l.code WHERE ch.uuid = ?",
            {*device, uuid});
        if (rows.empty() || !rows[0][2]) {
          a = error(403, "child", {{"child", uuid}});
          return;
        }
        // Comes before the test for a revoked code because removeChild() revokes the codes too. In
        // the other order the device would hear "revoked" and not learn that the child was
        // deleted.
        if (toInt(rows[0][1])) {
          a = error(410, "deleted", {{"child", uuid}});
          return;
        }
        if (toInt(rows[0][3])) {
          a = error(403, "revoked", {{"child", uuid}});
          return;
        }
        childIds[uuid] = toInt(rows[0][0]);
      }
      // The first push of an epoch creates it and ties it to this device; later ones leave the row
      // alone. An epoch already held by another device shows itself in the query that follows,
      // because its device_id differs.
      c.query(
          "INSERT INTO epochs (epoch, device_id, acked) VALUES (?, ?, 0) "
          "ON CONFLICT (epoch) DO NOTHING",
          {epoch, *device});
      const auto ep = c.query("SELECT id, device_id FROM epochs WHERE epoch = ?", {epoch});
      const std::int64_t epochId = toInt(ep[0][0]);
      if (toInt(ep[0][1]) != *device) throw EpochClash{bySeq.empty() ? 1 : bySeq.begin()->first, 0};
      // One push of an epoch at a time, also across servers.
      c.query("UPDATE epochs SET acked = acked WHERE id = ?", {epochId});
      // Read only after the UPDATE above has taken hold of the row. Read earlier, the value could
      // be one that another push of the same epoch is still moving.
      std::int64_t acked = toInt(c.query("SELECT acked FROM epochs WHERE id = ?", {epochId})[0][0]);
      std::int64_t stored = 0, repeats = 0;
      std::map<std::int64_t, std::int64_t> storedFor;  // by child
      for (const auto& [seq, e] : bySeq) {
        // The hash covers the whole event as sent, before fields are taken out below, because a
        // repeated event is recognised by comparing it.
        const std::int64_t hash = contentHash(*e);
        json rest = *e;
        // These four are kept in columns, so the body need not repeat them. eventOf() puts the
        // kind and the time back.
        for (const char* k : {"seq", "child", "k", "at"}) rest.erase(k);
        const Kind kind = *kindOf((*e)["k"].get<std::string>());
        // A task's seconds are not among kTaskColumns: they stay in the body, and the column
        // seconds is a copy for the sums in classWindows().
        if (kind == Kind::Task)
          for (const char* k : kTaskColumns) rest.erase(k);
        const std::string at = (*e)["at"].get<std::string>();
        // What the teachers' summaries read of a task, beside its body.
        const bool task = kind == Kind::Task;
        // Gives NULL for anything but a task. The queries depend on it: "topic IS NOT NULL" and
        // "first_try = 0" pick out tasks without asking for the kind.
        auto of = [&](const char* key) {
          return task ? Value((*e)[key].get<std::string>()) : nullptr;
        };
        auto number = [&](const char* key) {
          return task ? Value((*e)[key].get<std::int64_t>()) : nullptr;
        };
        // RETURNING yields a row only if the event was really inserted; on a number already stored
        // the result is empty. The day is the date as written in the event's own time, not
        // converted to the server's day.
        const auto inserted = c.query(
            "INSERT INTO events (epoch_id, seq, child_id, kind, at, received, hash, body, topic, "
            "first_try, wrong, seconds, day, question, expected) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT (epoch_id, seq) DO NOTHING RETURNING seq",
            {epochId, seq, childIds[(*e)["child"].get<std::string>()],
             static_cast<std::int64_t>(kind), at, t, hash, rest.dump(), number("t"),
             task ? Value(std::int64_t{(*e)["f"].get<bool>()}) : nullptr, number("w"),
             task ? Value(secondsText((*e)["s"].get<double>())) : nullptr, at.substr(0, 10),
             of("q"), of("a")});
        // Only newly stored events are counted for the child, so sending a batch twice does not
        // raise children.stored twice.
        if (!inserted.empty()) {
          ++stored;
          ++storedFor[childIds[(*e)["child"].get<std::string>()]];
          continue;
        }
        const auto was =
            c.query("SELECT hash FROM events WHERE epoch_id = ? AND seq = ?", {epochId, seq});
        // The same number with the same hash is a repeat and harmless. With another hash the
        // exception undoes the whole batch, including events inserted earlier in this loop.
        if (toInt(was[0][0]) != hash) throw EpochClash{seq, acked};
        ++repeats;
      }
      // The watermark: every number up to it is stored.
      for (bool more = true; more;) {
        // Goes on in pages of 1000 from the old watermark, so neither the events already confirmed
        // nor a long backlog is read at once.
        const auto next =
            c.query("SELECT seq FROM events WHERE epoch_id = ? AND seq > ? ORDER BY seq LIMIT 1000",
                    {epochId, acked});
        more = next.size() == 1000;
        for (const Row& row : next) {
          // The first gap ends the search. With acked = 3 and 4, 5 and 7 stored, it rises to 5;
          // once 6 arrives, that push finds 6 and 7 and takes it to 7.
          if (toInt(row[0]) != acked + 1) {
            more = false;
            break;
          }
          ++acked;
        }
      }
      c.query("UPDATE epochs SET acked = ? WHERE id = ?", {acked, epochId});
      for (const auto& [child, n] : storedFor)
        c.query("UPDATE children SET stored = stored + ? WHERE id = ?", {n, child});
      // Positive when the device's clock runs ahead: a device saying 1060 while the server has
      // 1000 gives 60. It is recorded and reported only; the events keep the times they were sent
      // with.
      const std::int64_t offset = *clock - t;
      c.query("UPDATE devices SET seen = ?, clock_offset = ? WHERE id = ?", {t, offset, *device});
      a.body = {
          {"acked", acked}, {"stored", stored}, {"repeats", repeats}, {"clockOffset", offset}};
    });
  } catch (const EpochClash& clash) {
    // Caught outside the transaction call, so the batch has been rolled back by the time the
    // answer is made.
    return error(409, "epoch", {{"seq", clash.seq}, {"acked", clash.acked}});
  }
  return a;
}

// Tells a device what changed for its linked children since the version it names; an empty text
// counts as 0 and brings everything. Children are sent by difference, plans always in full.
Answer School::pull(const std::string& sinceText, const std::string& token) {
  std::int64_t since = 0;
  if (!sinceText.empty()) {
    // Eighteen digits always fit into 64 bits, so std::stoll cannot overflow. A sign or a space is
    // refused by the digit test.
    if (sinceText.size() > 18 || !std::all_of(sinceText.begin(), sinceText.end(),
                                              [](char ch) { return ch >= '0' && ch <= '9'; }))
      return error(400, "body", {{"detail", "since ist keine Zahl"}});
    since = std::stoll(sinceText);
  }
  Answer a;
  db_.transaction([&](Connection& c) {
    const auto device = deviceOf(c, token);
    if (!device) {
      a = error(401, "token");
      return;
    }
    // The counter first: a change committed meanwhile comes again next time, never not at all.
    const std::int64_t version =
        toInt(c.query("SELECT value FROM meta WHERE key = 'version'")[0][0]);
    const auto rows = c.query(
        "SELECT ch.uuid, ch.name, cl.name, ch.deleted, k.revoked, ch.version, cl.version, "
        "l.version FROM links l JOIN children ch ON ch.id = l.child_id "
        "JOIN classes cl ON cl.id = ch.class_id JOIN codes k ON k.code = l.code "
        "WHERE l.device_id = ? ORDER BY ch.id",
        {*device});
    json children = json::array(), deletions = json::array(), unlinked = json::array();
    std::set<std::string> classes;
    for (const Row& row : rows) {
      // A child is sent again when its own row, its class or its link changed. With since = 40 and
      // the versions 12, 7 and 41 it is sent because of the link; with 39 in place of 41 it is
      // left out.
      const std::int64_t changed = std::max({toInt(row[5]), toInt(row[6]), toInt(row[7])});
      if (changed <= since) continue;
      // Asked before the revoked code, since a removed child has both marks. A deleted child is
      // one whose record is gone; an unlinked one still exists and can be joined again with a new
      // code.
      if (toInt(row[3])) {
        deletions.push_back(*row[0]);
      } else if (toInt(row[4])) {
        unlinked.push_back(*row[0]);
      } else {
        children.push_back({{"id", *row[0]}, {"name", *row[1]}, {"class", *row[2]}});
        // A set, because several children on a device may share a class, which should be listed
        // once.
        classes.insert(*row[2]);
      }
    }
    json classList = json::array();
    for (const auto& name : classes) classList.push_back({{"name", name}});
    // Always the whole current list: a device keeps the last one it got, so a removed plan
    // goes with the next pull as a new one comes.
    json assignments = json::array();
    // A plan applies if it names the child, names neither child nor group (the whole class), or
    // names one of the child's groups. It appears once for each child it applies to. Future plans
    // are sent too, and past ones until kPlanDaysKept days after their last day; the days compare
    // correctly as text.
    for (const Row& p :
         c.query("SELECT p.id, ch.uuid, p.topics, p.from_day, p.to_day FROM links l "
                 "JOIN children ch ON ch.id = l.child_id JOIN codes k ON k.code = l.code "
                 "JOIN plans p ON p.class_id = ch.class_id "
                 "WHERE l.device_id = ? AND ch.deleted = 0 AND k.revoked = 0 AND p.to_day >= ? "
                 "AND (p.child_id = ch.id OR (p.child_id IS NULL AND p.group_id IS NULL) OR "
                 "p.group_id IN (SELECT group_id FROM group_members WHERE child_id = ch.id)) "
                 "ORDER BY ch.id, p.from_day, p.id",
                 {*device, dayBefore(now(), kPlanDaysKept)}))
      assignments.push_back({{"id", toInt(p[0])},
                             {"child", *p[1]},
                             {"topics", topicsOf(*p[2])},
                             {"from", *p[3]},
                             {"to", *p[4]}});
    a.body = {{"version", version},         {"children", children},   {"classes", classList},
              {"assignments", assignments}, {"deletions", deletions}, {"unlinked", unlinked},
              {"optional", {kWrongAnswers}}};
  });
  return a;
}

// An empty teacher is stored as NULL; a given one must already exist. The searches before the
// insert turn a double or unknown name into a readable message.
void School::addClass(const std::string& name, const std::string& teacher) {
  checkName(name, "Der Klassenname");
  db_.transaction([&](Connection& c) {
    if (!c.query("SELECT 1 FROM classes WHERE name = ?", {name}).empty())
      throw AdminError("Die Klasse „" + name + "“ gibt es schon.");
    if (!teacher.empty() && c.query("SELECT 1 FROM teachers WHERE name = ?", {teacher}).empty())
      throw AdminError("Es gibt keine Lehrkraft „" + teacher + "“ (klassenzimmer teacher add).");
    c.query("INSERT INTO classes (name, teacher, version) VALUES (?, ?, ?)",
            {name, teacher.empty() ? Value(nullptr) : Value(teacher), bumpVersion(c)});
  });
}

void School::addTeacher(const std::string& name, const std::string& password) {
  checkName(name, "Der Name");
  if (password.size() < 8) throw AdminError("Das Passwort braucht mindestens 8 Zeichen.");
  // Hashed before the transaction starts, so that the time a password hash takes is not spent
  // holding the database.
  const std::string hashed = hashPassword(password);
  db_.transaction([&](Connection& c) {
    if (!c.query("SELECT 1 FROM teachers WHERE name = ?", {name}).empty())
      throw AdminError("Die Lehrkraft „" + name + "“ gibt es schon.");
    c.query("INSERT INTO teachers (name, password) VALUES (?, ?)", {name, hashed});
  });
}

bool School::teacherPasswordMatches(const std::string& name, const std::string& password) {
  std::string stored;
  db_.transaction([&](Connection& c) {
    const auto rows = c.query("SELECT password FROM teachers WHERE name = ?", {name});
    if (!rows.empty()) stored = *rows[0][0];
  });
  // An unknown name takes the same work as a wrong password: the time tells no names.
  const bool known = !stored.empty();
  const bool matches = passwordMatches(known ? stored : kNoOnesPasswordHash, password);
  // The name must be known as well as the hash matching, so even the password behind the stand-by
  // hash opens nothing for an unknown name.
  return known && matches;
}

// Creates the child and its first join code in one transaction, so neither exists without the
// other, and returns the code. The name must be free only among the living children of the class.
std::string School::addChild(const std::string& className, const std::string& name) {
  checkName(name, "Der Name");
  std::string code;
  db_.transaction([&](Connection& c) {
    const std::int64_t cls = classId(c, className);
    if (!c.query("SELECT 1 FROM children WHERE class_id = ? AND name = ? AND deleted = 0",
                 {cls, name})
             .empty())
      throw AdminError("In der Klasse „" + className + "“ gibt es schon ein Kind „" + name + "“.");
    const std::int64_t id =
        toInt(c.query("INSERT INTO children (uuid, class_id, name, deleted, version) "
                      "VALUES (?, ?, ?, 0, ?) RETURNING id",
                      {makeUuid(), cls, name, bumpVersion(c)})[0][0]);
    code = newCode(c, id, now());
  });
  return code;
}

// Removes what is known of a child but keeps its row and its links: pull() reaches the tombstone
// through the link and sends the child's uuid under "deletions". The new version is what makes
// devices that are already up to date hear of it.
void School::removeChild(const std::string& className, const std::string& name) {
  db_.transaction([&](Connection& c) {
    // Must come first, because the UPDATE blanks the name it searches by; the later statements
    // need the id.
    const ChildRow child = childRow(c, className, name);
    // The row stays, nameless, as the tombstone the devices learn of at their next pull.
    c.query("UPDATE children SET deleted = 1, name = '', version = ? WHERE id = ?",
            {bumpVersion(c), child.id});
    c.query("DELETE FROM events WHERE child_id = ?", {child.id});
    c.query("UPDATE codes SET revoked = 1 WHERE child_id = ?", {child.id});
    c.query("DELETE FROM group_members WHERE child_id = ?", {child.id});
    c.query("DELETE FROM plans WHERE child_id = ?", {child.id});
  });
}

// Replaces a child's code, and with that cuts off the devices linked by the old one: their links
// still name it, so push() answers 403 and pull() lists the child under "unlinked" until they join
// with the new code. The stored events stay.
std::string School::revokeCode(const std::string& className, const std::string& name) {
  std::string code;
  db_.transaction([&](Connection& c) {
    const ChildRow child = childRow(c, className, name);
    // Before newCode(), as this statement revokes every code of the child and would take the new
    // one along.
    c.query("UPDATE codes SET revoked = 1 WHERE child_id = ?", {child.id});
    // Stamps the links and not the child, since it is the connection that changed; without the
    // stamp pull() would skip the child as unchanged.
    c.query("UPDATE links SET version = ? WHERE child_id = ?", {bumpVersion(c), child.id});
    code = newCode(c, child.id, now());
  });
  return code;
}

std::vector<ChildInfo> School::children(const std::string& className) {
  std::vector<ChildInfo> out;
  db_.transaction([&](Connection& c) {
    const auto rows =
        c.query("SELECT uuid, name FROM children WHERE class_id = ? AND deleted = 0 ORDER BY name",
                {classId(c, className)});
    for (const Row& r : rows) out.push_back({*r[0], *r[1], className});
  });
  return out;
}

// Only the uuid is read from the database; name and class are the ones asked for. A child that
// does not exist throws, it is not returned empty.
ChildInfo School::child(const std::string& className, const std::string& name) {
  ChildInfo info;
  db_.transaction([&](Connection& c) {
    info = {childRow(c, className, name).uuid, name, className};
  });
  return info;
}

// Leaves the version alone: a new group has no members and no plans, so nothing changes for a
// device.
void School::addGroup(const std::string& className, const std::string& group) {
  checkName(group, "Der Gruppenname");
  db_.transaction([&](Connection& c) {
    const std::int64_t cls = classId(c, className);
    if (!c.query("SELECT 1 FROM groups WHERE class_id = ? AND name = ?", {cls, group}).empty())
      throw AdminError("In der Klasse „" + className + "“ gibt es schon eine Gruppe „" + group +
                       "“.");
    c.query("INSERT INTO groups (class_id, name) VALUES (?, ?)", {cls, group});
  });
}

void School::removeGroup(const std::string& className, const std::string& group) {
  db_.transaction([&](Connection& c) {
    const std::int64_t id = groupId(c, className, group);
    // Has to be asked before the plans are deleted. Only a group with plans changes what devices
    // receive, so only then is the version raised.
    const bool planned = !c.query("SELECT 1 FROM plans WHERE group_id = ?", {id}).empty();
    c.query("DELETE FROM plans WHERE group_id = ?", {id});
    c.query("DELETE FROM group_members WHERE group_id = ?", {id});
    c.query("DELETE FROM groups WHERE id = ?", {id});
    if (planned) bumpVersion(c);
  });
}

void School::addToGroup(const std::string& className, const std::string& group,
                        const std::string& name) {
  db_.transaction([&](Connection& c) {
    // Both are looked up within the same class, so a group cannot get a child from another one.
    // Adding a member twice is not an error.
    const std::int64_t id = groupId(c, className, group);
    const ChildRow child = childRow(c, className, name);
    c.query(
        "INSERT INTO group_members (group_id, child_id) VALUES (?, ?) "
        "ON CONFLICT (group_id, child_id) DO NOTHING",
        {id, child.id});
    bumpVersion(c);  // the group's plans now go to the child's devices
  });
}

void School::removeFromGroup(const std::string& className, const std::string& group,
                             const std::string& name) {
  db_.transaction([&](Connection& c) {
    const std::int64_t id = groupId(c, className, group);
    const ChildRow child = childRow(c, className, name);
    // RETURNING shows whether a row was deleted at all, which tells a child that was not in the
    // group from one that was, without a second query.
    if (c.query("DELETE FROM group_members WHERE group_id = ? AND child_id = ? RETURNING child_id",
                {id, child.id})
            .empty())
      throw AdminError("„" + name + "“ ist nicht in der Gruppe „" + group + "“.");
    bumpVersion(c);
  });
}

std::vector<std::string> School::groups(const std::string& className) {
  std::vector<std::string> out;
  db_.transaction([&](Connection& c) {
    for (const Row& r : c.query("SELECT name FROM groups WHERE class_id = ? ORDER BY name",
                                {classId(c, className)}))
      out.push_back(*r[0]);
  });
  return out;
}

std::vector<std::string> School::groupMembers(const std::string& className,
                                              const std::string& group) {
  std::vector<std::string> out;
  db_.transaction([&](Connection& c) {
    for (const Row& r :
         c.query("SELECT ch.name FROM group_members m JOIN children ch ON ch.id = m.child_id "
                 "WHERE m.group_id = ? AND ch.deleted = 0 ORDER BY ch.name",
                 {groupId(c, className, group)}))
      out.push_back(*r[0]);
  });
  return out;
}

// Checks days, target and topics before touching the database, then stores the plan and returns
// its id. Group and child may not both be given; with neither, both columns are NULL, which pull()
// reads as a plan for the whole class.
std::int64_t School::addPlan(const std::string& className, const Plan& plan) {
  const auto from = dayOf(plan.from), to = dayOf(plan.to);
  if (!from || !to)
    throw AdminError("Die Tage „" + plan.from + "“ und „" + plan.to +
                     "“ gehen nicht: bitte als JJJJ-MM-TT.");
  // A plan may begin and end on the same day; only a reversed pair is refused.
  if (*to < *from) throw AdminError("Der letzte Tag liegt vor dem ersten.");
  if (!plan.group.empty() && !plan.child.empty())
    throw AdminError("Ein Plan gilt für die Klasse, eine Gruppe oder ein Kind.");
  std::vector<int> topics;
  for (int t : plan.topics) {
    if (!sheets::isTopicCode(t))
      throw AdminError("„" + std::to_string(t) + "“ ist kein Thema des Trainers (trainer --list).");
    // Drops repeats but keeps the order given: {5, 5, 7} is stored as "5,7". The limit below
    // therefore counts different topics.
    if (std::find(topics.begin(), topics.end(), t) == topics.end()) topics.push_back(t);
  }
  if (topics.empty() || topics.size() > kMostPlanTopics)
    throw AdminError("Ein Plan braucht 1 bis " + std::to_string(kMostPlanTopics) + " Themen.");
  std::int64_t id = 0;
  db_.transaction([&](Connection& c) {
    const std::int64_t cls = classId(c, className);
    const Value group = plan.group.empty() ? Value(nullptr) : groupId(c, className, plan.group);
    const Value child = plan.child.empty() ? Value(nullptr) : childRow(c, className, plan.child).id;
    id =
        toInt(c.query("INSERT INTO plans (class_id, group_id, child_id, topics, from_day, to_day) "
                      "VALUES (?, ?, ?, ?, ?, ?) RETURNING id",
                      {cls, group, child, topicList(topics), plan.from, plan.to})[0][0]);
    bumpVersion(c);
  });
  return id;
}

void School::removePlan(const std::string& className, std::int64_t id) {
  db_.transaction([&](Connection& c) {
    // The class is part of the condition, so an id belonging to another class deletes nothing and
    // is reported as unknown.
    if (c.query("DELETE FROM plans WHERE id = ? AND class_id = ? RETURNING id",
                {id, classId(c, className)})
            .empty())
      throw AdminError("In der Klasse „" + className + "“ gibt es keinen Plan " +
                       std::to_string(id) + ".");
    bumpVersion(c);
  });
}

std::vector<Plan> School::plans(const std::string& className) {
  std::vector<Plan> out;
  db_.transaction([&](Connection& c) {
    // Outer joins, because a plan for the whole class has neither group nor child and would
    // otherwise drop out; the missing names come back as empty texts. Plans already over are
    // listed as well.
    for (const Row& r :
         c.query("SELECT p.id, g.name, ch.name, p.topics, p.from_day, p.to_day FROM plans p "
                 "LEFT JOIN groups g ON g.id = p.group_id "
                 "LEFT JOIN children ch ON ch.id = p.child_id "
                 "WHERE p.class_id = ? ORDER BY p.from_day, p.id",
                 {classId(c, className)}))
      out.push_back(
          {toInt(r[0]), r[1].value_or(""), r[2].value_or(""), topicsOf(*r[3]), *r[4], *r[5]});
  });
  return out;
}

std::vector<std::pair<std::string, std::string>> School::joinCodes(const std::string& className) {
  std::vector<std::pair<std::string, std::string>> out;
  db_.transaction([&](Connection& c) {
    // Children without a valid code do not appear. The grouping needs one code per child, hence
    // MAX; as revokeCode() revokes the old codes before it makes a new one, there is normally just
    // one to choose from.
    for (const Row& r : c.query("SELECT ch.name, MAX(k.code) FROM children ch "
                                "JOIN codes k ON k.child_id = ch.id AND k.revoked = 0 "
                                "WHERE ch.class_id = ? AND ch.deleted = 0 "
                                "GROUP BY ch.id, ch.name ORDER BY ch.name",
                                {classId(c, className)}))
      out.emplace_back(*r[0], *r[1]);
  });
  return out;
}

// Rebuilds every stored event of the child and adds it up in the order of the query, so the order
// decides what counts as recent. An unknown uuid gives an empty activity, not an error.
lernstand::Activity School::activity(const std::string& uuid) {
  lernstand::Activity a;
  db_.transaction([&](Connection& c) {
    // Within a record by sequence; the records as the server received them.
    const auto rows = c.query(std::string("SELECT ") + kEventColumns +
                                  " FROM events e JOIN children ch ON ch.id = e.child_id "
                                  "WHERE ch.uuid = ? ORDER BY e.received, e.epoch_id, e.seq",
                              {uuid});
    for (const Row& r : rows) addToActivity(a, static_cast<Kind>(toInt(r[0])), eventOf(r, 0));
  });
  return a;
}

// Reads the events of all children in one query instead of calling activity() for each. Children
// without events stay in the list with an empty activity. The kinds before Task, start and end,
// are left out by the condition on the number.
std::vector<std::pair<ChildInfo, lernstand::Activity>> School::classActivities(
    const std::string& className) {
  std::vector<std::pair<ChildInfo, lernstand::Activity>> out;
  db_.transaction([&](Connection& c) {
    const std::int64_t cls = classId(c, className);
    const auto index = classChildren(c, cls, className, out);
    // As activity() reads them, only the kinds the summaries count.
    const auto rows = c.query(std::string("SELECT e.child_id, ") + kEventColumns +
                                  " FROM events e JOIN children ch ON ch.id = e.child_id "
                                  "WHERE ch.class_id = ? AND ch.deleted = 0 AND e.kind >= ? "
                                  "ORDER BY e.child_id, e.received, e.epoch_id, e.seq",
                              {cls, static_cast<std::int64_t>(Kind::Task)});
    for (const Row& r : rows)
      addToActivity(out[index.at(toInt(r[0]))].second, static_cast<Kind>(toInt(r[1])),
                    eventOf(r, 1));
  });
  return out;
}

// Computes each child's recent results and daily sums in SQL, so that the many trainer tasks need
// not be rebuilt one by one as in classActivities(). The trainer's rows come first, then clock
// times and games are added from their events. An empty fromDay leaves out the daily sums.
std::vector<ChildWindow> School::classWindows(const std::string& className,
                                              const std::string& fromDay) {
  std::vector<ChildWindow> out;
  db_.transaction([&](Connection& c) {
    const std::int64_t cls = classId(c, className);
    std::vector<std::pair<ChildInfo, lernstand::Activity>> others;  // clock times and games
    const auto index = classChildren(c, cls, className, others);
    // out and others have the same order, so one index from classChildren() serves both, and the
    // loop near the end may pair them by position.
    for (auto& [child, unused] : others) out.push_back({child, {}, {}, {}});
    const std::int64_t task = static_cast<std::int64_t>(Kind::Task);
    const std::int64_t recent = lernstand::kRecentTasks;
    // The newest tasks first, as the records were received and numbered.
    const std::string newest = " ORDER BY e.received DESC, e.epoch_id DESC, e.seq DESC LIMIT ?";
    // Each child's topics, one step of the index to the next, with how many of the newest
    // kRecentTasks tasks of each were solved at the first try. A child's newest tasks of any
    // topic are among its topics' newest: PostgreSQL counts them in the same pass, SQLite
    // (without LATERAL, reading a topic's tasks twice) through the index of kinds.
    if (!c.postgres())
      for (const Row& r :
           c.query("SELECT id, (SELECT COUNT(*) FROM (SELECT 1 FROM events e WHERE e.child_id = "
                   "ch.id AND e.kind = ? LIMIT ?) n), (SELECT SUM(first_try) FROM (SELECT "
                   "e.first_try FROM events e WHERE e.child_id = ch.id AND e.kind = ?" +
                       newest + ") n) FROM children ch WHERE class_id = ? AND deleted = 0",
                   {task, recent, task, recent, cls}))
        out[index.at(toInt(r[0]))].newest = {.tasks = static_cast<int>(toInt(r[1])),
                                             .firstTry = static_cast<int>(toInt(r[2]))};
    // Starts with each child's smallest topic and steps to the next greater one until MIN finds
    // none and gives NULL. A child with topics 3 and 8 yields 3, 8 and NULL; the last row ends the
    // recursion and is filtered out by the queries using this.
    const std::string topics =
        "WITH RECURSIVE topics (child_id, topic) AS ("
        "SELECT id, (SELECT MIN(topic) FROM events WHERE child_id = children.id) "
        "FROM children WHERE class_id = ? AND deleted = 0 UNION ALL "
        "SELECT child_id, (SELECT MIN(e.topic) FROM events e WHERE e.child_id = "
        "topics.child_id AND e.topic > topics.topic) FROM topics WHERE topic IS NOT NULL) ";
    // Holds one placeholder, the LIMIT. The SQLite query uses this text twice, so its value list
    // carries the limit twice.
    const std::string ofTopic =
        " FROM (SELECT e.first_try FROM events e WHERE e.child_id = t.child_id AND e.topic = "
        "t.topic" +
        newest + ") n";
    // The values must follow the placeholders in the text. The class is first in both, being part
    // of the topics; PostgreSQL then has two limits for r and one for the LATERAL part. There r
    // numbers a child's tasks across all topics from the newest on, so the filtered sums count
    // only those among the child's latest.
    for (const Row& r : c.query(
             topics +
                 (c.postgres()
                      ? "SELECT child_id, topic, COUNT(*), SUM(first_try), COUNT(*) FILTER "
                        "(WHERE r <= ?), SUM(first_try) FILTER (WHERE r <= ?) FROM (SELECT "
                        "t.child_id, t.topic, n.first_try, row_number() OVER (PARTITION BY "
                        "t.child_id ORDER BY n.received DESC, n.epoch_id DESC, n.seq DESC) r "
                        "FROM (SELECT * FROM topics WHERE topic IS NOT NULL ORDER BY child_id) t "
                        "CROSS JOIN LATERAL (SELECT e.first_try, e.received, "
                        "e.epoch_id, e.seq FROM events e WHERE e.child_id = t.child_id AND "
                        "e.topic = t.topic" +
                            newest +
                            ") n) n GROUP BY child_id, topic "
                            "ORDER BY topic"
                      : "SELECT t.child_id, t.topic, (SELECT COUNT(*)" + ofTopic +
                            "), (SELECT SUM(n.first_try)" + ofTopic +
                            ") FROM topics t WHERE t.topic IS NOT NULL ORDER BY t.topic"),
             c.postgres() ? std::vector<Value>{cls, recent, recent, recent}
                          : std::vector<Value>{cls, recent, recent})) {
      ChildWindow& w = out[index.at(toInt(r[0]))];
      lernstand::SubjectRow row{
          {"trainer", static_cast<int>(toInt(r[1]))},
          {.tasks = static_cast<int>(toInt(r[2])), .firstTry = static_cast<int>(toInt(r[3]))}};
      // The counts are already limited to the newest kRecentTasks of the topic by the query, so
      // they can be passed on as the recent ones; they are not the topic's totals.
      lernstand::markRecent(row, row.counts.tasks, row.counts.firstTry);
      w.rows.push_back(std::move(row));
      // Each topic brings its share of the child's newest tasks, and the shares add up over the
      // rows. On SQLite newest was already filled by the query above, so nothing may be added
      // here.
      if (c.postgres()) {
        w.newest.tasks += static_cast<int>(toInt(r[4]));
        w.newest.firstTry += static_cast<int>(toInt(r[5]));
      }
    }
    // The trainer's tasks per day from fromDay on, child by child through the index of days
    // (on PostgreSQL summed up child by child, in the index's order).
    const std::string perDay =
        "COUNT(*), SUM(e.first_try), SUM(e.wrong), SUM(e.seconds) FROM events e WHERE ";
    // The placeholders stand in a different order in the two texts: the LATERAL part puts the day
    // before the class. Hence the two value lists.
    if (!fromDay.empty())
      for (const Row& r :
           c.query(c.postgres()
                       ? "SELECT ch.id, d.* FROM children ch CROSS JOIN LATERAL (SELECT e.day, " +
                             perDay +
                             "e.child_id = ch.id AND e.day >= ? AND e.topic IS NOT NULL "
                             "GROUP BY e.day) d WHERE ch.class_id = ? AND ch.deleted = 0"
                       : "SELECT e.child_id, e.day, " + perDay +
                             "e.child_id IN (SELECT id FROM children WHERE class_id = ? AND "
                             "deleted = 0) AND e.day >= ? AND e.topic IS NOT NULL "
                             "GROUP BY e.child_id, e.day",
                   c.postgres() ? std::vector<Value>{fromDay, cls}
                                : std::vector<Value>{cls, fromDay})) {
        // The tries are the wrong answers plus one for each task: 10 tasks with 3 wrong answers
        // make 13. Subject number 0 stands for the trainer's topics of that day taken together.
        const int tasks = static_cast<int>(toInt(r[2]));
        out[index.at(toInt(r[0]))].days.push_back({*r[1],
                                                   {"trainer", 0},
                                                   {.tasks = tasks,
                                                    .firstTry = static_cast<int>(toInt(r[3])),
                                                    .tries = static_cast<int>(toInt(r[4])) + tasks,
                                                    .seconds = r[5] ? std::stod(*r[5]) : 0.0}});
      }
    // Clock times and games are few: read whole and summed up as the record's (the kind a
    // constant, as PostgreSQL's index of them is made for).
    for (const Row& e :
         c.query(std::string("SELECT e.child_id, ") + kEventColumns +
                     " FROM children ch JOIN events e ON e.child_id = ch.id WHERE ch.class_id = "
                     "? AND ch.deleted = 0 AND e.kind > " +
                     std::to_string(task) + " ORDER BY e.child_id, e.received, e.epoch_id, e.seq",
                 {cls}))
      addToActivity(others[index.at(toInt(e[0]))].second, static_cast<Kind>(toInt(e[1])),
                    eventOf(e, 1));
    for (std::size_t i = 0; i < out.size(); ++i) {
      const lernstand::Activity& a = others[i].second;
      // Children with neither clock times nor games are done already; their rows came from the
      // trainer queries.
      if (a.settings.empty() && a.games.empty()) continue;
      for (auto& row : lernstand::subjectRows(a)) out[i].rows.push_back(std::move(row));
      if (fromDay.empty()) continue;
      // The events were read without a limit on the day, so the days before fromDay are dropped
      // here. The comparison is one of texts.
      for (auto& day : lernstand::perSubjectAndDay(a))
        if (day.day >= fromDay) out[i].days.push_back(std::move(day));
    }
    // Needed because the daily query promises no order and the days of clock times and games were
    // appended behind the trainer's.
    for (ChildWindow& w : out) lernstand::sortByDay(w.days);
  });
  return out;
}

// A short text that changes when the class's data does, so a caller can compare two of them
// instead of reading the events. It joins living children, stored events, device links and the
// last push: "24.1310.30.1700000000". A class with no children, or an unknown name, gives "0..0."
// and no error. Plans and groups do not affect it.
std::string School::classMark(const std::string& className) {
  std::string mark;
  db_.transaction([&](Connection& c) {
    const auto e = c.query(
        "SELECT COUNT(*), SUM(ch.stored) FROM children ch JOIN classes cl ON cl.id = ch.class_id "
        "WHERE cl.name = ? AND ch.deleted = 0",
        {className});
    const auto d = c.query(
        "SELECT COUNT(*), MAX(d.seen) FROM devices d JOIN links l ON l.device_id = d.id "
        "JOIN children ch ON ch.id = l.child_id JOIN classes cl ON cl.id = ch.class_id "
        "WHERE cl.name = ?",
        {className});
    mark = e[0][0].value_or("") + "." + e[0][1].value_or("") + "." + d[0][0].value_or("") + "." +
           d[0][1].value_or("");
  });
  return mark;
}

std::vector<WrongTask> School::classWrongTasks(const std::string& className) {
  std::map<std::tuple<int, std::string, std::string>, std::pair<int, std::string>> wrong;
  db_.transaction([&](Connection& c) {
    // Child by child, each from its own part of the index of wrong tasks.
    for (const Row& child : c.query("SELECT id FROM children WHERE class_id = ? AND deleted = 0",
                                    {classId(c, className)}))
      for (const Row& r :
           c.query("SELECT topic, question, expected, COUNT(*), MAX(at) FROM events "
                   "WHERE child_id = ? AND first_try = 0 GROUP BY topic, question, expected",
                   {toInt(child[0])})) {
        // Adds up the same mistake over the children: two by one child and three by another become
        // 5. The key is topic, question and expected answer, and as the map is sorted by it, so is
        // the result.
        auto& w = wrong[{static_cast<int>(toInt(r[0])), r[1].value_or(""), r[2].value_or("")}];
        w.first += static_cast<int>(toInt(r[3]));
        // Keeps the latest moment over all children; each row carries only one child's latest. The
        // moments are compared after localMoment().
        w.second = std::max(w.second, localMoment(r[4].value_or("")));
      }
  });
  std::vector<WrongTask> out;
  for (auto& [key, w] : wrong)
    out.push_back({std::get<0>(key), std::get<1>(key), std::get<2>(key), w.first, w.second});
  return out;
}

// Sorted by the child's uuid. A device shared by two children of the class is listed under both,
// and a child with no linked device has no entry, so look it up with find() or count().
std::map<std::string, std::vector<DeviceInfo>> School::classDevices(const std::string& className) {
  std::map<std::string, std::vector<DeviceInfo>> out;
  db_.transaction([&](Connection& c) {
    for (const Row& r : c.query("SELECT ch.uuid, d.id, d.clock_offset, d.seen FROM links l "
                                "JOIN children ch ON ch.id = l.child_id "
                                "JOIN devices d ON d.id = l.device_id "
                                "WHERE ch.class_id = ? AND ch.deleted = 0 ORDER BY d.id",
                                {classId(c, className)})) {
      DeviceInfo d{toInt(r[1])};
      // join() creates a device without these values; push() sets them. Until then they are left
      // unset, which is not the same as an offset of 0.
      if (r[2]) d.clockOffset = toInt(r[2]);
      if (r[3]) d.seen = toInt(r[3]);
      out[*r[0]].push_back(std::move(d));
    }
  });
  return out;
}

// The child's events one by one with their epoch, number and time of receipt, ordered by epoch and
// number and not by receipt as in activity(). The three columns placed first are why eventOf()
// starts at 3.
std::vector<StoredEvent> School::events(const std::string& uuid) {
  std::vector<StoredEvent> out;
  db_.transaction([&](Connection& c) {
    const auto rows = c.query(
        std::string("SELECT ep.epoch, e.seq, e.received, ") + kEventColumns +
            " FROM events e JOIN epochs ep ON ep.id = e.epoch_id "
            "JOIN children ch ON ch.id = e.child_id WHERE ch.uuid = ? ORDER BY ep.id, e.seq",
        {uuid});
    for (const Row& r : rows) out.push_back({*r[0], toInt(r[1]), toInt(r[2]), eventOf(r, 3)});
  });
  return out;
}

std::vector<DeviceInfo> School::devices() {
  std::vector<DeviceInfo> out;
  db_.transaction([&](Connection& c) {
    for (const Row& r : c.query("SELECT id, clock_offset, seen FROM devices ORDER BY id")) {
      DeviceInfo d{toInt(r[0])};
      if (r[1]) d.clockOffset = toInt(r[1]);
      if (r[2]) d.seen = toInt(r[2]);
      for (const Row& l :
           c.query("SELECT ch.uuid, ch.name, cl.name, ch.deleted FROM links l "
                   "JOIN children ch ON ch.id = l.child_id JOIN classes cl ON cl.id = ch.class_id "
                   "WHERE l.device_id = ? ORDER BY ch.id",
                   {d.id})) {
        // A removed child's uuid is still listed, since its link remains, but it adds no name
        // because removal blanks it.
        d.children.push_back(*l[0]);
        if (!toInt(l[3])) d.names.push_back(*l[1] + " (" + *l[2] + ")");
      }
      out.push_back(std::move(d));
    }
  });
  return out;
}

// Clears all children's data in one transaction and returns how many living children there were.
// Classes, groups, teachers, devices and links stay, as do plans for a class or a group.
int School::purge() {
  int gone = 0;
  db_.transaction([&](Connection& c) {
    // Counted before the UPDATE, after which no living child is left to count.
    gone =
        static_cast<int>(toInt(c.query("SELECT COUNT(*) FROM children WHERE deleted = 0")[0][0]));
    // The rows become tombstones as in removeChild(), all with the same new version, so each
    // device gets its children under "deletions" at its next pull.
    c.query("UPDATE children SET deleted = 1, name = '', version = ? WHERE deleted = 0",
            {bumpVersion(c)});
    c.query("DELETE FROM events");
    c.query("UPDATE codes SET revoked = 1");
    c.query("DELETE FROM group_members");
    c.query("DELETE FROM plans WHERE child_id IS NOT NULL");
    c.query("DELETE FROM join_tries");
  });
  return gone;
}

}  // namespace kz
