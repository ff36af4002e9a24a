/*
 * Implements the Connection and PreparedStatement interfaces on libpq. SQL arrives with ? marks,
 * which prepare renumbers to $1, $2 and so on; a statement then collects its values as text, sends
 * them at its first step and walks through the rows of the result. Failures are sorted into
 * SqlFailure kinds, so that a caller can tell a lost connection or a conflict worth retrying from
 * a broken constraint. A statement refers to its connection, which must outlive it.
 */
#include "server/PostgresConnection.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "server/Log.h"

namespace server {

namespace {

std::string trimmed(const char* message) {
    std::string m = message ? message : "";
    // libpq ends its messages with a line feed, which would break up a log line.
    while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) {
        m.pop_back();
    }
    return m;
}

SqlFailure classify(PGconn* conn, const PGresult* result) {
    // Asked first, because a broken connection may leave no result, or one without an SQLSTATE.
    if (PQstatus(conn) == CONNECTION_BAD) {
        return SqlFailure::Lost;
    }
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (!state) {
        return SqlFailure::Lost; // no answer at all
    }
    const std::string s = state;
    // rfind from position 0 tests only the beginning: class 23 holds the integrity violations,
    // such as 23505 for a duplicate key.
    if (s.rfind("23", 0) == 0) {
        return SqlFailure::Constraint;
    }
    // A serialization failure and a deadlock: the same transaction may succeed when it is run
    // again.
    if (s == "40001" || s == "40P01") {
        return SqlFailure::Retry;
    }
    // Connection exceptions, and the server shutting down or starting up.
    if (s.rfind("08", 0) == 0 || s == "57P01" || s == "57P02" || s == "57P03") {
        return SqlFailure::Lost;
    }
    return SqlFailure::Other;
}

// Used in rounds: bind the values, step until Done, then reset. Values bound after the first step
// are not sent before a reset, because the query runs only while there is no result.
class PostgresStatement : public PreparedStatement {
public:
    PostgresStatement(PostgresConnection& owner, std::string name, int parameters)
        : owner_(owner), name_(std::move(name)), values_(static_cast<size_t>(parameters)),
          bound_(static_cast<size_t>(parameters), false) {}
    ~PostgresStatement() override { PQclear(result_); }

    bool bindInteger(int index, long long value) override {
        return set(index, std::to_string(value));
    }
    bool bindReal(int index, double value) override {
        // to_chars writes the shortest text that reads back as the same double, whatever the
        // locale, so nothing is lost by sending text.
        char text[64];
        auto [end, ec] = std::to_chars(text, text + sizeof text, value);
        return ec == std::errc() && set(index, std::string(text, end));
    }
    bool bindText(int index, std::string_view value) override {
        // PostgreSQL text cannot hold a NUL byte; such a value is refused, not cut short.
        if (value.find('\0') != std::string_view::npos) {
            failure_ = SqlFailure::Other;
            message_ = "a text value holds a NUL byte";
            return false;
        }
        return set(index, std::string(value));
    }

    Step step() override {
        // Only the first step runs the query; later ones just move on to the next row.
        if (!result_) {
            std::vector<const char*> pointers(values_.size());
            for (size_t i = 0; i < values_.size(); ++i) {
                // A parameter that was never bound goes out as a null pointer, which libpq sends
                // as SQL NULL. The others point into values_, which must stay unchanged until the
                // call returns.
                pointers[i] = bound_[i] ? values_[i].c_str() : nullptr;
            }
            PGconn* conn = owner_.handle();
            result_ = PQexecPrepared(conn, name_.c_str(), static_cast<int>(pointers.size()),
                                     pointers.data(), nullptr, nullptr, 0);
            // libpq may return no result at all, for instance when memory runs out; that is
            // treated as a fatal error.
            const ExecStatusType status = result_ ? PQresultStatus(result_) : PGRES_FATAL_ERROR;
            if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
                // The kind and the message are read from the result, so both must be taken before
                // it is cleared.
                failure_ = classify(conn, result_);
                message_ = trimmed(result_ ? PQresultErrorMessage(result_) : PQerrorMessage(conn));
                PQclear(result_);
                result_ = nullptr;
                return Step::Failed;
            }
            const char* changed = PQcmdTuples(result_);
            // PQcmdTuples gives an empty string for commands that count no rows, such as CREATE
            // TABLE; that becomes 0.
            owner_.setChanges(changed && *changed ? std::atoi(changed) : 0);
            row_ = -1;
        }
        // row_ starts at -1, so with two rows the steps land on 0 and 1 and return Row, and the
        // third returns Done.
        ++row_;
        return row_ < PQntuples(result_) ? Step::Row : Step::Done;
    }

    long long integer(int column) const override {
        return std::strtoll(value(column), nullptr, 10);
    }
    double real(int column) const override { return std::strtod(value(column), nullptr); }
    std::string text(int column) const override {
        return std::string(value(column), static_cast<size_t>(PQgetlength(result_, row_, column)));
    }
    bool isNull(int column) const override {
        return !result_ || PQgetisnull(result_, row_, column) != 0;
    }
    SqlFailure failure() const override { return failure_; }
    std::string message() const override { return message_; }
    // Makes the statement ready for new values. values_ keeps the old texts, but with the flags in
    // bound_ cleared they are not sent: a parameter left unbound in the next round is NULL.
    void reset() override {
        PQclear(result_);
        result_ = nullptr;
        row_ = -1;
        std::fill(bound_.begin(), bound_.end(), false);
        failure_ = SqlFailure::None;
        message_.clear();
    }

private:
    bool set(int index, std::string value) {
        // Parameters are numbered from 1, as in the SQL text, while values_ counts from 0.
        if (index < 1 || static_cast<size_t>(index) > values_.size()) {
            failure_ = SqlFailure::Other;
            message_ = "no parameter " + std::to_string(index);
            return false;
        }
        values_[static_cast<size_t>(index - 1)] = std::move(value);
        bound_[static_cast<size_t>(index - 1)] = true;
        return true;
    }
    const char* value(int column) const {
        // Before the first row the getters read an empty text, so numbers come out as 0.
        return result_ && row_ >= 0 ? PQgetvalue(result_, row_, column) : "";
    }

    PostgresConnection& owner_;
    std::string name_;
    std::vector<std::string> values_;
    std::vector<bool> bound_;
    PGresult* result_ = nullptr;
    int row_ = -1;
    SqlFailure failure_ = SqlFailure::None;
    std::string message_;
};

// libpq prints the server's notices ("relation already exists, skipping") on stderr.
void ignoreNotice(void*, const char*) {}

} // namespace

std::unique_ptr<Connection> PostgresConnection::open(const std::string& conninfo,
                                                     std::string& error) {
    // Defaults the connection string may override (it is expanded from "dbname", after
    // them): a time-out for connecting, and a database that stops answering (a machine
    // gone, a network cut) found out in seconds rather than hours, so that requests are
    // answered 503 instead of holding the workers.
    const char* keywords[] = {"connect_timeout",
                              "keepalives_idle",
                              "keepalives_interval",
                              "keepalives_count",
                              "tcp_user_timeout",
                              "fallback_application_name",
                              "dbname",
                              nullptr};
    const char* values[] = {"5",    "10", "5", "3", "15000", "otogi-server", conninfo.c_str(),
                            nullptr};
    PGconn* conn = PQconnectdbParams(keywords, values, 1);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        // The text belongs to the connection, so it is copied before PQfinish, which is needed
        // even after a failed attempt.
        error = conn ? trimmed(PQerrorMessage(conn)) : "out of memory";
        PQfinish(conn);
        return nullptr;
    }
    PQsetNoticeProcessor(conn, ignoreNotice, nullptr);
    return std::unique_ptr<Connection>(new PostgresConnection(conn));
}

PostgresConnection::~PostgresConnection() {
    PQfinish(conn_);
}

// Marks inside quotes are left alone: "a = ? AND b = '?' AND c = ?" becomes "a = $1 AND b = '?'
// AND c = $2" with parameters at 2.
std::string PostgresConnection::numberedParameters(const std::string& sql, int& parameters) {
    std::string out;
    out.reserve(sql.size() + 16);
    parameters = 0;
    char quote = 0;
    for (char c : sql) {
        if (quote) {
            out += c;
            if (c == quote) {
                quote = 0; // a doubled quote closes and opens again: the same text
            }
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            out += '$' + std::to_string(++parameters);
        } else {
            out += c;
        }
    }
    return out;
}

bool PostgresConnection::exec(const char* sql) {
    PGresult* result = PQexec(conn_, sql);
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok) {
        log("sql: %s (%s)",
            trimmed(result ? PQresultErrorMessage(result) : PQerrorMessage(conn_)).c_str(), sql);
    }
    PQclear(result);
    return ok;
}

std::unique_ptr<PreparedStatement> PostgresConnection::prepare(const std::string& sql,
                                                               std::string& error) {
    int parameters = 0;
    const std::string text = numberedParameters(sql, parameters);
    // Names must be unique within a database session; the counter goes up even when preparing
    // fails, so no name is tried twice.
    const std::string name = "otogi_" + std::to_string(++prepared_);
    // No parameter types are given; the server infers them from the SQL, which lets every value
    // travel as text.
    PGresult* result = PQprepare(conn_, name.c_str(), text.c_str(), 0, nullptr);
    const bool ok = result && PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok) {
        error = trimmed(result ? PQresultErrorMessage(result) : PQerrorMessage(conn_));
    }
    PQclear(result);
    if (!ok) {
        return nullptr;
    }
    return std::make_unique<PostgresStatement>(*this, name, parameters);
}

// lastval() is the latest sequence value of this session, so it must be asked on the connection
// that did the insert, before another insert draws a value. A failed query gives 0.
long long PostgresConnection::lastInsertId() {
    PGresult* result = PQexec(conn_, "SELECT lastval()");
    long long id = 0;
    if (result && PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1) {
        id = std::strtoll(PQgetvalue(result, 0, 0), nullptr, 10);
    }
    PQclear(result);
    return id;
}

// Tells what libpq noticed when the connection was last used; it sends nothing to the server, so a
// link that has broken since still looks whole.
bool PostgresConnection::lost() const {
    return PQstatus(conn_) == CONNECTION_BAD;
}

// PQreset opens a new session with the same settings in the same PGconn. Statements prepared in
// the old session do not exist in the new one and must be prepared again.
bool PostgresConnection::reconnect() {
    PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK) {
        return false;
    }
    PQsetNoticeProcessor(conn_, ignoreNotice, nullptr);
    return true;
}

} // namespace server
