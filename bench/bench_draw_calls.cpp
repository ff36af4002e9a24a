// Draw calls in a window: a screen drawn by the engine against a bare loop that draws the
// very same quads sorted by texture (the fewest calls they can go out in), interleaved in one
// process, on the window backend (run it on a display; under Xvfb that is Mesa's software
// OpenGL, where every call costs CPU).
//
// Screens:
//   title  the title, reached as a reader reaches it: the logos, the catalogue update from a
//          loopback otogi-server over the built demo content, the day's news closed, the
//          guide's point announcements read
//   map    from there the start button, the day's recommended story closed, region 1 of the
//          map with its story icons and their name plates
//   story  a busy story page: pack 1 story 2 page 6 (the page, its objects, falling petals,
//          the text window, the menu button), opened as `otogi --story` opens it
//   page   bench_frame's page: 500 turned, tinted sprites of 4 pictures, shuffled, and 20
//          labels; its pictures packed into a sheet as the build packs the application's
//   page-tiny  the same page shrunk to 4 %: rasterising all but vanishes, the calls remain
//
// The screen is built, then held still: each measured engine frame is Director::drawFrame
// (visit, sprites, the renderer's batches, the geometry calls), each bare frame a clear and
// one geometry call per texture (with its blending and clip) holding all its quads, as the
// engine's own frame sent them; both end waiting for the GPU (a one-pixel read back).
// --no-atlases draws every picture from a texture of its own (the way the application drew
// before its pictures were packed).
//
//   bench_draw_calls [--screen NAME] [--runs N] [--frames N] [--window WxH] [--no-atlases]
//                    [--screenshot FILE]

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "AtlasBuilder.h"
#include "AtlasGroups.h"
#include "ContentServerProcess.h"
#include "DesktopHost.h"
#include "ScenarioDriver.h"
#include "StoryPreview.h"
#include "app/GameApp.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/Settings.h"
#include "engine/Sprite.h"
#include "engine/TextureCache.h"
#include "platform/Host.h"
#include "platform/ServerDomain.h"
#include "sdl/SdlBackend.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using engine::Renderer;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The way to the title and on to region 1 of the map, as the end-to-end scenarios take it.
const char* const kToTitle = R"(
until-scene TitleScene 60
wait 2.5
tap 639 625
wait 2.5
tap 640 300
wait 0.5
tap 640 300
wait 1.5
)";
const char* const kOnToMap = R"(
tap 639 534
until-scene MovingScene 5
until-scene StorySelectionScene 10
wait 3
tap 640 300
wait 1
tap 312 526
wait 1.5
tap 978 239
wait 4
)";

// A round picture with a soft rim and stripes (bench_frame's).
void writePicture(const fs::path& file, int w, int h, int seed) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    const float cx = w / 2.0f, cy = h / 2.0f, r = std::min(w, h) / 2.0f;
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < w; ++x) {
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            const float edge = std::clamp(r - d, 0.0f, 2.0f) / 2.0f;
            const bool stripe = ((x + y + seed * 7) / 8) % 2 == 0;
            uint8_t* p = row + x * 4;
            p[0] = uint8_t(255 - (x * 160 / w) - seed * 20);
            p[1] = uint8_t(80 + (y * 150 / h));
            p[2] = uint8_t(stripe ? 230 : 60 + seed * 40);
            p[3] = uint8_t(edge * (stripe ? 255 : 200));
        }
    }
    IMG_SavePNG(s, file.string().c_str());
    SDL_FreeSurface(s);
}

// bench_frame's page from pictures in `root`/images/android, packed there by the atlas tool.
engine::Ptr<engine::Scene> makePage(const fs::path& root, float shrink, std::string* error) {
    const fs::path dir = root / "images" / "android";
    fs::create_directories(dir);
    const int sizes[4][2] = {{64, 64}, {96, 80}, {112, 112}, {128, 128}};
    for (int i = 0; i < 4; ++i) {
        writePicture(dir / ("bench_" + std::to_string(i) + ".png"), sizes[i][0], sizes[i][1], i);
    }
    std::optional<atlas::AtlasGroups> groups =
        atlas::AtlasGroups::parse("page bench_*.png\n", error);
    atlas::AtlasBuilder::Options o;
    o.picturesDir = dir.string();
    o.maxSide = 2048;
    o.border = 1;
    atlas::AtlasBuilder::Report report;
    if (!groups || !atlas::AtlasBuilder::build(*groups, o, &report, error)) {
        return nullptr;
    }
    engine::FileUtils::instance().setResourceRoot(root.string());
    engine::FileUtils::instance().setSearchPaths({"images"});
    engine::FileUtils::instance().setSearchResolutionsOrder({"android"});

    engine::Ptr<engine::Scene> scene = engine::Scene::create();
    std::mt19937 rng(20240601);
    auto uniform = [&](float lo, float hi) {
        return lo + (hi - lo) * float(rng() >> 8) * (1.0f / 16777216.0f);
    };
    auto channel = [&](int lo) { return uint8_t(lo + int(rng() % unsigned(256 - lo))); };
    for (int i = 0; i < 500; ++i) {
        engine::Ptr<engine::Sprite> s =
            engine::Sprite::create("bench_" + std::to_string(rng() % 4) + ".png");
        if (!s) {
            *error = "cannot load the page's pictures";
            return nullptr;
        }
        s->setPosition({uniform(0, 1280), uniform(0, 720)});
        s->setRotation(uniform(0, 360));
        s->setScale(uniform(0.6f, 1.4f) * shrink);
        s->setColor(engine::Color3B(channel(96), channel(96), channel(96)));
        s->setOpacity(channel(160));
        scene->addChild(s);
    }
    static const char* const texts[] = {"むかしむかし、あるところに",
                                        "Once upon a time",
                                        "おじいさんとおばあさんが",
                                        "there lived an old man",
                                        "ももたろう",
                                        "Momotaro",
                                        "つぎのページへ",
                                        "Next page",
                                        "よみきかせ",
                                        "Read to me"};
    for (int i = 0; i < 20; ++i) {
        engine::Ptr<engine::Label> l = engine::Label::create(
            texts[i % 10], i % 2 == 0 ? "HiraKakuProN-W3" : "Arial-BoldMT", 28 + float(i % 5) * 4);
        if (!l) {
            *error = "cannot make a label";
            return nullptr;
        }
        l->setPosition({uniform(100, 1180), uniform(40, 680)});
        l->setRotation(uniform(-15, 15));
        l->setScale(shrink);
        l->setColor(engine::Color3B(channel(0), channel(0), channel(0)));
        scene->addChild(l);
    }
    return scene;
}

// The quads of one engine frame, one call per texture (with its blending and clip), in the
// order the textures first appear.
using BareCall = Renderer::SentCall;

std::vector<BareCall> sortByTexture(const std::vector<Renderer::SentCall>& sent, size_t* quads) {
    std::vector<BareCall> calls;
    std::map<std::tuple<SDL_Texture*, bool, bool, int, int, int, int>, size_t> byKey;
    *quads = 0;
    for (const Renderer::SentCall& c : sent) {
        const auto key = std::make_tuple(c.texture, c.blend, c.clipped, c.clipped ? c.clip.x : 0,
                                         c.clipped ? c.clip.y : 0, c.clipped ? c.clip.w : 0,
                                         c.clipped ? c.clip.h : 0);
        auto it = byKey.find(key);
        if (it == byKey.end()) {
            it = byKey.emplace(key, calls.size()).first;
            calls.push_back(BareCall{c.texture, c.blend, c.clipped, c.clip, {}, {}});
        }
        BareCall& b = calls[it->second];
        const int base = int(b.vertices.size());
        b.vertices.insert(b.vertices.end(), c.vertices.begin(), c.vertices.end());
        for (int i : c.indices) {
            b.indices.push_back(base + i);
        }
        *quads += c.indices.size() / 6;
    }
    return calls;
}

// Waits until the GPU has drawn everything sent.
void finish(SDL_Renderer* sdl) {
    SDL_RenderFlush(sdl);
    Uint32 pixel = 0;
    SDL_Rect one{0, 0, 1, 1};
    SDL_RenderReadPixels(sdl, &one, SDL_PIXELFORMAT_RGBA32, &pixel, 4);
}

void bareFrame(SDL_Renderer* sdl, const std::vector<BareCall>& calls) {
    SDL_Rect before;
    SDL_RenderGetClipRect(sdl, &before);
    const bool wasClipped = SDL_RenderIsClipEnabled(sdl);
    SDL_RenderSetClipRect(sdl, nullptr);
    SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
    SDL_RenderClear(sdl);
    for (const BareCall& c : calls) {
        SDL_RenderSetClipRect(sdl, c.clipped ? &c.clip : nullptr);
        const SDL_BlendMode mode = c.blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE;
        if (c.texture) {
            SDL_SetTextureBlendMode(c.texture, mode);
        } else {
            SDL_SetRenderDrawBlendMode(sdl, mode);
        }
        SDL_RenderGeometry(sdl, c.texture, c.vertices.data(), int(c.vertices.size()),
                           c.indices.data(), int(c.indices.size()));
    }
    // The engine's renderer knows what clip SDL has: leave it so.
    SDL_RenderSetClipRect(sdl, wasClipped ? &before : nullptr);
}

bool saveScreenshot(SDL_Renderer* sdl, const std::string& path) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(sdl, &w, &h);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    const bool ok =
        s && SDL_RenderReadPixels(sdl, nullptr, SDL_PIXELFORMAT_RGBA32, s->pixels, s->pitch) == 0 &&
        IMG_SavePNG(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

int usage() {
    std::fprintf(stderr,
                 "usage: bench_draw_calls [--screen title|map|story|page|page-tiny] [--runs N] "
                 "[--frames N] [--window WxH] [--no-atlases] [--screenshot FILE]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string screen = "map", screenshot;
    int runs = 9, frames = 30, width = 1280, height = 720;
    bool atlases = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool more = i + 1 < argc;
        if (arg == "--screen" && more) {
            screen = argv[++i];
        } else if (arg == "--runs" && more) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--frames" && more) {
            frames = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--window" && more) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 320 ||
                height < 180) {
                return usage();
            }
        } else if (arg == "--no-atlases") {
            atlases = false;
        } else if (arg == "--screenshot" && more) {
            screenshot = argv[++i];
        } else {
            return usage();
        }
    }
    const bool page = screen == "page" || screen == "page-tiny";
    if (!page && screen != "title" && screen != "map" && screen != "story") {
        return usage();
    }

    engine::setLogToStderr(false);
    const fs::path data =
        fs::temp_directory_path() / ("otogi-bench-draw-calls-" + std::to_string(getpid()));
    fs::remove_all(data);
    fs::create_directories(data / "store");
    struct Cleanup {
        fs::path dir;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup{data};
    engine::FileUtils& files = engine::FileUtils::instance();
    files.setWritablePath((data / "app").string());
    files.setResourceRoot(OTOGI_RESOURCE_DIR);
    engine::Settings::instance().open(files.writablePath() + "settings.json");
    engine::Application::setCurrentLanguage(engine::LanguageType::Japanese);
    engine::Director& d = engine::Director::instance();
    d.getTextureCache().setAtlasesEnabled(atlases);

    otogi::test::ContentServerProcess server;
    host::DesktopHost::Options hostOptions;
    hostOptions.urlOpener.clear();
    host::DesktopHost desktopHost(hostOptions);
    platform::installHost(&desktopHost);
    host::StoryPreview preview;
    std::string error;
    if (screen == "title" || screen == "map") {
        if (!server.start(OTOGI_CONTENT_DIR, (data / "store").string())) {
            std::fprintf(
                stderr,
                "bench_draw_calls: cannot start otogi-server (build it: ninja otogi-server)\n");
            return 1;
        }
        setServerBaseURL(server.url());
    } else if (screen == "story") {
        GameApp::setFirstSceneFactory([&]() -> engine::Ptr<engine::Scene> {
            if (!preview.prepare(std::string(OTOGI_CONTENT_DIR) + "/stories/01_002", 1, 2, 6,
                                 &error)) {
                return nullptr;
            }
            return preview.scene();
        });
    }

    engine::SdlBackend backend;
    engine::SdlBackend::Options windowOptions;
    windowOptions.title = "Otogi draw calls";
    windowOptions.windowSize = engine::Size(float(width), float(height));
    windowOptions.resizable = false;
    if (!backend.open(windowOptions)) {
        std::fprintf(stderr,
                     "bench_draw_calls: cannot open a window; run it on a display, e.g. "
                     "xvfb-run -a -s \"-screen 0 1280x720x24\" %s ...\n",
                     argv[0]);
        return 1;
    }
    // The screen is reached on the fixed-step clock, as fast as the machine allows.
    engine::FixedStepClock fixedClock;
    d.setClock(&fixedClock);
    d.setAnimationInterval(1.0 / 30);
    Renderer& renderer = backend.renderer();
    SDL_Renderer* sdl = renderer.sdl();
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(sdl, &info);

    if (page) {
        engine::Ptr<engine::Scene> scene =
            makePage(data / "page", screen == "page-tiny" ? 0.04f : 1.0f, &error);
        if (!scene) {
            std::fprintf(stderr, "bench_draw_calls: %s\n", error.c_str());
            return 1;
        }
        d.runWithScene(scene);
        d.step(2);
    } else {
        const engine::Size frame = d.getFrameSize();
        d.setDrawEveryFrame(false);
        nativeInit(int(frame.width), int(frame.height));
        if (screen == "story") {
            d.step(150); // the page on, the petals falling
        } else {
            host::ScenarioParse parsed =
                host::parseScenario(std::string(kToTitle) + (screen == "map" ? kOnToMap : ""));
            host::ScenarioDriver driver({}, data.string());
            if (!parsed.ok() || driver.run(parsed.commands) != 0) {
                std::fprintf(stderr, "bench_draw_calls: the way to the %s failed: %s%s\n",
                             screen.c_str(), parsed.error.c_str(), driver.failure().c_str());
                return 1;
            }
        }
        if (!error.empty()) {
            std::fprintf(stderr, "bench_draw_calls: %s\n", error.c_str());
            return 1;
        }
    }
    // Every frame drawn whole, however like the last.
    renderer.setSkipUnchangedFrames(false);
    d.drawFrame();
    std::vector<Renderer::SentCall> sent;
    renderer.setCallRecorder(&sent);
    d.drawFrame();
    renderer.setCallRecorder(nullptr);
    const int engineCalls = renderer.drawCalls();
    size_t quads = 0;
    const std::vector<BareCall> bare = sortByTexture(sent, &quads);
    if (!screenshot.empty()) {
        d.drawFrame();
        finish(sdl);
        saveScreenshot(sdl, screenshot);
    }

    std::vector<double> ratios, engineMs, bareMs;
    for (int r = 0; r < runs; ++r) {
        std::vector<double> e, b;
        auto engineSide = [&] {
            for (int f = 0; f < frames; ++f) {
                const auto t0 = Clock::now();
                d.drawFrame();
                finish(sdl);
                e.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
        };
        auto bareSide = [&] {
            for (int f = 0; f < frames; ++f) {
                const auto t0 = Clock::now();
                bareFrame(sdl, bare);
                finish(sdl);
                b.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
        };
        if (r % 2 == 0) {
            engineSide();
            bareSide();
        } else {
            bareSide();
            engineSide();
        }
        engineMs.push_back(median(e));
        bareMs.push_back(median(b));
        ratios.push_back(engineMs.back() / bareMs.back());
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf(
        "%-9s %4dx%-4d %-10s %-9s engine %7.3f ms  bare %7.3f ms  ratio %.3f / %.3f / %.3f  "
        "calls %3d (bare %3zu)  quads %4zu  textures held %zu (%.1f MB)\n",
        screen.c_str(), width, height, atlases ? "atlases" : "no-atlases", info.name,
        median(engineMs), median(bareMs), ratios.front(), median(ratios), ratios.back(),
        engineCalls, bare.size(), quads, d.getTextureCache().count(),
        double(d.getTextureCache().bytes()) / 1e6);
    if (!page) {
        nativeShutdown();
    }
    platform::installHost(nullptr);
    return 0;
}
