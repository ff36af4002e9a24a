// One Director::step(1) with thousands of running actions or timers. The "nodraw" runs
// take the renderer out after the headless backend installed it, so the frame is only the
// stepping (scheduler, actions, the main-thread queue, the simulated sound); the "draw"
// runs keep it and draw the same nodes (small sprites) for comparison. "idle" is the same
// tree with nothing running: its nodraw time is the empty frame, its draw time what the
// drawing alone costs.
//
// lifecycle/end_scene/...: ending a scene of n nodes that each run an action or a timer
// (what leaving a page costs), for a few n, with the growth the library fits to them.

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/Actions.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "headless/HeadlessBackend.h"

namespace {

using namespace engine;

// Long enough that no interval action ends while it is measured.
constexpr double kForever = 1e9;

struct Setup {
    const char* name;
    int nodes;
    // What each node runs; returns the number of actions or timers it started.
    std::function<int(Sprite&)> start;
};

int tickCount = 0;

const std::vector<Setup>& setups() {
    static const std::vector<Setup> list = {
        {"idle/10000_nodes", 10000, [](Sprite&) { return 0; }},
        {"actions/MoveBy/10000_nodes_x1", 10000,
         [](Sprite& s) {
             s.runAction(MoveBy::create(kForever, {300, 200}));
             return 1;
         }},
        {"actions/mixed/1000_nodes_x10", 1000,
         [](Sprite& s) {
             for (int k = 0; k < 10; ++k) {
                 switch (k % 4) {
                 case 0:
                     s.runAction(MoveBy::create(kForever, {300, 200}));
                     break;
                 case 1:
                     s.runAction(RotateBy::create(kForever, 720));
                     break;
                 case 2:
                     s.runAction(ScaleTo::create(kForever, 1.5f));
                     break;
                 default:
                     s.runAction(FadeTo::create(kForever, 64));
                     break;
                 }
             }
             return 10;
         }},
        // Short steps, so the sequences hand over and the loops restart while measured.
        {"actions/RepeatForever_Sequence/10000_nodes_x1", 10000,
         [](Sprite& s) {
             s.runAction(RepeatForever::create(
                 Sequence::create({MoveBy::create(0.25, {8, 0}), RotateBy::create(0.25, 90)})));
             return 1;
         }},
        {"scheduler/timers_every_frame/10000_nodes_x1", 10000,
         [](Sprite& s) {
             s.schedule([](float) { ++tickCount; }, "tick");
             return 1;
         }},
        {"scheduler/scheduleUpdate/10000_nodes_x1", 10000,
         [](Sprite& s) {
             s.scheduleUpdate();
             return 1;
         }},
    };
    return list;
}

// The tree for one setup, kept between the calls the library makes to one benchmark (it
// calls several times to settle on an iteration count): taking down thousands of nodes
// with running actions is itself slow (see lifecycle/ below), and only the step is timed.
class World {
public:
    World(const Setup& setup, bool draw) : setup_(&setup), draw_(draw) {
        setLogToStderr(false);
        Director& d = Director::instance();
        d.reset();
        backend_ = std::make_unique<HeadlessBackend>(Size(1280, 720));
        d.setAnimationInterval(1.0 / 30);
        if (!draw) {
            d.setRenderer(nullptr);
        }
        SDL_Surface* pic = SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_FillRect(pic, nullptr, SDL_MapRGBA(pic->format, 200, 120, 60, 255));
        Ptr<Texture2D> texture = Texture2D::createWithSurface(pic);

        scene_ = Scene::create();
        std::mt19937 rng(7);
        for (int i = 0; i < setup.nodes; ++i) {
            Ptr<Sprite> s = Sprite::createWithTexture(texture);
            s->setPosition(float(rng() % 1280), float(rng() % 720));
            s->setScale(0.5f);
            scene_->addChild(s);
            running_ += setup.start(*s);
        }
        d.runWithScene(scene_);
        d.step(1); // uploads the texture, settles the scene
    }
    ~World() {
        scene_.reset();
        backend_.reset();
        Director::instance().reset();
        setLogToStderr(true);
    }
    bool is(const Setup& setup, bool draw) const { return setup_ == &setup && draw_ == draw; }
    int running() const { return running_; }
    SDL_Renderer* sdl() const { return draw_ ? backend_->renderer().sdl() : nullptr; }

private:
    const Setup* setup_;
    bool draw_;
    std::unique_ptr<HeadlessBackend> backend_;
    Ptr<Scene> scene_;
    int running_ = 0;
};

std::unique_ptr<World> g_world;

void benchStep(benchmark::State& state, const Setup& setup, bool draw) {
    if (!g_world || !g_world->is(setup, draw)) {
        g_world.reset();
        g_world = std::make_unique<World>(setup, draw);
    }
    Director& d = Director::instance();
    SDL_Renderer* sdl = g_world->sdl();
    for (auto _ : state) {
        d.step(1);
        if (sdl) {
            SDL_RenderFlush(sdl); // whatever SDL still holds queued is part of the frame
        }
    }
    int running = g_world->running();
    state.counters["running"] = running;
    if (running > 0) {
        state.counters["per_running"] =
            benchmark::Counter(double(running), benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
    }
}

// Ending a scene of n nodes that each run one action (or one timer): what leaving a page
// costs. Only the end is timed; the library fits the growth over n.
void benchEndScene(benchmark::State& state, bool timers) {
    g_world.reset();
    const int n = int(state.range(0));
    setLogToStderr(false);
    Director& d = Director::instance();
    d.reset();
    auto backend = std::make_unique<HeadlessBackend>(Size(1280, 720));
    d.setRenderer(nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        Ptr<Scene> scene = Scene::create();
        for (int i = 0; i < n; ++i) {
            Ptr<Node> node = Node::create();
            if (timers) {
                node->schedule([](float) { ++tickCount; }, "tick");
            } else {
                node->runAction(MoveBy::create(kForever, {300, 200}));
            }
            scene->addChild(node);
        }
        d.runWithScene(scene);
        d.step(1);
        scene.reset();
        state.ResumeTiming();
        d.end();
    }
    state.SetComplexityN(n);
    backend.reset();
    d.reset();
    setLogToStderr(true);
}

} // namespace

int main(int argc, char** argv) {
    for (const Setup& s : setups()) {
        for (bool draw : {false, true}) {
            std::string name = std::string(s.name) + (draw ? "/draw" : "/nodraw");
            benchmark::RegisterBenchmark(
                name.c_str(), [&s, draw](benchmark::State& st) { benchStep(st, s, draw); })
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime();
        }
    }
    for (bool timers : {false, true}) {
        benchmark::RegisterBenchmark(timers ? "lifecycle/end_scene/timers"
                                            : "lifecycle/end_scene/MoveBy",
                                     [timers](benchmark::State& st) { benchEndScene(st, timers); })
            ->Arg(1000)
            ->Arg(2000)
            ->Arg(4000)
            ->Arg(8000)
            ->Unit(benchmark::kMillisecond)
            ->Complexity();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    g_world.reset();
    benchmark::Shutdown();
    return 0;
}
