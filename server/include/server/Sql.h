#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace server {

// One prepared SQLite statement. Every value reaches it as a bound parameter, never as
// statement text. Failures are logged and leave the statement reporting failed().
class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    explicit operator bool() const { return statement_ != nullptr; }

    // Parameters count from 1.
    Statement& bind(int index, long long value);
    Statement& bind(int index, int value) { return bind(index, static_cast<long long>(value)); }
    Statement& bind(int index, double value);
    Statement& bind(int index, std::string_view value);
    Statement& bind(int index, const std::string& value) {
        return bind(index, std::string_view(value));
    }
    Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }

    // Steps to the next row: true while there is one; false at the end or on failure.
    bool next();
    // Steps a statement that returns no rows: true when it completed.
    bool run();
    bool failed() const { return failed_; }
    // Whether the last step failed on a constraint (a unique key already taken).
    bool constraintFailed() const { return constraint_; }

    long long integer(int column) const;
    double real(int column) const;
    std::string text(int column) const;
    bool isNull(int column) const;

private:
    void fail(int code);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
    bool failed_ = false;
    bool constraint_ = false;
};

// One SQLite connection. Not shared between threads at the same time: the store lends it
// out under its lock.
class Database {
public:
    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    bool open(const std::string& path, std::string& error);
    bool isOpen() const { return db_ != nullptr; }
    // Runs statements without parameters (schema, transactions).
    bool exec(const char* sql);
    // Prepares and binds the arguments to parameters 1, 2, ...
    template <class... Args> Statement prepare(const char* sql, const Args&... args) {
        Statement s = prepareText(sql);
        int index = 0;
        (s.bind(++index, args), ...);
        return s;
    }
    long long lastInsertId() const;
    int changes() const;

private:
    Statement prepareText(const char* sql);

    sqlite3* db_ = nullptr;
};

} // namespace server
