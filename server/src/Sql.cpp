#include "server/Sql.h"

#include <sqlite3.h>

#include "server/Log.h"

namespace server {

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), statement_(other.statement_), failed_(other.failed_),
      constraint_(other.constraint_) {
    other.statement_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(statement_);
        db_ = other.db_;
        statement_ = other.statement_;
        failed_ = other.failed_;
        constraint_ = other.constraint_;
        other.statement_ = nullptr;
    }
    return *this;
}

Statement::~Statement() {
    sqlite3_finalize(statement_);
}

void Statement::fail(int code) {
    failed_ = true;
    constraint_ = (code & 0xff) == SQLITE_CONSTRAINT;
    if (!constraint_) {
        log("sql: %s (%s)", sqlite3_errstr(code), statement_ ? sqlite3_sql(statement_) : "");
    }
}

Statement& Statement::bind(int index, long long value) {
    if (statement_) {
        int rc = sqlite3_bind_int64(statement_, index, value);
        if (rc != SQLITE_OK) {
            fail(rc);
        }
    }
    return *this;
}

Statement& Statement::bind(int index, double value) {
    if (statement_) {
        int rc = sqlite3_bind_double(statement_, index, value);
        if (rc != SQLITE_OK) {
            fail(rc);
        }
    }
    return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
    if (statement_) {
        // A null pointer would bind NULL; an empty text stays an empty text.
        const char* data = value.data() ? value.data() : "";
        int rc = sqlite3_bind_text(statement_, index, data, static_cast<int>(value.size()),
                                   SQLITE_TRANSIENT);
        if (rc != SQLITE_OK) {
            fail(rc);
        }
    }
    return *this;
}

bool Statement::next() {
    if (!statement_ || failed_) {
        failed_ = true;
        return false;
    }
    int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc != SQLITE_DONE) {
        fail(rc);
    }
    return false;
}

bool Statement::run() {
    if (!statement_ || failed_) {
        failed_ = true;
        return false;
    }
    int rc = sqlite3_step(statement_);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) {
        return true;
    }
    fail(rc);
    return false;
}

long long Statement::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

double Statement::real(int column) const {
    return sqlite3_column_double(statement_, column);
}

std::string Statement::text(int column) const {
    const unsigned char* t = sqlite3_column_text(statement_, column);
    int size = sqlite3_column_bytes(statement_, column);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(size))
             : std::string();
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

Database::~Database() {
    sqlite3_close_v2(db_);
}

bool Database::open(const std::string& path, std::string& error) {
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return false;
    }
    sqlite3_extended_result_codes(db, 1);
    db_ = db;
    return true;
}

bool Database::exec(const char* sql) {
    char* message = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        log("sql: %s (%s)", message ? message : sqlite3_errstr(rc), sql);
        sqlite3_free(message);
        return false;
    }
    return true;
}

Statement Database::prepareText(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
    if (rc != SQLITE_OK) {
        log("sql: cannot prepare: %s (%s)", sqlite3_errmsg(db_), sql);
        return Statement();
    }
    return Statement(db_, statement);
}

long long Database::lastInsertId() const {
    return sqlite3_last_insert_rowid(db_);
}

int Database::changes() const {
    return sqlite3_changes(db_);
}

} // namespace server
