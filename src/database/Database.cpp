#include "database/Database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/FileUtils.h"
#include "engine/Log.h"

namespace database {

namespace {
sqlite3* g_connection = nullptr; // the shared connection, or nullptr
std::string g_connectionPath;    // the file g_connection was opened on
} // namespace

std::string Database::databasePath() {
    const std::string& dir = engine::FileUtils::instance().writablePath();
    if (dir.empty()) {
        return {};
    }
    return dir + "otogi.db";
}

int Database::open(sqlite3** slot) {
    if (slot == nullptr) {
        return SQLITE_MISUSE;
    }
    *slot = nullptr;
    const std::string path = databasePath();
    if (path.empty()) {
        // Without a writable directory the file would land in whatever the current
        // directory happens to be.
        return SQLITE_CANTOPEN;
    }
    // The reader's library and account are the owner's only; SQLite gives its journal the
    // same mode as the file, so the file is made (or set) so before SQLite opens it.
    if (int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    sqlite3* db = nullptr;
    int result =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (result != SQLITE_OK) {
        // SQLite hands out a handle even when opening fails; it must still be closed.
        sqlite3_close(db);
        return result;
    }
    *slot = db;
    return SQLITE_OK;
}

sqlite3* Database::sharedDatabase() {
    const std::string path = databasePath();
    if (g_connection != nullptr && path != g_connectionPath) {
        closeSharedDatabase();
    }
    if (g_connection == nullptr) {
        int result = open(&g_connection);
        if (result != SQLITE_OK) {
            engine::logWarning("database open failed:%s (result:%d)", path.c_str(), result);
            return nullptr;
        }
        g_connectionPath = path;
    }
    return g_connection;
}

bool Database::inTransaction() {
    return g_connection != nullptr && sqlite3_get_autocommit(g_connection) == 0;
}

void Database::closeSharedDatabase() {
    if (g_connection != nullptr) {
        // Every statement is finalized by the operation that made it, so nothing can keep
        // the connection busy here.
        sqlite3_close(g_connection);
        g_connection = nullptr;
    }
    g_connectionPath.clear();
}

} // namespace database
