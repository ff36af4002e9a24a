// One frame of a busy page (500 turned, tinted sprites and 20 labels) drawn by the engine
// on the headless backend, against a bare loop that sends the very same quads straight to
// an identical software renderer. The engine's share of a frame is what it adds on top of
// SDL's rasterisation; the ratio printed at the end is engine time over bare time.
//
// Scenarios:
//   static  nothing changes between frames (transforms stay cached)
//   moving  every node gets a new position each frame (every transform is recomputed)
//   tiny    the static page shrunk to a few pixels per quad, so that rasterisation all but
//           vanishes and the per-quad overhead of either side shows
//
// Bare variants:
//   bare_per_quad    one SDL_RenderGeometry call per quad, in the engine's drawing order
//   bare_by_texture  one call per texture with all its quads (the best batching can do;
//                    the order changes, so overlaps may come out differently)

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "TimeKeepingReporter.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "headless/HeadlessBackend.h"

namespace {

using namespace engine;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kSprites = 500;
constexpr int kLabels = 20;
constexpr float kTinyScale = 0.04f;

enum class Scenario { Static, Moving, Tiny };

const char* scenarioName(Scenario s) {
    switch (s) {
    case Scenario::Static:
        return "static";
    case Scenario::Moving:
        return "moving";
    case Scenario::Tiny:
        return "tiny";
    }
    return "?";
}

// A round picture with a soft rim, a gradient and stripes, so that sampling, tinting and
// blending all do real work.
SDL_Surface* makePicture(int w, int h, int seed) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        return nullptr;
    }
    float cx = w / 2.0f, cy = h / 2.0f, r = std::min(w, h) / 2.0f;
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < w; ++x) {
            float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            float edge = std::clamp(r - d, 0.0f, 2.0f) / 2.0f;
            bool stripe = ((x + y + seed * 7) / 8) % 2 == 0;
            uint8_t* p = row + x * 4;
            p[0] = uint8_t(255 - (x * 160 / w) - seed * 20);
            p[1] = uint8_t(80 + (y * 150 / h));
            p[2] = uint8_t(stripe ? 230 : 60 + seed * 40);
            p[3] = uint8_t(edge * (stripe ? 255 : 200));
        }
    }
    return s;
}

// A frame counter turned into a small, deterministic offset per node.
Vec2 wobble(int frame, size_t i) {
    return {float(int((frame * 7 + i * 13) % 61) - 30), float(int((frame * 5 + i * 11) % 41) - 20)};
}

struct Item {
    size_t texture = 0; // index into the texture lists of both sides
    Vec2 base;
    float rotation = 0;
    float scale = 1;
    Color3B color;
    uint8_t opacity = 255;
    Size size;
};

// Both sides of the comparison built from one list of items: the engine's scene on the
// headless backend, and the bare renderer with copies of the same pictures.
class FrameWorld {
public:
    explicit FrameWorld(Scenario scenario);
    ~FrameWorld();
    FrameWorld(const FrameWorld&) = delete;
    FrameWorld& operator=(const FrameWorld&) = delete;

    bool ok() const { return ok_; }
    void engineFrame();
    void bareFrame(bool byTexture);
    int engineDrawCalls() const { return backend_->renderer().drawCalls(); }
    int bareDrawCalls(bool byTexture) const {
        return byTexture ? int(batchVertices_.size()) : int(items_.size());
    }
    // Pixels (of the whole frame) in which the last engine and bare frames differ.
    long differingPixels() const;

private:
    void moveEngineNodes();
    void computeBareVertices(int frame);

    Scenario scenario_;
    bool ok_ = false;
    std::unique_ptr<HeadlessBackend> backend_;
    Ptr<Scene> scene_;
    std::vector<Ptr<Sprite>> nodes_;
    std::vector<Item> items_;
    int engineFrame_ = 0;

    SDL_Surface* bareSurface_ = nullptr;
    SDL_Renderer* bareSdl_ = nullptr;
    std::vector<SDL_Texture*> bareTextures_;
    std::vector<SDL_Vertex> quadVertices_;               // 4 per item, output pixels, item order
    std::vector<std::vector<SDL_Vertex>> batchVertices_; // per texture
    std::vector<std::vector<int>> batchIndices_;
    std::vector<std::vector<size_t>> batchItems_;
    int bareFrame_ = 0;
};

FrameWorld::FrameWorld(Scenario scenario) : scenario_(scenario) {
    Director& d = Director::instance();
    d.reset();
    backend_ = std::make_unique<HeadlessBackend>(Size(kWidth, kHeight));
    d.setAnimationInterval(1.0 / 30);
    scene_ = Scene::create();

    bareSurface_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGBA32);
    bareSdl_ = bareSurface_ ? SDL_CreateSoftwareRenderer(bareSurface_) : nullptr;
    if (!bareSdl_) {
        log("bench_frame: cannot create the bare renderer: %s", SDL_GetError());
        return;
    }
    SDL_SetRenderDrawBlendMode(bareSdl_, SDL_BLENDMODE_BLEND);

    // The bare side gets its own upload of exactly the pixels the engine will upload.
    std::vector<Texture2D*> engineTextures;
    auto adopt = [&](Texture2D* t) -> size_t {
        auto it = std::find(engineTextures.begin(), engineTextures.end(), t);
        if (it != engineTextures.end()) {
            return size_t(it - engineTextures.begin());
        }
        SDL_Texture* bare =
            SDL_CreateTextureFromSurface(bareSdl_, const_cast<SDL_Surface*>(t->pixels()));
        SDL_SetTextureBlendMode(bare, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(bare, SDL_ScaleModeLinear);
        engineTextures.push_back(t);
        bareTextures_.push_back(bare);
        return engineTextures.size() - 1;
    };

    const int sizes[4][2] = {{64, 64}, {96, 80}, {112, 112}, {128, 128}};
    std::vector<Ptr<Texture2D>> pictures;
    for (int i = 0; i < 4; ++i) {
        pictures.push_back(Texture2D::createWithSurface(makePicture(sizes[i][0], sizes[i][1], i)));
    }

    std::mt19937 rng(20240601);
    auto uniform = [&](float lo, float hi) {
        return lo + (hi - lo) * float(rng() >> 8) * (1.0f / 16777216.0f);
    };
    auto channel = [&](int lo) { return uint8_t(lo + int(rng() % unsigned(256 - lo))); };
    const float shrink = scenario_ == Scenario::Tiny ? kTinyScale : 1.0f;

    for (int i = 0; i < kSprites; ++i) {
        Ptr<Texture2D> t = pictures[rng() % pictures.size()];
        Ptr<Sprite> s = Sprite::createWithTexture(t);
        Item it;
        it.texture = adopt(t.get());
        it.base = {uniform(0, kWidth), uniform(0, kHeight)};
        it.rotation = uniform(0, 360);
        it.scale = uniform(0.6f, 1.4f) * shrink;
        it.color = Color3B(channel(96), channel(96), channel(96));
        it.opacity = channel(160);
        nodes_.push_back(s);
        items_.push_back(it);
    }

    static const char* const texts[] = {
        "むかしむかし、あるところに",
        "Once upon a time",
        "おじいさんとおばあさんが",
        "there lived an old man",
        "ももたろう",
        "Momotaro",
        "つぎのページへ",
        "Next page",
        "よみきかせ",
        "Read to me",
        "おしまい",
        "The End",
        "きびだんご、ひとつください",
        "One millet dumpling, please",
        "おにがしまへ しゅっぱつ！",
        "Off to Demon Island!",
        "いぬ・さる・きじ",
        "A dog, a monkey and a pheasant",
        "もういちど よむ",
        "Read it again",
    };
    for (int i = 0; i < kLabels; ++i) {
        const char* font = i % 2 == 0 ? "HiraKakuProN-W3" : "Arial-BoldMT";
        Ptr<Label> l = Label::create(texts[i], font, 28 + float(i % 5) * 4);
        if (!l || !l->getTexture() || !l->getTexture()->pixels()) {
            log("bench_frame: cannot make the label \"%s\"", texts[i]);
            return;
        }
        Item it;
        it.texture = adopt(l->getTexture());
        it.base = {uniform(100, kWidth - 100), uniform(40, kHeight - 40)};
        it.rotation = uniform(-15, 15);
        it.scale = shrink;
        it.color = Color3B(channel(0), channel(0), channel(0));
        it.opacity = 255;
        nodes_.push_back(l);
        items_.push_back(it);
    }

    for (size_t i = 0; i < nodes_.size(); ++i) {
        Sprite* n = nodes_[i].get();
        Item& it = items_[i];
        n->setPosition(it.base);
        n->setRotation(it.rotation);
        n->setScale(it.scale);
        n->setColor(it.color);
        n->setOpacity(it.opacity);
        it.size = n->getContentSize();
        scene_->addChild(nodes_[i]);
    }
    if (scenario_ == Scenario::Moving) {
        scene_->schedule([this](float) { moveEngineNodes(); }, "move");
    }
    d.runWithScene(scene_);

    batchVertices_.resize(bareTextures_.size());
    batchIndices_.resize(bareTextures_.size());
    batchItems_.resize(bareTextures_.size());
    for (size_t i = 0; i < items_.size(); ++i) {
        size_t t = items_[i].texture;
        int base = int(batchItems_[t].size()) * 4;
        for (int k : {0, 1, 2, 1, 3, 2}) {
            batchIndices_[t].push_back(base + k);
        }
        batchItems_[t].push_back(i);
        batchVertices_[t].resize(batchItems_[t].size() * 4);
    }
    quadVertices_.resize(items_.size() * 4);
    computeBareVertices(0);
    ok_ = true;
}

FrameWorld::~FrameWorld() {
    nodes_.clear();
    scene_.reset();
    backend_.reset();
    Director::instance().reset();
    for (SDL_Texture* t : bareTextures_) {
        SDL_DestroyTexture(t);
    }
    if (bareSdl_) {
        SDL_DestroyRenderer(bareSdl_);
    }
    if (bareSurface_) {
        SDL_FreeSurface(bareSurface_);
    }
}

void FrameWorld::moveEngineNodes() {
    for (size_t i = 0; i < nodes_.size(); ++i) {
        nodes_[i]->setPosition(items_[i].base + wobble(engineFrame_, i));
    }
    ++engineFrame_;
}

// What any renderer of turned, scaled sprites has to compute: the corners through the
// node's transform (anchor at the centre), flipped to output rows, with colour and
// texture coordinates.
void FrameWorld::computeBareVertices(int frame) {
    for (size_t i = 0; i < items_.size(); ++i) {
        const Item& it = items_[i];
        Vec2 pos = it.base;
        if (scenario_ == Scenario::Moving) {
            pos += wobble(frame, i);
        }
        float ax = it.size.width / 2, ay = it.size.height / 2;
        float c = 1, s = 0;
        if (it.rotation != 0) {
            double radians = -double(it.rotation) * M_PI / 180.0;
            c = float(std::cos(radians));
            s = float(std::sin(radians));
        }
        float a = c * it.scale, b = s * it.scale, cc = -s * it.scale, dd = c * it.scale;
        float tx = pos.x - (a * ax + cc * ay), ty = pos.y - (b * ax + dd * ay);
        const float xs[4] = {0, it.size.width, 0, it.size.width};
        const float ys[4] = {0, 0, it.size.height, it.size.height};
        const float us[4] = {0, 1, 0, 1};
        const float vs[4] = {1, 1, 0, 0};
        SDL_Color col{it.color.r, it.color.g, it.color.b, it.opacity};
        for (int k = 0; k < 4; ++k) {
            float x = a * xs[k] + cc * ys[k] + tx;
            float y = b * xs[k] + dd * ys[k] + ty;
            quadVertices_[i * 4 + k] = SDL_Vertex{{x, kHeight - y}, col, {us[k], vs[k]}};
        }
    }
}

void FrameWorld::engineFrame() {
    Director::instance().step(1);
    // Whatever SDL may still hold queued is part of the frame.
    SDL_RenderFlush(backend_->renderer().sdl());
}

void FrameWorld::bareFrame(bool byTexture) {
    if (scenario_ == Scenario::Moving) {
        computeBareVertices(bareFrame_);
    }
    ++bareFrame_;
    SDL_SetRenderDrawColor(bareSdl_, 0, 0, 0, 255);
    SDL_RenderClear(bareSdl_);
    const SDL_Rect all{0, 0, kWidth, kHeight};
    SDL_RenderSetClipRect(bareSdl_, &all);
    if (byTexture) {
        for (size_t t = 0; t < batchItems_.size(); ++t) {
            std::vector<SDL_Vertex>& v = batchVertices_[t];
            for (size_t q = 0; q < batchItems_[t].size(); ++q) {
                std::copy_n(&quadVertices_[batchItems_[t][q] * 4], 4, &v[q * 4]);
            }
            SDL_RenderGeometry(bareSdl_, bareTextures_[t], v.data(), int(v.size()),
                               batchIndices_[t].data(), int(batchIndices_[t].size()));
        }
    } else {
        static const int quad[6] = {0, 1, 2, 1, 3, 2};
        for (size_t i = 0; i < items_.size(); ++i) {
            SDL_RenderGeometry(bareSdl_, bareTextures_[items_[i].texture], &quadVertices_[i * 4], 4,
                               quad, 6);
        }
    }
    SDL_RenderSetClipRect(bareSdl_, nullptr);
    SDL_RenderFlush(bareSdl_);
}

long FrameWorld::differingPixels() const {
    const SDL_Surface* e = backend_->frame();
    const SDL_Surface* b = bareSurface_;
    long n = 0;
    for (int y = 0; y < kHeight; ++y) {
        const auto* re = static_cast<const uint32_t*>(e->pixels) + y * (e->pitch / 4);
        const auto* rb = static_cast<const uint32_t*>(b->pixels) + y * (b->pitch / 4);
        for (int x = 0; x < kWidth; ++x) {
            n += re[x] != rb[x];
        }
    }
    return n;
}

void setCommonCounters(benchmark::State& state, int drawCalls) {
    state.counters["quads"] = double(kSprites + kLabels);
    state.counters["draw_calls"] = drawCalls;
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void benchEngine(benchmark::State& state, Scenario scenario) {
    FrameWorld world(scenario);
    if (!world.ok()) {
        state.SkipWithError("could not build the page");
        return;
    }
    // The first frame uploads the textures; compare it with the bare frame drawing the
    // same quads, so a wrong baseline cannot go unnoticed.
    world.engineFrame();
    world.bareFrame(false);
    long differing = world.differingPixels();
    for (auto _ : state) {
        world.engineFrame();
    }
    setCommonCounters(state, world.engineDrawCalls());
    state.counters["px_differing_from_bare"] = double(differing);
}

void benchBare(benchmark::State& state, Scenario scenario, bool byTexture) {
    FrameWorld world(scenario);
    if (!world.ok()) {
        state.SkipWithError("could not build the page");
        return;
    }
    world.bareFrame(byTexture);
    for (auto _ : state) {
        world.bareFrame(byTexture);
    }
    setCommonCounters(state, world.bareDrawCalls(byTexture));
}

// The console table as usual, then the engine/bare ratios per scenario (the median when
// the runs were repeated, else the one run), in real time.
class RatioReporter : public bench::TimeKeepingReporter {
public:
    void printRatios() const {
        std::printf("\nengine / bare, real time per frame (aim: engine <= 1.3 x bare per quad)\n");
        for (Scenario s : {Scenario::Static, Scenario::Moving, Scenario::Tiny}) {
            std::string prefix = std::string("frame/") + scenarioName(s) + "/";
            double engine = time(prefix + "engine");
            double perQuad = time(prefix + "bare_per_quad");
            double byTexture = time(prefix + "bare_by_texture");
            if (engine <= 0) {
                continue;
            }
            std::printf("  %-7s engine %9.1f us", scenarioName(s), engine);
            if (perQuad > 0) {
                std::printf(" | bare per quad %9.1f us, ratio %.3f", perQuad, engine / perQuad);
            }
            if (byTexture > 0) {
                std::printf(" | bare by texture %9.1f us, ratio %.3f", byTexture,
                            engine / byTexture);
            }
            std::printf("\n");
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    for (Scenario s : {Scenario::Static, Scenario::Moving, Scenario::Tiny}) {
        std::string prefix = std::string("frame/") + scenarioName(s) + "/";
        benchmark::RegisterBenchmark((prefix + "engine").c_str(),
                                     [s](benchmark::State& st) { benchEngine(st, s); })
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((prefix + "bare_per_quad").c_str(),
                                     [s](benchmark::State& st) { benchBare(st, s, false); })
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((prefix + "bare_by_texture").c_str(),
                                     [s](benchmark::State& st) { benchBare(st, s, true); })
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    }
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
