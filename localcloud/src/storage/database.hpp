#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace zelk::localcloud {

class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Another process held the write lock for longer than the busy timeout; the request may be retried.
class DatabaseBusy : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

// One prepared statement; parameters are always bound, never spliced into the SQL text.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, std::int64_t value);
  Statement& bind_null(int index);

  // True while a row is available.
  bool step();
  // Runs a statement that returns no rows.
  void run();

  std::string text(int column) const;
  std::int64_t integer(int column) const;
  bool is_null(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class Connection {
 public:
  explicit Connection(sqlite3* db) : db_(db) {}
  Statement prepare(std::string_view sql) { return Statement(db_, sql); }
  void exec(std::string_view sql);
  // Rows changed by the last statement.
  int changes() const { return sqlite3_changes(db_); }

 private:
  sqlite3* db_;
};

// One connection shared by the server's threads: every use holds the lock, and writes run inside
// one immediate transaction that is rolled back when the body throws.
class Database {
 public:
  explicit Database(const std::filesystem::path& file);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  template <typename Body>
  auto read(Body&& body) {
    std::lock_guard lock(mutex_);
    Connection connection(db_);
    return body(connection);
  }

  // A write that meets another process's lock past the busy timeout is tried again from the start.
  template <typename Body>
  auto write(Body&& body) {
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
      try {
        return write_once(body);
      } catch (const DatabaseBusy&) {
        if (attempt == kAttempts) throw;
      }
    }
  }

 private:
  template <typename Body>
  auto write_once(Body& body) {
    std::lock_guard lock(mutex_);
    Connection connection(db_);
    connection.exec("BEGIN IMMEDIATE");
    try {
      if constexpr (std::is_void_v<decltype(body(connection))>) {
        body(connection);
        connection.exec("COMMIT");
      } else {
        auto result = body(connection);
        connection.exec("COMMIT");
        return result;
      }
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  void migrate();

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

}  // namespace zelk::localcloud
