#include "server/Sql.h"

#include <cctype>

#include "server/Log.h"
#include "server/PostgresConnection.h"
#include "server/SqliteConnection.h"

namespace server {

Statement::Statement(Database* db, std::string sql, std::unique_ptr<PreparedStatement> prepared)
    : db_(db), sql_(std::move(sql)), prepared_(std::move(prepared)) {}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), sql_(std::move(other.sql_)), prepared_(std::move(other.prepared_)),
      failed_(other.failed_), failure_(other.failure_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        release();
        db_ = other.db_;
        sql_ = std::move(other.sql_);
        prepared_ = std::move(other.prepared_);
        failed_ = other.failed_;
        failure_ = other.failure_;
    }
    return *this;
}

Statement::~Statement() {
    release();
}

void Statement::release() {
    if (prepared_ && db_) {
        prepared_->reset();
        db_->giveBack(sql_, std::move(prepared_));
    }
    prepared_.reset();
}

void Statement::fail() {
    failed_ = true;
    failure_ = prepared_ ? prepared_->failure() : SqlFailure::Other;
    if (failure_ == SqlFailure::Retry && db_) {
        db_->requestRetry();
    }
    if (failure_ != SqlFailure::Constraint && prepared_) {
        log("sql: %s (%s)", prepared_->message().c_str(), sql_.c_str());
    }
}

Statement& Statement::bind(int index, long long value) {
    if (prepared_ && !prepared_->bindInteger(index, value)) {
        fail();
    }
    return *this;
}

Statement& Statement::bind(int index, double value) {
    if (prepared_ && !prepared_->bindReal(index, value)) {
        fail();
    }
    return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
    // A null pointer would bind NULL; an empty text stays an empty text.
    if (prepared_ && !prepared_->bindText(index, value.data() ? value : std::string_view(""))) {
        fail();
    }
    return *this;
}

bool Statement::next() {
    if (!prepared_ || failed_) {
        failed_ = true;
        return false;
    }
    switch (prepared_->step()) {
    case PreparedStatement::Step::Row:
        return true;
    case PreparedStatement::Step::Done:
        return false;
    case PreparedStatement::Step::Failed:
        break;
    }
    fail();
    return false;
}

bool Statement::run() {
    if (!prepared_ || failed_) {
        failed_ = true;
        return false;
    }
    if (prepared_->step() != PreparedStatement::Step::Failed) {
        return true;
    }
    fail();
    return false;
}

long long Statement::integer(int column) const {
    return prepared_ ? prepared_->integer(column) : 0;
}

double Statement::real(int column) const {
    return prepared_ ? prepared_->real(column) : 0;
}

std::string Statement::text(int column) const {
    return prepared_ ? prepared_->text(column) : std::string();
}

bool Statement::isNull(int column) const {
    return !prepared_ || prepared_->isNull(column);
}

Database::~Database() {
    cache_.clear(); // the statements go before their connection
}

bool Database::isPostgres(const std::string& store) {
    if (store.rfind("postgresql://", 0) == 0 || store.rfind("postgres://", 0) == 0) {
        return true;
    }
    // A libpq keyword string: "keyword=value" pairs. A file name may hold "=", but one that
    // starts with a libpq keyword and "=" is not a file anybody means.
    static const char* const keywords[] = {
        "host=",    "hostaddr=", "dbname=",          "user=", "port=", "password=",
        "service=", "sslmode=",  "application_name="};
    for (const char* k : keywords) {
        if (store.rfind(k, 0) == 0) {
            return true;
        }
    }
    return false;
}

std::string Database::displayName(const std::string& store) {
    if (!isPostgres(store)) {
        return store;
    }
    std::string out = store;
    const char* const mask = "***";
    if (out.find("://") != std::string::npos) {
        // postgresql://user:password@host/db?password=...
        const size_t begin = out.find("://") + 3;
        const size_t at = out.find('@', begin);
        const size_t slash = out.find('/', begin);
        if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
            const size_t colon = out.find(':', begin);
            if (colon != std::string::npos && colon < at) {
                out.replace(colon + 1, at - colon - 1, mask);
            }
        }
        size_t query = out.find('?');
        while (query != std::string::npos) {
            const size_t name = query + 1;
            const size_t end = out.find('&', name);
            const size_t stop = end == std::string::npos ? out.size() : end;
            if (out.compare(name, 9, "password=") == 0) {
                out.replace(name + 9, stop - name - 9, mask);
            }
            query = out.find('&', name);
        }
        return out;
    }
    // keyword=value pairs; a value may be quoted with backslash escapes.
    std::string result;
    size_t i = 0;
    while (i < out.size()) {
        if (std::isspace(static_cast<unsigned char>(out[i]))) {
            result += out[i++];
            continue;
        }
        const size_t eq = out.find('=', i);
        if (eq == std::string::npos) {
            result += out.substr(i);
            break;
        }
        std::string key = out.substr(i, eq - i);
        while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) {
            key.pop_back();
        }
        size_t v = eq + 1;
        while (v < out.size() && std::isspace(static_cast<unsigned char>(out[v]))) {
            ++v;
        }
        size_t end = v;
        if (end < out.size() && out[end] == '\'') {
            ++end;
            while (end < out.size() && out[end] != '\'') {
                end += out[end] == '\\' ? 2 : 1;
            }
            end = std::min(end + 1, out.size());
        } else {
            while (end < out.size() && !std::isspace(static_cast<unsigned char>(out[end]))) {
                ++end;
            }
        }
        result += out.substr(i, v - i);
        result += key == "password" ? std::string(mask) : out.substr(v, end - v);
        i = end;
    }
    return result;
}

bool Database::open(const std::string& store, std::string& error) {
    cache_.clear();
    connection_.reset();
    std::unique_ptr<Connection> c = isPostgres(store) ? PostgresConnection::open(store, error)
                                                      : SqliteConnection::open(store, error);
    if (!c) {
        return false;
    }
    connection_ = std::move(c);
    return true;
}

Dialect Database::dialect() const {
    return connection_ ? connection_->dialect() : Dialect::Sqlite;
}

bool Database::exec(const char* sql) {
    return connection_ && connection_->exec(sql);
}

Statement Database::prepareText(const char* sql) {
    if (!connection_) {
        return Statement();
    }
    std::string text(sql);
    auto it = cache_.find(text);
    if (it != cache_.end() && !it->second.empty()) {
        std::unique_ptr<PreparedStatement> p = std::move(it->second.back());
        it->second.pop_back();
        return Statement(this, std::move(text), std::move(p));
    }
    std::string error;
    std::unique_ptr<PreparedStatement> p = connection_->prepare(text, error);
    if (!p) {
        log("sql: cannot prepare: %s (%s)", error.c_str(), sql);
        return Statement();
    }
    return Statement(this, std::move(text), std::move(p));
}

void Database::giveBack(const std::string& sql, std::unique_ptr<PreparedStatement> prepared) {
    // A handful of idle copies of one text is plenty; the rest are dropped.
    auto& idle = cache_[sql];
    if (idle.size() < 4) {
        idle.push_back(std::move(prepared));
    }
}

long long Database::lastInsertId() const {
    return connection_ ? connection_->lastInsertId() : 0;
}

int Database::changes() const {
    return connection_ ? connection_->changes() : 0;
}

bool Database::lost() const {
    return !connection_ || connection_->lost();
}

bool Database::reconnect() {
    if (!connection_) {
        return false;
    }
    cache_.clear(); // prepared on the connection that is gone
    return connection_->reconnect();
}

} // namespace server
