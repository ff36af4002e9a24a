/*
 * Finds or prepares the Statement for a text; the map holds pointers, so references handed out
 * survive a rehash as texts are added.
 */
#include "database/StatementCache.h"

namespace database {

Statement& StatementCache::statement(std::string_view sql) {
    if (auto it = statements_.find(sql); it != statements_.end()) {
        it->second->reset();
        return *it->second;
    }
    auto made = std::make_unique<Statement>(std::string(sql));
    Statement& statement = *made;
    statements_.emplace(std::string(sql), std::move(made));
    return statement;
}

} // namespace database
