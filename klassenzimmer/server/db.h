#pragma once
// The server's database: SQLite in a file for a school, PostgreSQL through libpq when several
// servers share one. Both take the same SQL with ? placeholders and only parameters; values
// come back as text.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kz {

using Value = std::variant<std::nullptr_t, std::int64_t, std::string>;
using Field = std::optional<std::string>;
using Row = std::vector<Field>;

struct DbError : std::runtime_error {
  // A clash between transactions that the same work may resolve when tried again.
  bool retry = false;
  DbError(const std::string& what, bool again = false) : std::runtime_error(what), retry(again) {}
};

// One connection.
class Connection {
 public:
  virtual ~Connection() = default;
  virtual std::vector<Row> query(std::string_view sql, const std::vector<Value>& params = {}) = 0;
  virtual bool postgres() const = 0;
};

std::int64_t toInt(const Field& f);

// The connections of one database, handed out one transaction at a time.
class Database {
 public:
  // "postgresql://..." (or "postgres://...") for PostgreSQL, else the path of an SQLite file.
  // Makes the tables when they are not there. Throws DbError.
  explicit Database(const std::string& where);
  ~Database();
  // Runs work in a transaction on a connection of its own, committing when it returns and
  // rolling back when it throws; a clash between transactions is tried again.
  void transaction(const std::function<void(Connection&)>& work);
  bool postgres() const { return postgres_; }

 private:
  struct Pool;
  std::unique_ptr<Pool> pool_;
  bool postgres_ = false;
};

// Whether the text names a PostgreSQL database.
bool isPostgresUrl(std::string_view where);

}  // namespace kz
