#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "database/Statement.h"

namespace database {

// Prepared statements kept by their text for the length of one piece of work that runs the
// same few statements many times (the catalogue refresh writes thousands of records with a
// dozen texts): each text is prepared once, on first use, and handed out reset afterwards.
// Preparing is most of the cost of a small write, and the statement does exactly the same
// with its parameters bound afresh.
//
// The statements belong to the shared connection as it was when they were prepared; the
// cache must go (it finalizes them) before that connection is closed, so it lives no longer
// than the work it serves. A text that does not prepare is kept as an invalid statement and
// fails every time, as it would if prepared each time.
class StatementCache {
public:
    StatementCache() = default;
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // The statement for sql, ready to bind and step: prepared now on first use, else reset
    // (parameters unbound). Stays valid as long as the cache.
    Statement& statement(std::string_view sql);

    // Texts prepared so far.
    size_t size() const { return statements_.size(); }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    std::unordered_map<std::string, std::unique_ptr<Statement>, Hash, std::equal_to<>> statements_;
};

} // namespace database
