#pragma once

#include <memory>
#include <string>

#include "server/Sql.h"

struct pg_conn;

namespace server {

// A connection to a PostgreSQL database through libpq. Statement texts are written with
// "?" parameters and turned into "$1, $2, ..." once, when they are prepared (by name, on
// this connection). Values travel as text, typed by the server from the statement.
class PostgresConnection : public Connection {
public:
    // The connection string as libpq takes it: a postgresql:// URI or keyword=value pairs.
    static std::unique_ptr<Connection> open(const std::string& conninfo, std::string& error);
    ~PostgresConnection() override;

    // "?" to "$n", outside quoted texts and names; parameters counts them.
    static std::string numberedParameters(const std::string& sql, int& parameters);

    Dialect dialect() const override { return Dialect::Postgres; }
    bool exec(const char* sql) override;
    std::unique_ptr<PreparedStatement> prepare(const std::string& sql, std::string& error) override;
    int changes() const override { return changes_; }
    long long lastInsertId() override;
    bool lost() const override;
    bool reconnect() override;

    // The last statement's count of changed rows (set by the statements themselves).
    void setChanges(int changes) { changes_ = changes; }
    pg_conn* handle() const { return conn_; }

private:
    explicit PostgresConnection(pg_conn* conn) : conn_(conn) {}
    pg_conn* conn_;
    int changes_ = 0;
    long long prepared_ = 0;
};

} // namespace server
