#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "database/Database.h"
#include "database/DatabaseTables.h"
#include "database/Statement.h"
#include "engine/FileUtils.h"
#include "engine/HttpClient.h"

namespace otogi::test {

// The overlays' fixture with the application's tables, and helpers to fill the sticker
// catalogue and the child's stickers as a catalogue update leaves them.
class StickerFixture : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        database::createDatabaseTables();
    }
    void TearDown() override {
        engine::HttpClient::instance().shutdown();
        database::Database::closeSharedDatabase();
        DialogFixture::TearDown();
    }

    static void run(const std::string& sql) { ASSERT_TRUE(database::execute(sql)) << sql; }
    static int count(const std::string& sql) { return database::queryInt(sql); }

    // A sticker kind: its price and whether it is on sale now, with a title in both
    // languages and its picture in the writable directory (a copy of a built one).
    void addSeal(int sealId, int price, bool open, bool withTitles = true) {
        run(database::formatSql("INSERT INTO s_seal VALUES (%d, %d, 200, 200, '', '', 1, %d)",
                                sealId, price, open ? 1 : 0));
        if (withTitles) {
            run(database::formatSql("INSERT INTO s_seal_contents VALUES (%d, 1, 'シール%d')",
                                    sealId, sealId));
            run(database::formatSql("INSERT INTO s_seal_contents VALUES (%d, 2, 'Sticker %d')",
                                    sealId, sealId));
        }
        const std::string picture =
            engine::FileUtils::instance().fullPathForFilename("bt_point_2.png");
        std::filesystem::copy_file(picture, dataDir + "/seal_" + std::to_string(sealId) + ".png",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // Owned copies of a kind (having ids from first), and pasted ones among them.
    static void own(int sealId, int first, int copies, int pasted = 0) {
        for (int i = 0; i < copies; ++i) {
            run(database::formatSql("INSERT INTO d_seal_having VALUES (%d, %d)", first + i,
                                    sealId));
            if (i < pasted) {
                run(database::formatSql(
                    "INSERT INTO d_seal_pasting VALUES (1, 0, 0, 0, 0, %d, 240, 160, 0, %d)",
                    first + i, i + 1));
            }
        }
    }
    static void user(int points) {
        run("DELETE FROM s_user");
        run(database::formatSql("INSERT INTO s_user VALUES (1, '', 'CODE', 0, %d, 0, 0)", points));
    }
};

} // namespace otogi::test
