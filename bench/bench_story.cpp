// The story page's hot paths: setting up a page of 30 objects from its files, one frame
// of a busy page (30 objects in touch mode, the falling effect with 40 pictures, a text
// reveal in progress) on the headless backend against the 33 ms frame budget, and the
// layout of a 14-line kanji text block with ruby.

#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Settings.h"
#include "headless/HeadlessBackend.h"
#include "layer/page/FallEffect.h"
#include "layer/page/TalePageLayer.h"
#include "platform/PlatformInterface1.h"
#include "sprite/TaleTextWindow.h"

namespace {

using namespace engine;

// These numbers go both into the file names PageFiles writes and into the setPageData calls, so
// the two stay in step when one is changed.
constexpr int kPack = 1, kTale = 1, kPage = 1;
constexpr int kObjects = 30;

// The temporary stream is closed at the end of the statement, so the file is complete on return.
// Binary mode keeps each "\n" a single byte on every platform.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The Uint8 casts wrap, which gives each object its own fill: seed 5 makes red 265 - 256 = 9 and
// green 485 - 256 = 229.
void writePicture(const std::string& path, int w, int h, Uint32 seed) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, Uint8(seed * 53), Uint8(seed * 97), 180, 255));
    IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
}

// Formats with three conversions simply ignore d, which printf allows; results are cut at 63
// characters.
std::string name(const char* fmt, int a, int b, int c, int d = 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a, b, c, d);
    return buf;
}

// A 14-line block: every other character a kanji with its reading.
std::string kanjiBlock(int lines) {
    // The breaks go between lines only, so 14 lines carry 13 of them and a split at the breaks
    // gives 14 pieces, none empty.
    std::string text;
    for (int i = 0; i < lines; ++i) {
        if (i) {
            text += "<br>";
        }
        text += "むかし<RUBY|2|むかし>昔々、<COLOR|0xff8080>桃太郎<COLOR|0xffffff>は<RUBY|1|やま>山へ<RUBY|1|い>行きました。";
    }
    return text;
}

// The page files in a fresh writable directory: 30 objects that answer taps, a script
// that starts touch mode, the falling effect with 40 pictures and a long text.
struct PageFiles {
    PageFiles() {
        // The path is fixed, so whatever an interrupted run left there is cleared before anything
        // is written.
        dir = (std::filesystem::temp_directory_path() / "otogi-bench-story").string();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        FileUtils::instance().setWritablePath(dir);
        Settings::instance().open(dir + "/settings.json");
        // File names are appended straight to this string, so it has to end in a separator, which
        // dir itself does not.
        std::string d = FileUtils::instance().writablePath();
        SDL_Surface* page = SDL_CreateRGBSurfaceWithFormat(0, 1080, 720, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_FillRect(page, nullptr, SDL_MapRGBA(page->format, 200, 220, 180, 255));
        IMG_SaveJPG(page, (d + name("Story_%02d_%03d_%02d_Page.jpg", kPack, kTale, kPage)).c_str(), 85);
        SDL_FreeSurface(page);
        std::string objects;
        for (int i = 1; i <= kObjects; ++i) {
            writePicture(d + name("Story_%02d_%03d_%02d_%02d_Obj.png", kPack, kTale, kPage, i), 96, 96, Uint32(i));
            // A grid of six columns, 75 apart across and 55 down: object 1 lands at 40,40, object
            // 8 at 115,95 and object 30 at 415,260.
            int x = 40 + (i - 1) % 6 * 75, y = 40 + (i - 1) / 6 * 55;
            // One line per object, its number first and then fields split by bars. Object 8 gives
            // 8|1,40,40|2,115,95|3,96|5,1|6,8|7,1|8,-1,-1,-1|15,8.
            objects += std::to_string(i) + "|1,40,40|2," + std::to_string(x) + "," + std::to_string(y) +
                       "|3," + std::to_string(i * 12) + "|5,1|6," + std::to_string(i) +
                       "|7,1|8,-1,-1,-1|15," + std::to_string(i) + "\n";
        }
        writeText(d + name("Story_%02d_%03d_%02d_Obj.dat", kPack, kTale, kPage), objects);
        writeText(d + name("Story_%02d_%03d_%02d_Scr.dat", kPack, kTale, kPage),
                  "0|2,1,2,3\n1|33,3|35,1\n2|85,40,1,5,4,20\n3|3,0,-1\n");
        std::string text = kanjiBlock(14) + "\n";
        // The same text goes under all three variant numbers, so the amount of text does not
        // depend on which one is read.
        for (int v = 0; v <= 2; ++v) {
            writeText(d + name("Story_%02d_%03d_%02d_Txt_%02d.dat", kPack, kTale, kPage, v), text);
        }
    }
    ~PageFiles() { std::filesystem::remove_all(dir); }
    std::string dir;
};

struct Stage {
    Stage() {
        setLogToStderr(false);
        // The director is shared by all benchmarks in the process, so each stage starts by
        // resetting it.
        Director::instance().reset();
        backend = std::make_unique<HeadlessBackend>(Size(1280, 720));
        Director::instance().setAnimationInterval(1.0 / 30);
        PlatformInterface1::setResolution(6);
        Application::setCurrentLanguage(LanguageType::Japanese);
        Settings::instance().setBool("UDKeyTaleDispJapaneseKanjiTextMode", true);
        scene = Scene::create();
        Director::instance().runWithScene(scene);
    }
    // Members are destroyed only after this body, so without the explicit resets the director
    // would be reset while the backend was still alive.
    ~Stage() {
        scene.reset();
        backend.reset();
        Director::instance().reset();
    }
    std::unique_ptr<HeadlessBackend> backend;
    Ptr<Scene> scene;
};

// The files are written before the loop and are not timed. One layer is reused, so every pass
// after the first also replaces the page set before it.
void BM_SetPageData30Objects(benchmark::State& state) {
    Stage stage;
    PageFiles files;
    Ptr<layer::TalePageLayer> page = layer::TalePageLayer::create();
    stage.scene->addChild(page);
    for (auto _ : state) {
        page->setPageData(kPack, kTale, kPage);
    }
    state.counters["objects"] = kObjects;
}
BENCHMARK(BM_SetPageData30Objects)->Unit(benchmark::kMillisecond);

void BM_BusyPageFrame(benchmark::State& state) {
    Stage stage;
    PageFiles files;
    Ptr<layer::TalePageLayer> page = layer::TalePageLayer::create();
    stage.scene->addChild(page);
    page->setPageData(kPack, kTale, kPage);
    page->startPage();
    // At 30 frames a second 150 steps are 5 s, time for about 50 pictures, more than the 40 the
    // effect needs.
    Director::instance().step(150); // the effect full (a new picture every 0.1 s), text under way
    for (auto _ : state) {
        Director::instance().step(1);
    }
    state.counters["budget_ms"] = 1000.0 / 30;
    // Read after the timed loop, these counters show whether the page was still busy when the
    // measuring ended.
    state.counters["falling"] = double(page->getFallEffect()->getActiveObjects().size());
    state.counters["text_mode"] = page->getTextWindow()->getDispTextMode();
    state.counters["control_mode"] = page->getPageControlMode();
}
// CPU time is summed over all threads of the process, while wall time decides the iteration count,
// since the frame budget is a wall time.
BENCHMARK(BM_BusyPageFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_Layout14LineKanjiWithRuby(benchmark::State& state) {
    Stage stage;
    std::vector<std::string> lines;
    std::string block = kanjiBlock(14);
    // Cuts the block at each break, skipping its 4 characters; the piece after the last break is
    // stored before the loop ends.
    for (size_t at = 0;;) {
        size_t br = block.find("<br>", at);
        lines.push_back(block.substr(at, br == std::string::npos ? std::string::npos : br - at));
        if (br == std::string::npos) {
            break;
        }
        at = br + 4;
    }
    Ptr<sprite::TaleTextWindow> window = sprite::TaleTextWindow::create();
    for (auto _ : state) {
        auto made = window->makeTextLine(lines);
        // Keeps the compiler from dropping a layout whose result is otherwise unused.
        benchmark::DoNotOptimize(made);
    }
    state.counters["lines"] = double(lines.size());
}
BENCHMARK(BM_Layout14LineKanjiWithRuby)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
