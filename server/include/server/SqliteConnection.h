#pragma once

#include <memory>
#include <string>

#include "server/Sql.h"

struct sqlite3;

namespace server {

// A connection to a SQLite file. Row locks mean nothing to SQLite (a writing transaction
// holds the whole file), so a statement's trailing "FOR UPDATE" is dropped.
class SqliteConnection : public Connection {
public:
    static std::unique_ptr<Connection> open(const std::string& path, std::string& error);
    ~SqliteConnection() override;

    Dialect dialect() const override { return Dialect::Sqlite; }
    bool exec(const char* sql) override;
    std::unique_ptr<PreparedStatement> prepare(const std::string& sql, std::string& error) override;
    int changes() const override;
    long long lastInsertId() override;
    bool lost() const override { return false; }
    bool reconnect() override { return true; }

private:
    explicit SqliteConnection(sqlite3* db) : db_(db) {}
    sqlite3* db_;
};

} // namespace server
