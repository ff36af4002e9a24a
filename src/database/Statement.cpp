/*
 * Wraps SQLite's prepare, bind, step and column calls in an object that owns one prepared
 * statement. The free functions at the end each build such an object locally, bind their texts,
 * step it and read column 0 or just the step's result, so the statement is finalized on return. A
 * null stmt_ is the single sign of an unusable statement: the members that call SQLite test it
 * first, so a failed construction needs no separate handling. Columns may be read only after a
 * step that answered SQLITE_ROW.
 */
#include "database/Statement.h"

#include <cstdarg>
#include <cstdio>

#include <sqlite3.h>

#include "database/Database.h"
#include "engine/Log.h"

namespace database {

std::string formatSql(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // vsnprintf uses up the list it is given, so the measuring pass runs on a copy and args stays
    // fresh for the writing pass.
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    // A negative length is a formatting error and 0 an empty result; both return empty text. For
    // "pack_id=%d" with 12 the length is 10, and the second pass gets room for 11 because
    // vsnprintf also writes a terminator, which lands on the string's own.
    if (length > 0) {
        text.resize(static_cast<size_t>(length));
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    }
    va_end(args);
    return text;
}

Statement::Statement(std::string sql) : sql_(std::move(sql)) {
    sqlite3* db = Database::sharedDatabase();
    if (db == nullptr) {
        return;
    }
    // With no tail pointer requested, only the first statement in the text is compiled; anything
    // after its semicolon is ignored.
    if (sqlite3_prepare_v2(db, sql_.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) {
        // A failed prepare may still leave a statement; finalize(nullptr) is harmless.
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

Statement::~Statement() {
    if (stmt_ != nullptr) {
        sqlite3_reset(stmt_);
        sqlite3_finalize(stmt_);
    }
}

// The explicit byte count keeps embedded NULs, and an empty string is bound as empty text, not as
// NULL.
bool Statement::bindText(int index, const std::string& text) {
    return stmt_ != nullptr &&
           sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                             SQLITE_TRANSIENT) == SQLITE_OK;
}

bool Statement::bindInt(int index, int64_t value) {
    return stmt_ != nullptr && sqlite3_bind_int64(stmt_, index, value) == SQLITE_OK;
}

bool Statement::bindDouble(int index, double value) {
    return stmt_ != nullptr && sqlite3_bind_double(stmt_, index, value) == SQLITE_OK;
}

bool Statement::bindNull(int index) {
    return stmt_ != nullptr && sqlite3_bind_null(stmt_, index) == SQLITE_OK;
}

int Statement::step() {
    return stmt_ != nullptr ? sqlite3_step(stmt_) : SQLITE_ERROR;
}

bool Statement::reset() {
    if (stmt_ == nullptr) {
        return false;
    }
    // The code sqlite3_reset answers repeats the last step's failure, which that step
    // already reported; the statement is ready again either way.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    return true;
}

int Statement::columnInt(int column) const {
    return stmt_ != nullptr ? sqlite3_column_int(stmt_, column) : 0;
}

int64_t Statement::columnInt64(int column) const {
    return stmt_ != nullptr ? sqlite3_column_int64(stmt_, column) : 0;
}

double Statement::columnDouble(int column) const {
    return stmt_ != nullptr ? sqlite3_column_double(stmt_, column) : 0;
}

std::optional<std::string> Statement::columnText(int column) const {
    if (stmt_ == nullptr) {
        return std::nullopt;
    }
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    if (text == nullptr) {
        return std::nullopt;
    }
    // The length is taken after the text conversion, as SQLite asks; texts may hold NULs.
    int length = sqlite3_column_bytes(stmt_, column);
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
}

// An invalid statement counts as NULL here. Ask this before reading the column as another type,
// since SQLite leaves the type undefined after a conversion.
bool Statement::columnIsNull(int column) const {
    return stmt_ == nullptr || sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

namespace {
// Binds texts to parameters 1, 2, ...; false when any bind fails.
bool bindAll(Statement& statement, const std::vector<std::string>& texts) {
    for (size_t i = 0; i < texts.size(); ++i) {
        if (!statement.bindText(static_cast<int>(i + 1), texts[i])) {
            return false;
        }
    }
    return true;
}
} // namespace

bool execute(const std::string& sql, const std::vector<std::string>& texts) {
    Statement statement(sql);
    // The order matters: nothing is stepped with a parameter that failed to bind. A write that
    // matches no rows still ends in SQLITE_DONE and counts as success, while a SELECT that yields
    // a row does not.
    bool ok = statement.isValid() && bindAll(statement, texts) && statement.step() == SQLITE_DONE;
    engine::log("sql:%s (result:%d)", sql.c_str(), ok ? 1 : 0);
    return ok;
}

int queryInt(const std::string& sql, const std::vector<std::string>& texts) {
    Statement statement(sql);
    // With no texts bindAll succeeds even on an invalid statement; step() then answers
    // SQLITE_ERROR, which leads to the default. A returned 0 can therefore mean a stored 0, a
    // NULL, no row or a failure.
    if (bindAll(statement, texts) && statement.step() == SQLITE_ROW) {
        return statement.columnInt(0);
    }
    return 0;
}

std::optional<std::string> queryText(const std::string& sql,
                                     const std::vector<std::string>& texts) {
    Statement statement(sql);
    if (bindAll(statement, texts) && statement.step() == SQLITE_ROW) {
        return statement.columnText(0);
    }
    return std::nullopt;
}

std::vector<int> queryIntList(const std::string& sql, const std::vector<std::string>& texts) {
    std::vector<int> list;
    Statement statement(sql);
    if (!bindAll(statement, texts)) {
        return list;
    }
    // An error ends the loop just as the last row does, so the ids read up to then are still
    // returned.
    while (statement.step() == SQLITE_ROW) {
        list.push_back(statement.columnInt(0));
    }
    return list;
}

bool exists(const std::string& sql, const std::vector<std::string>& texts) {
    Statement statement(sql);
    return bindAll(statement, texts) && statement.step() == SQLITE_ROW;
}

} // namespace database
