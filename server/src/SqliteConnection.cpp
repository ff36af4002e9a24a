#include "server/SqliteConnection.h"

#include <mutex>

#include <sqlite3.h>

#include "server/Log.h"

namespace server {

namespace {

class SqliteStatement : public PreparedStatement {
public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
    ~SqliteStatement() override { sqlite3_finalize(statement_); }

    bool bindInteger(int index, long long value) override {
        return check(sqlite3_bind_int64(statement_, index, value));
    }
    bool bindReal(int index, double value) override {
        return check(sqlite3_bind_double(statement_, index, value));
    }
    bool bindText(int index, std::string_view value) override {
        return check(sqlite3_bind_text(statement_, index, value.data(),
                                       static_cast<int>(value.size()), SQLITE_TRANSIENT));
    }
    Step step() override {
        const int rc = sqlite3_step(statement_);
        if (rc == SQLITE_ROW) {
            return Step::Row;
        }
        if (rc == SQLITE_DONE) {
            return Step::Done;
        }
        code_ = rc;
        return Step::Failed;
    }
    long long integer(int column) const override {
        return sqlite3_column_int64(statement_, column);
    }
    double real(int column) const override { return sqlite3_column_double(statement_, column); }
    std::string text(int column) const override {
        const unsigned char* t = sqlite3_column_text(statement_, column);
        const int size = sqlite3_column_bytes(statement_, column);
        return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(size))
                 : std::string();
    }
    bool isNull(int column) const override {
        return sqlite3_column_type(statement_, column) == SQLITE_NULL;
    }
    SqlFailure failure() const override {
        switch (code_ & 0xff) {
        case SQLITE_OK:
            return SqlFailure::None;
        case SQLITE_CONSTRAINT:
            return SqlFailure::Constraint;
        default:
            return SqlFailure::Other;
        }
    }
    std::string message() const override {
        return std::string(sqlite3_errstr(code_)) + ": " + sqlite3_errmsg(db_);
    }
    void reset() override {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
        code_ = SQLITE_OK;
    }

private:
    bool check(int rc) {
        if (rc != SQLITE_OK) {
            code_ = rc;
            return false;
        }
        return true;
    }

    sqlite3* db_;
    sqlite3_stmt* statement_;
    int code_ = SQLITE_OK;
};

} // namespace

std::unique_ptr<Connection> SqliteConnection::open(const std::string& path, std::string& error) {
    // SQLite counts the memory it holds under one process-wide lock taken by every
    // allocation: with readers on many threads that lock, not the reading, bounds the rate.
    // Nothing here asks for the count. (Only possible before the library is initialised; a
    // later call changes nothing and is harmless.)
    static std::once_flag noMemoryStatistics;
    std::call_once(noMemoryStatistics, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    return std::unique_ptr<Connection>(new SqliteConnection(db));
}

SqliteConnection::~SqliteConnection() {
    sqlite3_close_v2(db_);
}

bool SqliteConnection::exec(const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        log("sql: %s (%s)", message ? message : sqlite3_errstr(rc), sql);
        sqlite3_free(message);
        return false;
    }
    return true;
}

std::unique_ptr<PreparedStatement> SqliteConnection::prepare(const std::string& sql,
                                                             std::string& error) {
    std::string text = sql;
    const std::string forUpdate = " FOR UPDATE";
    if (text.size() > forUpdate.size() &&
        text.compare(text.size() - forUpdate.size(), forUpdate.size(), forUpdate) == 0) {
        text.resize(text.size() - forUpdate.size());
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, text.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db_);
        return nullptr;
    }
    return std::make_unique<SqliteStatement>(db_, statement);
}

int SqliteConnection::changes() const {
    return sqlite3_changes(db_);
}

long long SqliteConnection::lastInsertId() {
    return sqlite3_last_insert_rowid(db_);
}

} // namespace server
