#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "FakeHost.h"
#include "HeadlessFixture.h"
#include "engine/FileUtils.h"
#include "engine/Settings.h"
#include "platform/Host.h"

namespace otogi::test {

// The headless director (1/30 s frames, simulated sound, a running scene) plus what the
// application expects of its platform: a fresh writable directory with its own settings
// file, the built resource tree under the search path "images" and the resolution
// directory "android", and a fake host that records calls.
class AppFixture : public engine::test::HeadlessFixture {
protected:
    void SetUp() override {
        HeadlessFixture::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps two builds' runs of the same test (a sanitizer build beside the
        // plain one) out of each other's folder.
        dataDir = ::testing::TempDir() + "otogi-" + info->test_suite_name() + "-" + info->name() +
                  "-" + std::to_string(getpid());
        std::filesystem::remove_all(dataDir);
        std::filesystem::create_directories(dataDir);
        engine::FileUtils& files = engine::FileUtils::instance();
        files.setWritablePath(dataDir);
        files.setResourceRoot(OTOGI_RESOURCE_DIR);
        files.setSearchPaths({"images"});
        files.setSearchResolutionsOrder({"android"});
        engine::Settings::instance().open(files.writablePath() + "settings.json");
        platform::installHost(&host);
    }
    void TearDown() override {
        platform::installHost(nullptr);
        engine::Settings::instance().close();
        HeadlessFixture::TearDown();
        std::filesystem::remove_all(dataDir);
    }

    std::string dataDir;
    FakeHost host;
};

} // namespace otogi::test
