/*
 * Wraps SQLite so that callers work with exceptions and bound statements instead of result codes.
 * Database opens the file, sets the connection up and brings the schema up to date before its
 * constructor returns; later work goes through read() and write(), which hand a Connection to the
 * caller's body under the lock. Failures become DatabaseError, or DatabaseBusy for a lock
 * conflict. write() answers DatabaseBusy by running the body again, so a body must be able to run
 * more than once. Statements must be gone before the Database closes.
 */
#include "storage/database.hpp"

#include <string>

namespace zelk::localcloud {

namespace {

// Must directly follow the failed call, as SQLite's code and message describe the connection's
// latest one. Masking with 0xff turns an extended code into its primary one: SQLITE_BUSY_SNAPSHOT
// is 517, and 517 & 0xff is 5, SQLITE_BUSY.
[[noreturn]] void fail(sqlite3* db, std::string_view what) {
  const int code = sqlite3_extended_errcode(db) & 0xff;
  if (code == SQLITE_BUSY || code == SQLITE_LOCKED) throw DatabaseBusy(std::string(what) + ": " + sqlite3_errmsg(db));
  throw DatabaseError(std::string(what) + ": " + sqlite3_errmsg(db));
}

// Schema versions, applied in order; a version is never edited once released, only appended.
constexpr const char* kMigrations[] = {
    R"sql(
    CREATE TABLE users (
      id TEXT PRIMARY KEY,
      account TEXT NOT NULL,
      account_key TEXT NOT NULL UNIQUE,
      is_phone INTEGER NOT NULL,
      password_hash TEXT NOT NULL,
      disabled INTEGER NOT NULL DEFAULT 0,
      star_balance INTEGER NOT NULL,
      created_at INTEGER NOT NULL
    );
    CREATE TABLE sessions (
      token_hash TEXT PRIMARY KEY,
      user_id TEXT NOT NULL REFERENCES users(id),
      created_at INTEGER NOT NULL,
      expires_at INTEGER NOT NULL
    );
    CREATE INDEX sessions_by_user ON sessions(user_id);
    CREATE TABLE star_transactions (
      seq INTEGER PRIMARY KEY AUTOINCREMENT,
      id TEXT NOT NULL UNIQUE,
      user_id TEXT NOT NULL REFERENCES users(id),
      type TEXT NOT NULL,
      stars INTEGER NOT NULL,
      balance_after INTEGER NOT NULL,
      request_id TEXT,
      created_at INTEGER NOT NULL
    );
    CREATE INDEX star_transactions_by_user ON star_transactions(user_id, seq);
    CREATE TABLE reset_requests (
      seq INTEGER PRIMARY KEY AUTOINCREMENT,
      account_key TEXT NOT NULL,
      user_id TEXT,
      created_at INTEGER NOT NULL
    );
    CREATE TABLE reset_codes (
      user_id TEXT PRIMARY KEY REFERENCES users(id),
      code_hash TEXT NOT NULL,
      expires_at INTEGER NOT NULL,
      failed_attempts INTEGER NOT NULL DEFAULT 0
    );
    CREATE TABLE media (
      id TEXT PRIMARY KEY,
      user_id TEXT NOT NULL REFERENCES users(id),
      project_id TEXT NOT NULL,
      file_name TEXT NOT NULL,
      content_type TEXT NOT NULL,
      size INTEGER NOT NULL,
      created_at INTEGER NOT NULL
    );
    )sql",
    // Generation jobs and their charges; media may belong to no user (relay results).
    R"sql(
    CREATE TABLE media_v2 (
      id TEXT PRIMARY KEY,
      user_id TEXT REFERENCES users(id),
      project_id TEXT NOT NULL,
      file_name TEXT NOT NULL,
      content_type TEXT NOT NULL,
      size INTEGER NOT NULL,
      created_at INTEGER NOT NULL
    );
    INSERT INTO media_v2 SELECT id, user_id, project_id, file_name, content_type, size, created_at FROM media;
    DROP TABLE media;
    ALTER TABLE media_v2 RENAME TO media;
    CREATE TABLE jobs (
      seq INTEGER PRIMARY KEY AUTOINCREMENT,
      owner TEXT NOT NULL,
      id_key TEXT NOT NULL,
      user_id TEXT REFERENCES users(id),
      kind TEXT NOT NULL,
      protocol TEXT NOT NULL,
      model TEXT NOT NULL,
      body_hash TEXT NOT NULL,
      request TEXT NOT NULL,
      task_id TEXT NOT NULL UNIQUE,
      mode TEXT NOT NULL,
      state TEXT NOT NULL,
      outcome TEXT NOT NULL,
      error_code TEXT,
      fail_reason TEXT,
      created_at INTEGER NOT NULL,
      duration_ms INTEGER NOT NULL,
      result TEXT,
      render_error TEXT,
      price INTEGER NOT NULL,
      route_id TEXT,
      refund INTEGER NOT NULL DEFAULT 0,
      refund_reported INTEGER NOT NULL DEFAULT 0,
      submissions INTEGER NOT NULL DEFAULT 1,
      UNIQUE(owner, id_key)
    );
    CREATE UNIQUE INDEX star_transactions_once ON star_transactions(user_id, request_id, type)
      WHERE type IN ('consume', 'refund');
    CREATE TABLE route_preferences (
      user_id TEXT NOT NULL REFERENCES users(id),
      product TEXT NOT NULL,
      endpoint_kind TEXT NOT NULL,
      route_id TEXT NOT NULL,
      PRIMARY KEY (user_id, product, endpoint_kind)
    );
    CREATE TABLE voice_samples (
      file_id TEXT PRIMARY KEY,
      owner TEXT NOT NULL,
      route_id TEXT NOT NULL,
      media_id TEXT NOT NULL
    );
    CREATE TABLE trusted_assets (
      asset_id TEXT PRIMARY KEY,
      user_id TEXT NOT NULL REFERENCES users(id),
      model TEXT NOT NULL,
      route_id TEXT NOT NULL,
      media_id TEXT NOT NULL,
      status TEXT NOT NULL,
      message TEXT NOT NULL,
      ready_at INTEGER NOT NULL
    );
    )sql",
    // Trusted assets remember how their review ends and the strategy they were sent with.
    R"sql(
    ALTER TABLE trusted_assets ADD COLUMN outcome TEXT NOT NULL DEFAULT 'ready';
    ALTER TABLE trusted_assets ADD COLUMN final_message TEXT NOT NULL DEFAULT '';
    ALTER TABLE trusted_assets ADD COLUMN moderation TEXT NOT NULL DEFAULT 'default';
    ALTER TABLE trusted_assets ADD COLUMN created_at INTEGER NOT NULL DEFAULT 0;
    )sql",
};

}  // namespace

// Compiles the first statement in `sql`; scripts of several go through Connection::exec. When this
// throws, the destructor doesn't run, but SQLite leaves `stmt_` null after a failed prepare, so
// nothing leaks.
Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
    fail(db_, "prepare");
  }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

// Indexes start at 1, matching ?1 in the SQL. SQLITE_TRANSIENT makes SQLite copy the text at once,
// so a temporary such as `"txn_" + random_hex(12)` may die before the statement runs. Bind before
// the first step(): SQLite refuses it on a statement under way.
Statement& Statement::bind(int index, std::string_view text) {
  if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
    fail(db_, "bind");
  }
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail(db_, "bind");
  return *this;
}

Statement& Statement::bind_null(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail(db_, "bind");
  return *this;
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(db_, "step");
}

// Also finishes a statement whose row has been read, as StarLedger::apply does. Don't use it once
// step() has returned false: SQLite would start the statement again from the beginning.
void Statement::run() {
  while (step()) {
  }
}

// NULL comes back as an empty string; is_null() tells the two apart. The bytes are counted after
// sqlite3_column_text, whose conversion can change the length, and the count lets embedded NULs
// survive.
std::string Statement::text(int column) const {
  const auto* data = sqlite3_column_text(stmt_, column);
  if (data == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(data),
                     static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

bool Statement::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

// Runs a script of several statements, such as a migration. Those before a failing one keep their
// effect unless the caller's transaction is rolled back. The copy into a std::string supplies the
// closing NUL that sqlite3_exec needs.
void Connection::exec(std::string_view sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string text = message != nullptr ? message : "unknown error";
    sqlite3_free(message);
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) throw DatabaseBusy("exec: " + text);
    throw DatabaseError("exec: " + text);
  }
}

Database::Database(const std::filesystem::path& file) {
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, and the destructor doesn't run
    // once the constructor throws, so the reason is read and the handle closed here. Closing a
    // null handle does nothing.
    std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw DatabaseError("cannot open " + file.string() + ": " + reason);
  }
  // The reset-code command opens the same file while the server runs.
  sqlite3_busy_timeout(db_, 5000);
  // These settings come before migrate() because SQLite can't switch WAL or foreign keys inside a
  // transaction. foreign_keys holds for this connection alone and must be set at each open for the
  // REFERENCES clauses to be enforced. FULL with WAL syncs the log at each commit.
  Connection connection(db_);
  connection.exec("PRAGMA journal_mode=WAL");
  connection.exec("PRAGMA synchronous=FULL");
  connection.exec("PRAGMA foreign_keys=ON");
  migrate();
}

Database::~Database() { sqlite3_close(db_); }

// user_version counts the migrations applied, so it is also the index of the next one: a new file
// at 0 runs the whole list, a file at 1 starts with kMigrations[1]. Reading it, changing the
// tables and storing the new number share one write transaction, so a failure leaves the old
// schema and number, and a second process waiting for the lock finds the work done.
void Database::migrate() {
  write([](Connection& connection) {
    std::int64_t current = 0;
    {
      // Has its own block so that it is finalized before the migrations run: SQLite refuses DROP
      // TABLE while a query on the same connection is still open.
      auto version_query = connection.prepare("PRAGMA user_version");
      if (version_query.step()) current = version_query.integer(0);
    }
    const auto target = static_cast<std::int64_t>(std::size(kMigrations));
    for (auto version = current; version < target; ++version) {
      connection.exec(kMigrations[version]);
    }
    if (current < target) connection.exec("PRAGMA user_version=" + std::to_string(target));
  });
}

}  // namespace zelk::localcloud
