#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// The two stores the server can keep: an embedded SQLite file, or a PostgreSQL database
// that several servers share. Statements are written once, in the SQL both accept, with
// "?" for each parameter; a connection translates what its engine spells differently.
enum class Dialect { Sqlite, Postgres };

// How a statement failed, so that the caller can tell a taken key from a lost connection.
enum class SqlFailure {
    None,
    Constraint, // a unique key already taken, a reference to nothing
    Retry,      // a serialization failure or a deadlock: the transaction may be run again
    Lost,       // the connection to the store is gone
    Other,
};

// One prepared statement of one engine (SqliteConnection, PostgresConnection).
class PreparedStatement {
public:
    virtual ~PreparedStatement() = default;
    // Parameters count from 1. False when the value could not be bound.
    virtual bool bindInteger(int index, long long value) = 0;
    virtual bool bindReal(int index, double value) = 0;
    virtual bool bindText(int index, std::string_view value) = 0;
    enum class Step { Row, Done, Failed };
    virtual Step step() = 0;
    virtual long long integer(int column) const = 0;
    virtual double real(int column) const = 0;
    virtual std::string text(int column) const = 0;
    virtual bool isNull(int column) const = 0;
    // After a failed step or bind: why, and a line for the log.
    virtual SqlFailure failure() const = 0;
    virtual std::string message() const = 0;
    // Ready to be bound and stepped again.
    virtual void reset() = 0;
};

// One connection of one engine. Used by one thread at a time.
class Connection {
public:
    virtual ~Connection() = default;
    virtual Dialect dialect() const = 0;
    // Statements without parameters (schema, transactions); false on failure (logged).
    virtual bool exec(const char* sql) = 0;
    virtual std::unique_ptr<PreparedStatement> prepare(const std::string& sql,
                                                       std::string& error) = 0;
    // Rows changed by the last statement.
    virtual int changes() const = 0;
    virtual long long lastInsertId() = 0;
    // Whether the connection is gone (the store restarted or went away); reconnect()
    // tries once to make a new one.
    virtual bool lost() const = 0;
    virtual bool reconnect() = 0;
};

class Database;

// One statement with its parameters bound. Every value reaches it as a bound parameter,
// never as statement text. Failures are logged and leave the statement reporting failed().
class Statement {
public:
    Statement() = default;
    Statement(Database* db, std::string sql, std::unique_ptr<PreparedStatement> prepared);
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    // Hands the prepared statement back to its connection for the next use of the text.
    ~Statement();

    explicit operator bool() const { return prepared_ != nullptr; }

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
    bool constraintFailed() const { return failure_ == SqlFailure::Constraint; }

    long long integer(int column) const;
    double real(int column) const;
    std::string text(int column) const;
    bool isNull(int column) const;

private:
    void fail();
    void release();

    Database* db_ = nullptr;
    std::string sql_;
    std::unique_ptr<PreparedStatement> prepared_;
    bool failed_ = false;
    SqlFailure failure_ = SqlFailure::None;
};

// A connection to the store, of either engine, with its prepared statements kept for
// reuse (a statement text is prepared once per connection). Not shared between threads at
// the same time: the store lends it out.
class Database {
public:
    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    // A store given as "postgresql://...", "postgres://..." or a libpq keyword string
    // ("host=... dbname=..."); anything else is the path of a SQLite file.
    static bool isPostgres(const std::string& store);
    // The store's name for a log line or a message: a PostgreSQL password is masked.
    static std::string displayName(const std::string& store);

    // Opens the SQLite file, or connects to the PostgreSQL database.
    bool open(const std::string& store, std::string& error);
    bool isOpen() const { return connection_ != nullptr; }
    Dialect dialect() const;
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

    // The connection was found gone; reconnect() makes a new one (its statements are
    // prepared again).
    bool lost() const;
    bool reconnect();

    // What went wrong in the current transaction: a statement asked for it to be run
    // again (a serialization failure, a deadlock, a race for a key), or the connection was
    // lost. Cleared when a transaction begins.
    void requestRetry() { retry_ = true; }
    bool retryRequested() const { return retry_; }
    void clearTransactionState() { retry_ = false; }

private:
    friend class Statement;
    Statement prepareText(const char* sql);
    void giveBack(const std::string& sql, std::unique_ptr<PreparedStatement> prepared);

    std::unique_ptr<Connection> connection_;
    // Idle prepared statements by text; one text may be in use twice at once.
    std::map<std::string, std::vector<std::unique_ptr<PreparedStatement>>> cache_;
    bool retry_ = false;
};

} // namespace server
