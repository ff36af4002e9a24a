#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sqlite3_stmt;

namespace database {

// Statement text built printf-style from integer and real values ("... WHERE pack_id=%d").
// Text values (names, titles, dates, links, codes) never go through here: bind them, so
// that no stored or received text can change what a statement does.
std::string formatSql(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One statement on the shared connection (Database::sharedDatabase()), for the life of one
// operation: prepared (whole string) when made, reset and finalized when destroyed, on
// every path. When there is no connection or the text does not prepare, the statement is
// not valid: binds fail, step() answers SQLITE_ERROR without touching SQLite, and column
// reads give 0 or no text — so an operation written against it yields its default result
// without checking. Preparing failures are not logged (the table creation relies on a
// quiet failure for tables that already exist).
class Statement {
public:
    explicit Statement(std::string sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool isValid() const { return stmt_ != nullptr; }
    const std::string& sql() const { return sql_; }

    // Parameters count from 1, as in SQLite. Texts are copied at once.
    bool bindText(int index, const std::string& text);
    bool bindInt(int index, int64_t value);
    bool bindDouble(int index, double value);
    bool bindNull(int index);

    // SQLITE_ROW (100), SQLITE_DONE (101) or an error code.
    int step();

    // Makes the statement ready to run again, its parameters unbound (NULL), so that one
    // prepared text can serve many records. False when the statement is not valid.
    bool reset();

    // Columns of the current row, counted from 0.
    int columnInt(int column) const;
    int64_t columnInt64(int column) const;
    double columnDouble(int column) const;
    // The column's text, copied (so it outlives the reset); none for NULL.
    std::optional<std::string> columnText(int column) const;
    bool columnIsNull(int column) const;

private:
    std::string sql_;
    sqlite3_stmt* stmt_ = nullptr;
};

// A write: prepares sql, binds texts to parameters 1, 2, ..., steps once, and logs
// "sql:%s (result:%d)" with the statement text and 1 when the step completed (SQLITE_DONE),
// 0 otherwise. Returns that outcome.
bool execute(const std::string& sql, const std::vector<std::string>& texts = {});

// Reads with the common defaults: the first row's first column (0 / none without a row),
// the first column of every row, and whether any row exists.
int queryInt(const std::string& sql, const std::vector<std::string>& texts = {});
std::optional<std::string> queryText(const std::string& sql,
                                     const std::vector<std::string>& texts = {});
std::vector<int> queryIntList(const std::string& sql, const std::vector<std::string>& texts = {});
bool exists(const std::string& sql, const std::vector<std::string>& texts = {});

} // namespace database
