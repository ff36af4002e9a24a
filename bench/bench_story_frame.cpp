// A busy story frame drawn by the software renderer, against the 33 ms budget of a 30 fps
// frame: the story scene on a demo page while its petals fall (pack 1 story 2 page 6 of the
// built demo content, opened the way `otogi --story` opens it), stepped headless on the
// fixed-step clock with drawing on.
//
// Each run times --frames frames twice, interleaved frame by frame: once the way the
// renderer draws today and once with its opaque shortcuts off (every quad blended, nothing
// left out), and reports the median frame of each; the figures are min / median / max over
// the runs, and the ratio is frame / budget. The pixels of the two ways are compared on
// every run (px_differing must be 0).
//
//   bench_story_frame [--runs N] [--frames N] [--story DIR PACK STORY PAGE] [--warmup FRAMES]
//                     [--screenshot FILE]

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "DesktopHost.h"
#include "StoryPreview.h"
#include "app/GameApp.h"
#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/Settings.h"
#include "headless/HeadlessBackend.h"
#include "platform/Host.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr double kBudgetMs = 1000.0 / 30;

double frameMs(engine::Director& d) {
    const auto t0 = Clock::now();
    d.step(1);
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Spread {
    double min, median, max;
};
Spread spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), median(v), v.back()};
}

// Pixels in which two frames (RGBA32, same size) differ.
long differing(const SDL_Surface* a, const SDL_Surface* b) {
    long n = 0;
    for (int y = 0; y < a->h; ++y) {
        const auto* ra = static_cast<const Uint32*>(a->pixels) + size_t(y) * a->pitch / 4;
        const auto* rb = static_cast<const Uint32*>(b->pixels) + size_t(y) * b->pitch / 4;
        for (int x = 0; x < a->w; ++x) {
            n += ra[x] != rb[x];
        }
    }
    return n;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 5, frames = 60, warmup = 150;
    std::string storyDir = std::string(OTOGI_CONTENT_DIR) + "/stories/01_002";
    int pack = 1, story = 2, page = 6;
    std::string screenshot;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--frames" && i + 1 < argc) {
            frames = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--warmup" && i + 1 < argc) {
            warmup = std::max(0, std::atoi(argv[++i]));
        } else if (arg == "--story" && i + 4 < argc) {
            storyDir = argv[++i];
            pack = std::atoi(argv[++i]);
            story = std::atoi(argv[++i]);
            page = std::atoi(argv[++i]);
        } else if (arg == "--screenshot" && i + 1 < argc) {
            screenshot = argv[++i];
        } else {
            std::fprintf(stderr, "usage: bench_story_frame [--runs N] [--frames N] [--warmup N] "
                                 "[--story DIR PACK STORY PAGE] [--screenshot FILE]\n");
            return 2;
        }
    }

    engine::setLogToStderr(false);
    const fs::path data = fs::temp_directory_path() / "otogi-bench-story-frame";
    fs::remove_all(data);
    fs::create_directories(data);
    engine::FileUtils::instance().setWritablePath(data.string());
    engine::FileUtils::instance().setResourceRoot(OTOGI_RESOURCE_DIR);
    engine::Settings::instance().open(engine::FileUtils::instance().writablePath() +
                                      "settings.json");
    engine::Application::setCurrentLanguage(engine::LanguageType::Japanese);
    host::DesktopHost::Options hostOptions;
    hostOptions.urlOpener.clear();
    host::DesktopHost desktopHost(hostOptions);
    platform::installHost(&desktopHost);
    host::StoryPreview preview;
    std::string error;
    GameApp::setFirstSceneFactory([&]() -> engine::Ptr<engine::Scene> {
        if (!preview.prepare(storyDir, pack, story, page, &error)) {
            return nullptr;
        }
        return preview.scene();
    });

    engine::HeadlessBackend backend(engine::Size(1280, 720));
    engine::Director& d = engine::Director::instance();
    nativeInit(1280, 720);
    d.setDrawEveryFrame(false);
    d.step(warmup); // the scene faded in, the page on, the petals falling
    if (!error.empty()) {
        std::fprintf(stderr, "bench_story_frame: %s\n", error.c_str());
        return 1;
    }
    d.setDrawEveryFrame(true);
    engine::Renderer& renderer = backend.renderer();

    std::printf("busy story frame (pack %d story %d page %d), software renderer, 1280x720, "
                "%d runs of %d frames\n",
                pack, story, page, runs, frames);
    std::vector<double> now, plain, gain;
    long worstDiff = 0;
    int calls = 0, culled = 0;
    for (int r = 0; r < runs; ++r) {
        std::vector<double> a, b;
        for (int f = 0; f < frames; ++f) {
            renderer.setOpaqueShortcuts(true);
            a.push_back(frameMs(d));
            calls = renderer.drawCalls();
            culled = renderer.culledBatches();
            renderer.setOpaqueShortcuts(false);
            b.push_back(frameMs(d));
        }
        // The same moment drawn both ways.
        SDL_Surface* plainFrame = SDL_DuplicateSurface(backend.frame());
        renderer.setOpaqueShortcuts(true);
        d.drawFrame();
        worstDiff = std::max(worstDiff, differing(plainFrame, backend.frame()));
        SDL_FreeSurface(plainFrame);
        now.push_back(median(a));
        plain.push_back(median(b));
        gain.push_back(now.back() / plain.back());
    }
    renderer.setOpaqueShortcuts(true);
    // Where the frame goes: the same frames again, logic only, then the drawing alone.
    {
        std::vector<double> logic, draw;
        d.setDrawEveryFrame(false);
        for (int f = 0; f < frames; ++f) {
            logic.push_back(frameMs(d));
            const auto t0 = Clock::now();
            d.drawFrame();
            draw.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        d.setDrawEveryFrame(true);
        std::printf("of a frame: logic %.2f ms, drawing %.2f ms (medians)\n", median(logic),
                    median(draw));
    }
    if (!screenshot.empty()) {
        d.drawFrame();
        backend.saveScreenshot(screenshot);
    }
    const Spread n = spread(now), p = spread(plain);
    std::printf("%-34s %6.2f / %6.2f / %6.2f ms   ratio to the 33.3 ms budget %.3f / %.3f / %.3f\n",
                "frame (min / median / max):", n.min, n.median, n.max, n.min / kBudgetMs,
                n.median / kBudgetMs, n.max / kBudgetMs);
    std::printf("%-34s %6.2f / %6.2f / %6.2f ms   ratio to the 33.3 ms budget %.3f / %.3f / %.3f\n",
                "frame, shortcuts off:", p.min, p.median, p.max, p.min / kBudgetMs,
                p.median / kBudgetMs, p.max / kBudgetMs);
    const Spread g = spread(gain);
    std::printf("%-34s %.3f / %.3f / %.3f\n", "frame / frame with shortcuts off:", g.min, g.median,
                g.max);
    std::printf("draw calls %d, batches left out %d, px_differing %ld\n", calls, culled, worstDiff);
    nativeShutdown();
    return worstDiff == 0 ? 0 : 1;
}
