#pragma once

#include <string>
#include <vector>

#include "AppFixture.h"
#include "LogCapture.h"
#include "database/Database.h"
#include "database/DatabaseTables.h"
#include "database/Statement.h"

namespace otogi::test {

// AppFixture with the application's tables created in the fresh writable directory, as
// start-up leaves them. The shared connection is closed afterwards, so the next test opens
// its own file.
class DatabaseFixture : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        database::createDatabaseTables();
    }
    void TearDown() override {
        database::Database::closeSharedDatabase();
        AppFixture::TearDown();
    }

    // Runs a statement that must succeed (test set-up), texts bound to ?1, ?2, ...
    static void run(const std::string& sql, const std::vector<std::string>& texts = {}) {
        ASSERT_TRUE(database::execute(sql, texts)) << sql;
    }
};

} // namespace otogi::test
