// The content update's two heavy paths:
//
// - the catalogue refresh: an answer of 10,000 records applied by UpdatingScene::updateTables
//   on a fresh database, against the same rows inserted by the sqlite3 command-line tool in
//   one transaction, in the same run;
// - the story download: the largest demo story fetched from a loopback otogi-server by the
//   StoryDataDownloadingLayer on a real clock at 30 frames a second, against the floor of one
//   0.1 s poll interval per file, and the same files fetched back to back by the worker's
//   transfer alone.
//
// The ratios are printed after the table.

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "BenchStage.h"
#include "CatalogueAnswer.h"
#include "ContentServerProcess.h"
#include "TimeKeepingReporter.h"
#include "database/Database.h"
#include "database/DatabaseTables.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/HttpClient.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Settings.h"
#include "general/ResourceDownloadSlot.h"
#include "headless/HeadlessBackend.h"
#include "layer/download/StoryDataDownloadingLayer.h"
#include "platform/PlatformInterface1.h"
#include "platform/ServerDomain.h"
#include "scene/UpdatingScene.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// ---- a catalogue answer of 10,000 records --------------------------------------------------

using Answer = bench::CatalogueAnswer;

const Answer& answer() {
    static const Answer a = bench::makeCatalogueAnswer(10000);
    return a;
}

using bench::Stage;

// A fresh writable directory with its settings and (optionally) the application's tables.
std::string freshDataDir(const std::string& name, bool tables) {
    database::Database::closeSharedDatabase();
    engine::Settings::instance().close();
    const fs::path dir = fs::temp_directory_path() / ("otogi-bench-update-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    engine::FileUtils::instance().setWritablePath(dir.string());
    engine::Settings::instance().open(engine::FileUtils::instance().writablePath() +
                                      "settings.json");
    if (tables) {
        database::createDatabaseTables();
    }
    return engine::FileUtils::instance().writablePath();
}

int runCommand(const std::string& command) {
    return std::system(command.c_str());
}

void BM_UpdateTables10000(benchmark::State& state) {
    Stage stage;
    const Answer& a = answer();
    for (auto _ : state) {
        state.PauseTiming();
        freshDataDir("tables", true);
        engine::Ptr<scene::UpdatingScene> s =
            scene::UpdatingScene::create(scene::UpdatingScene::SCENE_TITLE, 0, 0);
        state.ResumeTiming();
        const bool ok = s->updateTables(a.body);
        state.PauseTiming();
        if (!ok) {
            state.SkipWithError("updateTables failed");
        }
        s.reset();
        state.ResumeTiming();
    }
    state.counters["records"] = a.records;
    database::Database::closeSharedDatabase();
    engine::Settings::instance().close();
}

// The rows the refresh wrote, as INSERT statements in one transaction: what the sqlite3
// tool is given. Made once from a refreshed database (sqlite3's own .dump).
std::string sqlScript() {
    static std::string script;
    if (!script.empty()) {
        return script;
    }
    Stage stage;
    const std::string dir = freshDataDir("dump", true);
    engine::Ptr<scene::UpdatingScene> s =
        scene::UpdatingScene::create(scene::UpdatingScene::SCENE_TITLE, 0, 0);
    s->updateTables(answer().body);
    s.reset();
    database::Database::closeSharedDatabase();
    const std::string dump = dir + "dump.sql";
    runCommand("sqlite3 '" + dir + "otogi.db' .dump > '" + dump + "'");
    std::ifstream in(dump);
    script = "BEGIN;\n";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("INSERT INTO ", 0) == 0) {
            script += line + "\n";
        }
    }
    script += "COMMIT;\n";
    engine::Settings::instance().close();
    return script;
}

void BM_Sqlite3ToolInsertsTheSameRows(benchmark::State& state) {
    const std::string script = sqlScript();
    Stage stage;
    const std::string scriptPath = (fs::temp_directory_path() / "otogi-bench-rows.sql").string();
    std::ofstream(scriptPath) << script;
    int rows = 0;
    for (size_t at = 0; (at = script.find("\nINSERT INTO ", at)) != std::string::npos; ++at) {
        ++rows;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const std::string dir = freshDataDir("cli", true);
        database::Database::closeSharedDatabase();
        const std::string command =
            "sqlite3 '" + dir + "otogi.db' < '" + scriptPath + "' > /dev/null";
        state.ResumeTiming();
        if (runCommand(command) != 0) {
            state.SkipWithError("sqlite3 failed (is the sqlite3 package installed?)");
        }
    }
    state.counters["rows"] = rows;
    engine::Settings::instance().close();
}

// What starting the tool costs by itself, to read the figure above by.
void BM_Sqlite3ToolStartOnly(benchmark::State& state) {
    Stage stage;
    const std::string dir = freshDataDir("cli-start", true);
    database::Database::closeSharedDatabase();
    const std::string command = "sqlite3 '" + dir + "otogi.db' 'SELECT 1;' > /dev/null";
    for (auto _ : state) {
        runCommand(command);
    }
    engine::Settings::instance().close();
}

// ---- the largest demo story from a loopback otogi-server -------------------------------------

const fs::path kContent = OTOGI_CONTENT_DIR;

struct LargestStory {
    int pack = 0;
    int story = 0;
    uintmax_t bytes = 0;
    int files = 0;
};

// Of the stories the catalogue publishes, the one with the most bytes in its flat folder
// (the files a device stores; the thumbnail left out).
LargestStory largestStory() {
    LargestStory best;
    std::ifstream in(kContent / "catalogue.json");
    const nlohmann::json catalogue = nlohmann::json::parse(in, nullptr, false);
    if (catalogue.is_discarded() || !catalogue.contains("stories")) {
        return best;
    }
    for (const auto& entry : catalogue["stories"]) {
        LargestStory s{entry.value("pack", 0), entry.value("story", 0), 0, 0};
        char folder[16];
        std::snprintf(folder, sizeof folder, "%02d_%03d", s.pack, s.story);
        std::error_code ec;
        for (const auto& f : fs::directory_iterator(kContent / "stories" / folder, ec)) {
            if (f.path().filename().string().rfind("Story_", 0) == 0) {
                s.bytes += f.file_size();
                ++s.files;
            }
        }
        if (s.bytes > best.bytes) {
            best = s;
        }
    }
    return best;
}

// One server for the whole run, stopped when the program exits.
otogi::test::ContentServerProcess& contentServer() {
    static otogi::test::ContentServerProcess server;
    static const bool started = [] {
        const std::string store = (fs::temp_directory_path() / "otogi-bench-server").string();
        fs::remove_all(store);
        fs::create_directories(store);
        const bool ok = server.start(kContent.string(), store);
        if (!ok) {
            std::fprintf(stderr, "bench_update: otogi-server did not start over %s\n",
                         kContent.c_str());
        }
        return ok;
    }();
    (void)started;
    return server;
}

class Delegate : public layer::StoryDataDownloadingLayerDelegate {
public:
    void storyDataDownloadingCallbackSucceeded(int, int, bool) override { done = succeeded = true; }
    void storyDataDownloadingCallbackFailed() override { done = true; }
    bool done = false;
    bool succeeded = false;
};

std::vector<layer::StoryDataDownloadingLayer::DataFile> g_storyFiles;

// The application's frame loop on the real clock: one frame every 1/30 s.
void BM_StoryDownloadLargest(benchmark::State& state) {
    const LargestStory story = largestStory();
    otogi::test::ContentServerProcess& server = contentServer();
    if (story.files == 0 || server.url().empty()) {
        state.SkipWithError(
            "no built demo content or no server (ninja otogi_content otogi-server)");
        return;
    }
    Stage stage;
    engine::RealClock realClock;
    engine::Director::instance().setClock(&realClock);
    const auto frame = std::chrono::microseconds(33333);
    int files = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        freshDataDir("story", false);
        setServerBaseURL(server.url());
        Delegate delegate;
        engine::Ptr<layer::StoryDataDownloadingLayer> overlay =
            layer::StoryDataDownloadingLayer::create();
        overlay->setDelegate(&delegate);
        stage.scene->addChild(overlay);
        state.ResumeTiming();
        overlay->start(story.pack, story.story, false);
        const uint64_t firstFrame = engine::Director::instance().getTotalFrames();
        auto next = Clock::now();
        while (!delegate.done) {
            engine::Director::instance().mainLoop();
            next += frame;
            std::this_thread::sleep_until(next);
        }
        state.PauseTiming();
        frames += engine::Director::instance().getTotalFrames() - firstFrame;
        if (!delegate.succeeded) {
            state.SkipWithError("the story download failed");
        }
        files = overlay->totalDataNumber();
        g_storyFiles = overlay->dataFiles();
        overlay->finish();
        overlay->removeFromParent();
        state.ResumeTiming();
    }
    engine::Director::instance().setClock(&stage.backend->clock());
    engine::HttpClient::instance().shutdown();
    state.counters["files"] = files;
    state.counters["MB"] = double(story.bytes) / 1e6;
    state.counters["floor_s"] = files * 0.1;
    // 3 would be one 0.1 s poll per file at 30 frames a second.
    state.counters["frames_per_file"] =
        files ? double(frames) / double(files) / double(state.iterations()) : 0;
    state.counters["pack"] = story.pack;
    state.counters["story"] = story.story;
    engine::Settings::instance().close();
}

// The same files, one after another on this thread, with the worker's transfer alone: no
// poll, no frames. What the network and the server take.
void BM_StoryFilesTransferOnly(benchmark::State& state) {
    otogi::test::ContentServerProcess& server = contentServer();
    if (g_storyFiles.empty() || server.url().empty()) {
        state.SkipWithError("run BM_StoryDownloadLargest first (its file list is used)");
        return;
    }
    const std::string dir = freshDataDir("transfer", false);
    for (auto _ : state) {
        for (const auto& file : g_storyFiles) {
            general::ResourceDownloadSlot slot;
            slot.url = file.url;
            slot.path = dir + file.localName;
            general::resourceDownloadThread(slot);
            if (slot.result != 0) {
                state.SkipWithError(("transfer failed: " + file.url).c_str());
                break;
            }
        }
    }
    state.counters["files"] = double(g_storyFiles.size());
    engine::Settings::instance().close();
}

BENCHMARK(BM_UpdateTables10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sqlite3ToolInsertsTheSameRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sqlite3ToolStartOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoryDownloadLargest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_StoryFilesTransferOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The console table, then the comparisons (medians when repeated, else the one run).
class RatioReporter : public bench::TimeKeepingReporter {
protected:
    void kept(const Run& r) override {
        if (r.counters.count("floor_s")) {
            floor_ = r.counters.at("floor_s");
            files_ = r.counters.at("files");
        }
    }

public:
    void printRatios() const {
        const double tables = time("BM_UpdateTables10000");
        const double tool = time("BM_Sqlite3ToolInsertsTheSameRows");
        const double start = time("BM_Sqlite3ToolStartOnly");
        if (tables > 0 && tool > 0) {
            std::printf("\ncatalogue refresh, 10,000 records: updateTables %.1f ms, sqlite3 tool "
                        "%.1f ms (of which %.1f ms its start): ratio %.2f (%.2f without the "
                        "tool's start)\n",
                        tables, tool, start, tables / tool,
                        tool > start ? tables / (tool - start) : 0.0);
        }
        const double story = time("BM_StoryDownloadLargest");
        const double transfer = time("BM_StoryFilesTransferOnly");
        if (story > 0 && floor_ > 0) {
            std::printf("story download, %.0f files: %.2f s, floor %.2f s (files x 0.1 s): ratio "
                        "%.2f; the transfers alone %.2f s\n",
                        files_, story / 1000, floor_, story / 1000 / floor_, transfer / 1000);
        }
    }

private:
    double floor_ = 0;
    double files_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
