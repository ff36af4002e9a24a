#include "database/DatabaseTables.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "database/Database.h"

#include "database/Statement.h"
#include "engine/Log.h"
#include "engine/Settings.h"

namespace database {

namespace {

struct TableDefinition {
    const char* name;     // table name, as logged
    const char* guardKey; // settings key that is true once the table exists
    const char* sql;      // CREATE TABLE statement; column order is what positional INSERTs rely on
};

// Column names are written exactly as the stored files and the catalogue code expect them,
// misspellings ("guid_start_comment", "invitaton_code") included.
constexpr TableDefinition kTables[] = {
    {"s_story", "UDKeyCreateDBTableStory",
     "CREATE TABLE s_story ('pack_id' INTEGER, 'story_id' INTEGER, 'guide_face_id' INTEGER, "
     "'guide_cloth_id' INTEGER, 'guide_accessory_id' INTEGER, 'total_pages' INTEGER, "
     "'trial_pages' INTEGER, 'ios_product_id' TEXT, 'android_product_id' TEXT, "
     "'point' INTEGER, 'bonus_point' INTEGER, 'region' INTEGER, 'icon_disp_x' INTEGER, "
     "'icon_disp_y' INTEGER, 'start_date' TEXT, 'end_date' TEXT, 'open' INTEGER, "
     "'thumbnail_downloaded' INTEGER, 'data_downloaded' INTEGER, "
     "'sample_downloaded' INTEGER, 'reading' INTEGER, PRIMARY KEY('pack_id', 'story_id'))"},
    {"s_story_contents", "UDKeyCreateDBTableStoryContents",
     "CREATE TABLE s_story_contents ('pack_id' INTEGER, 'story_id' INTEGER, "
     "'language_id' INTEGER, 'title' TEXT, 'guid_start_comment' TEXT, "
     "'guid_end_comment' TEXT, 'facebook_preset' TEXT, "
     "PRIMARY KEY('pack_id', 'story_id', 'language_id'))"},
    {"s_story_registered_tag", "UDKeyCreateDBTableStoryRegisteredTag",
     "CREATE TABLE s_story_registered_tag ('pack_id' INTEGER, 'story_id' INTEGER, "
     "'tag_id' INTEGER, PRIMARY KEY('pack_id', 'story_id', 'tag_id'))"},
    {"s_story_tag", "UDKeyCreateDBTableStoryTag",
     "CREATE TABLE s_story_tag ('tag_id' INTEGER, 'tag_name' TEXT, PRIMARY KEY('tag_id'))"},
    {"s_recommended_story", "UDKeyCreateDBTableRecommendedStory",
     "CREATE TABLE s_recommended_story ('recommend_id' INTEGER, 'pack_id' INTEGER, "
     "'story_id' INTEGER, 'start_date' TEXT, 'end_date' TEXT, 'open' INTEGER, "
     "PRIMARY KEY('recommend_id'))"},
    {"s_login_point", "UDKeyCreateDBTableLoginPoint",
     "CREATE TABLE s_login_point ('login_point_id' INTEGER, 'login_point' INTEGER, "
     "'start_date' TEXT, 'end_date' TEXT, PRIMARY KEY('login_point_id'))"},
    {"s_invitation_point", "UDKeyCreateDBTableInvitationPoint",
     "CREATE TABLE s_invitation_point ('invitation_point_id' INTEGER, "
     "'invitation_point' INTEGER, 'start_date' TEXT, 'end_date' TEXT, "
     "PRIMARY KEY('invitation_point_id'))"},
    {"s_reading_point", "UDKeyCreateDBTableReadPoint",
     "CREATE TABLE s_reading_point ('reading_point_id' INTEGER, 'reading_point' INTEGER, "
     "'present_mode' INTEGER, 'present_count' INTEGER, 'start_date' TEXT, "
     "'end_date' TEXT, PRIMARY KEY('reading_point_id'))"},
    {"s_news", "UDKeyCreateDBTableNews",
     "CREATE TABLE s_news ('news_id' INTEGER, 'start_date' TEXT, 'end_date' TEXT, "
     "'open' INTEGER, PRIMARY KEY('news_id'))"},
    {"s_news_contents", "UDKeyCreateDBTableNewsContents",
     "CREATE TABLE s_news_contents ('news_id' INTEGER, 'language_id' INTEGER, "
     "'news_contents' TEXT, 'news_link' TEXT, PRIMARY KEY('news_id', 'language_id'))"},
    {"s_seal", "UDKeyCreateDBTableSeal",
     "CREATE TABLE s_seal ('seal_id' INTEGER, 'point' INTEGER, 'width' INTEGER, "
     "'height' INTEGER, 'start_date' TEXT, 'end_date' TEXT, 'image_downloaded' INTEGER, "
     "'buying_open' INTEGER, PRIMARY KEY('seal_id'))"},
    {"s_seal_contents", "UDKeyCreateDBTableSealContents",
     "CREATE TABLE s_seal_contents ('seal_id' INTEGER, 'language_id' INTEGER, "
     "'title' TEXT, PRIMARY KEY('seal_id', 'language_id'))"},
    {"s_sns_preset", "UDKeyCreateDBTableSnsPreset",
     "CREATE TABLE s_sns_preset ('preset_id' INTEGER, 'start_date' TEXT, 'end_date' TEXT, "
     "PRIMARY KEY('preset_id'))"},
    {"s_sns_preset_contents", "UDKeyCreateDBTableSnsPresetContents",
     "CREATE TABLE s_sns_preset_contents ('preset_id' INTEGER, 'language_id' INTEGER, "
     "'preset_word' TEXT, PRIMARY KEY('preset_id', 'language_id'))"},
    {"s_user", "UDKeyCreateDBTableUser",
     "CREATE TABLE s_user ('master_id' INTEGER, 'user_name' TEXT, 'invitaton_code' TEXT, "
     "'song_having' INTEGER, 'point' INTEGER, 'login_point' INTEGER, "
     "'present_point' INTEGER, PRIMARY KEY('master_id'))"},
    {"d_story_having", "UDKeyCreateDBTableHavingStory",
     "CREATE TABLE d_story_having ('pack_id' INTEGER, 'story_id' INTEGER, "
     "PRIMARY KEY('pack_id', 'story_id'))"},
    {"d_seal_having", "UDKeyCreateDBTableHavingSeal",
     "CREATE TABLE d_seal_having ('seal_having_id' INTEGER, 'seal_id' INTEGER, "
     "PRIMARY KEY('seal_having_id'))"},
    {"d_seal_pasting", "UDKeyCreateDBTableSealPasting",
     "CREATE TABLE d_seal_pasting ('scene' INTEGER, 'pack_id' INTEGER, 'region' INTEGER, "
     "'story_id' INTEGER, 'page' INTEGER, 'seal_having_id' INTEGER, 'x' REAL, 'y' REAL, "
     "'rotate' REAL, 'priority' INTEGER, PRIMARY KEY('seal_having_id'))"},
    {"d_story_suspended_data", "UDKeyCreateDBTableStorySuspendedData",
     "CREATE TABLE d_story_suspended_data ('pack_id' INTEGER, 'story_id' INTEGER, "
     "'page' INTEGER, PRIMARY KEY('pack_id', 'story_id'))"},
    {"d_suspended_storyflg", "UDKeyCreateDBTableSuspendedStoryFlg",
     "CREATE TABLE d_suspended_storyflg ('pack_id' INTEGER, 'story_id' INTEGER, "
     "'flg_id' INTEGER, PRIMARY KEY('pack_id', 'story_id', 'flg_id'))"},
    // Sticker placement reports the content server has not acknowledged yet, one a place.
    {"d_seal_report", "UDKeyCreateDBTableSealReport",
     "CREATE TABLE d_seal_report ('serial' INTEGER, 'scene' INTEGER, 'pack_id' INTEGER, "
     "'region' INTEGER, 'story_id' INTEGER, 'page' INTEGER, 'seal_data' TEXT, "
     "PRIMARY KEY('serial'))"},
};

// The column names of a table, in order: from the file's own schema, or (with no
// connection given) from its creation statement run on an empty in-memory database.
std::vector<std::string> columnNames(sqlite3* db, const TableDefinition& table) {
    std::vector<std::string> names;
    sqlite3* scratch = nullptr;
    if (db == nullptr) {
        if (sqlite3_open(":memory:", &scratch) != SQLITE_OK ||
            sqlite3_exec(scratch, table.sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_close(scratch);
            return names;
        }
        db = scratch;
    }
    const std::string sql = std::string("PRAGMA table_info(") + table.name + ")";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const unsigned char* name = sqlite3_column_text(stmt, 1);
            names.emplace_back(name ? reinterpret_cast<const char*>(name) : "");
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(scratch);
    return names;
}

// SQLite's own check of the file's structure: false for a file that is not a database at
// all (or is damaged), which no statement could use.
bool passesQuickCheck(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    bool ok = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr) == SQLITE_OK &&
              sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0) != nullptr &&
              std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok") == 0;
    sqlite3_finalize(stmt);
    return ok;
}

bool pathExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Moves the file out of the way as "<file>.corrupt" (or "<file>.corrupt-N"), with its
// journal, so it can be looked at later and a fresh file takes its place. A journal left
// behind would be played back into the new file.
void setAside(const std::string& path) {
    std::string target = path + ".corrupt";
    for (int n = 1; pathExists(target); ++n) {
        target = path + ".corrupt-" + std::to_string(n);
    }
    if (::rename(path.c_str(), target.c_str()) != 0) {
        engine::log("database: %s is not usable and cannot be set aside: %s", path.c_str(),
                    std::strerror(errno));
        return;
    }
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const std::string companion = path + suffix;
        if (pathExists(companion)) {
            ::rename(companion.c_str(), (target + suffix).c_str());
        }
    }
    engine::log("database: %s is not usable; set aside as %s, starting afresh", path.c_str(),
                target.c_str());
}

// Makes the guards tell the truth about the file before the tables are created. A file
// that is not a usable database (damaged, not a database, a table of the wrong shape) is
// set aside and every table is made anew; a table missing from the file (the file emptied
// or deleted while the settings stayed) loses its guard. Either way the catalogue is
// fetched whole again: the server time that would make the next update incremental is
// forgotten. A table that exists while its guard is false is left to the creation below,
// which fails quietly and keeps the table's data.
void checkDatabaseFile() {
    engine::Settings& settings = engine::Settings::instance();
    sqlite3* db = Database::sharedDatabase();
    if (db == nullptr) {
        return; // nothing to check: every statement fails until a file can be opened
    }
    bool usable = passesQuickCheck(db);
    bool lostTables = false;
    for (const TableDefinition& table : kTables) {
        if (!usable) {
            break;
        }
        const std::vector<std::string> have = columnNames(db, table);
        if (have.empty()) {
            if (settings.getBool(table.guardKey, false)) {
                engine::log("database: table %s is missing", table.name);
                settings.setBool(table.guardKey, false);
                lostTables = true;
            }
        } else if (have != columnNames(nullptr, table)) {
            engine::log("database: table %s does not have its columns", table.name);
            usable = false;
        }
    }
    if (!usable) {
        const std::string path = Database::databasePath();
        Database::closeSharedDatabase();
        setAside(path);
        for (const TableDefinition& table : kTables) {
            settings.setBool(table.guardKey, false);
        }
        lostTables = true;
    }
    if (lostTables) {
        settings.remove("UDKeyLastUpdateServerTime");
        settings.flush();
    }
}

bool anyTable() {
    Statement statement("SELECT 1 FROM sqlite_master LIMIT 1");
    return statement.step() == SQLITE_ROW;
}

bool tableExists(const char* name) {
    Statement statement("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1");
    return statement.bindText(1, name) && statement.step() == SQLITE_ROW;
}

} // namespace

void createDatabaseTables(bool flushSettings) {
    checkDatabaseFile();
    engine::Settings& settings = engine::Settings::instance();
    std::vector<const TableDefinition*> missing;
    for (const TableDefinition& table : kTables) {
        if (!settings.getBool(table.guardKey, false)) {
            missing.push_back(&table);
        }
    }
    if (missing.empty()) {
        return;
    }
    // A file with no table at all holds nothing of the reader's yet, so it is made without
    // waiting for the disk (synchronous off for this one transaction only): should the
    // machine stop before the disk has all of it, the next start finds the tables missing
    // or the file damaged and makes it anew, as checkDatabaseFile() does for any such file.
    // A file that has tables keeps every sync: a torn schema page would lose them.
    int synchronous = -1;
    if (sqlite3* db = Database::sharedDatabase(); db && !anyTable()) {
        Statement mode("PRAGMA synchronous");
        synchronous = mode.step() == SQLITE_ROW ? mode.columnInt(0) : -1;
        if (synchronous >= 0 && sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr,
                                             nullptr) != SQLITE_OK) {
            synchronous = -1;
        }
    }
    // All in one transaction: a fresh data folder pays one commit's disk syncs instead of
    // one per table, and a creation cut short (a full disk, a lock, the process killed)
    // leaves the file as it was, to be made whole on the next start.
    const bool inTransaction = Statement("BEGIN").step() == SQLITE_DONE;
    std::vector<const TableDefinition*> created;
    bool failed = false;
    for (const TableDefinition* table : missing) {
        Statement statement(table->sql);
        if (!statement.isValid()) {
            continue;
        }
        if (statement.step() != SQLITE_DONE) {
            failed = true;
            break;
        }
        created.push_back(table);
    }
    if (inTransaction && (failed || Statement("COMMIT").step() != SQLITE_DONE)) {
        Statement("ROLLBACK").step();
        failed = true;
        created.clear();
    }
    if (synchronous >= 0) {
        const std::string restore = "PRAGMA synchronous = " + std::to_string(synchronous);
        sqlite3_exec(Database::sharedDatabase(), restore.c_str(), nullptr, nullptr, nullptr);
    }
    for (const TableDefinition* table : created) {
        engine::log("create table succeeded %s", table->name);
        settings.setBool(table->guardKey, true);
    }
    if (failed) {
        // Everything of this pass that is not there now is tried again on the next start.
        for (const TableDefinition* table : missing) {
            if (std::find(created.begin(), created.end(), table) == created.end() &&
                !tableExists(table->name)) {
                engine::logWarning("create table failed %s", table->name);
            }
        }
    }
    if (!created.empty() && flushSettings) {
        settings.flush();
    }
}

} // namespace database
