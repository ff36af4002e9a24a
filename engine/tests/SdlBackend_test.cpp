#include "sdl/SdlBackend.h"
#include "sdl/WindowGeometry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/Director.h"
#include "engine/Layer.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SoundPlayer.h"
#include "sdl/MixerSoundPlayer.h"

using namespace engine;
namespace fs = std::filesystem;

// Opening a window on SDL's offscreen driver leaves a few allocations of the driver's own
// behind until exit (made inside libSDL2 and the libraries it loads); they are not ours.
// The system libraries keep no frame pointers, so the leak checker must unwind slowly to
// see that libSDL2 made them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2\n"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace {

TEST(WindowGeometry, TheFirstWindowIsTheLargest16By9ThatFitsWhatTheDisplayLeavesFree) {
    struct Case {
        const char* display;
        Size usable; // the display less its panels
        Size frame;  // the window's title bar and borders
        Size expected;
    } cases[] = {
        {"netbook 1024 x 600, 24 px panel", {1024, 576}, {}, {1024, 576}},
        {"netbook with a 30 px title bar", {1024, 576}, {0, 30}, {960, 540}},
        {"laptop 1366 x 768, 27 px panel", {1366, 741}, {}, {1312, 738}},
        {"full HD, 32 px panel", {1920, 1048}, {2, 30}, {1808, 1017}},
        {"4K monitor", {3840, 2112}, {}, {3744, 2106}},
        {"portrait 1080 x 1920", {1080, 1880}, {}, {1072, 603}},
        {"nothing left", {10, 5}, {}, {16, 9}},
    };
    for (const Case& c : cases) {
        Size s = WindowGeometry::firstWindowSize(c.usable, c.frame);
        EXPECT_EQ(s.width, c.expected.width) << c.display;
        EXPECT_EQ(s.height, c.expected.height) << c.display;
        EXPECT_FLOAT_EQ(s.width * 9, s.height * 16) << c.display << ": not 16:9";
    }
}

TEST(WindowGeometry, ARememberedSizeIsKeptOrShrunkToTheDisplay) {
    using R = WindowGeometry::Remembered;
    auto same = WindowGeometry::rememberedWindowSize(R{1000, 700}, Size(1920, 1048));
    ASSERT_TRUE(same);
    EXPECT_EQ(same->width, 1000);
    EXPECT_EQ(same->height, 700);
    // Moved to a smaller display: the same shape, inside it.
    auto shrunk = WindowGeometry::rememberedWindowSize(R{1920, 1080}, Size(1366, 741));
    ASSERT_TRUE(shrunk);
    EXPECT_LE(shrunk->width, 1366);
    EXPECT_LE(shrunk->height, 741);
    EXPECT_NEAR(shrunk->width / shrunk->height, 1920.0 / 1080.0, 0.01);
    for (R nonsense : {R{0, 0}, R{-5, 300}, R{100000, 720}}) {
        EXPECT_FALSE(WindowGeometry::rememberedWindowSize(nonsense, Size(1920, 1048)));
    }
}

TEST(WindowGeometry, TheStateFileComesBackAsWrittenAndIsTheOwnersOnly) {
    const fs::path dir = fs::temp_directory_path() / ("otogi-window-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "window.json").string();
    EXPECT_FALSE(WindowGeometry::load(path)) << "no file, nothing remembered";
    ASSERT_TRUE(WindowGeometry::save(path, {1312, 738, true}));
    auto back = WindowGeometry::load(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, (WindowGeometry::Remembered{1312, 738, true}));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("{ not json", f);
    std::fclose(f);
    EXPECT_FALSE(WindowGeometry::load(path)) << "a broken file is as none";
    fs::remove_all(dir);
}

// What a layer hears of the mouse.
class Recorder : public Layer {
public:
    bool onTouchBegan(Touch*) override {
        events.push_back("began");
        return true;
    }
    void onTouchMoved(Touch*) override { events.push_back("moved"); }
    void onTouchEnded(Touch*) override { events.push_back("ended"); }
    void onTouchCancelled(Touch*) override { events.push_back("cancelled"); }
    bool onKeyPressed(Key key) override {
        keys.push_back(key);
        return true;
    }
    std::vector<std::string> events;
    std::vector<Key> keys;
};

// A real SDL window on SDL's offscreen driver (asked for by name, so it is allowed), with
// events pushed as the desktop would send them.
class SdlBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        setLogToStderr(false);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // SDL's software renderer: a GL driver would be loaded only to leak its own state.
        setenv("SDL_RENDER_DRIVER", "software", 1);
        Director::instance().reset();
        backend_ = std::make_unique<SdlBackend>();
        SdlBackend::Options options;
        options.windowSize = Size(640, 360);
        ASSERT_TRUE(backend_->open(options));
        scene_ = Scene::create();
        recorder_ = makeInitialized<Recorder>();
        recorder_->setTouchMode(Layer::TouchMode::OneByOne);
        recorder_->setTouchEnabled(true);
        recorder_->setKeyboardEnabled(true);
        scene_->addChild(recorder_);
        Director::instance().runWithScene(scene_);
        Director::instance().mainLoop();
    }
    void TearDown() override {
        recorder_.reset();
        scene_.reset();
        backend_.reset();
        Director::instance().reset();
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_RENDER_DRIVER");
        setLogToStderr(true);
    }
    void push(SDL_Event e) {
        e.common.timestamp = SDL_GetTicks();
        SDL_PushEvent(&e);
        backend_->pumpEvents();
    }
    void mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = SDL_GetWindowID(backend_->window());
            e.motion.x = x;
            e.motion.y = y;
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.windowID = SDL_GetWindowID(backend_->window());
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        push(e);
    }
    void key(SDL_Keycode code, bool repeat = false) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = SDL_GetWindowID(backend_->window());
        e.key.keysym.sym = code;
        e.key.repeat = repeat ? 1 : 0;
        push(e);
    }
    std::unique_ptr<SdlBackend> backend_;
    Ptr<Scene> scene_;
    Ptr<Recorder> recorder_;
};

TEST_F(SdlBackendTest, LosingTheFocusCancelsAHeldButtonInsteadOfLeavingADrag) {
    mouse(SDL_MOUSEBUTTONDOWN, 100, 100);
    mouse(SDL_MOUSEMOTION, 120, 100);
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.windowID = SDL_GetWindowID(backend_->window());
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    push(lost);
    // The release happens elsewhere; back here, motion is only motion.
    mouse(SDL_MOUSEMOTION, 200, 100);
    mouse(SDL_MOUSEBUTTONUP, 200, 100);
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"began", "moved", "cancelled"}));
    EXPECT_EQ(Director::instance().getTouchDispatcher().activeTouchCount(), 0u);
}

TEST_F(SdlBackendTest, KeysReachTheDirectorAndARepeatedKeyDoesNotAnswerTwice) {
    key(SDLK_ESCAPE);
    key(SDLK_RETURN);
    key(SDLK_RETURN, true);
    key(SDLK_KP_ENTER);
    key(SDLK_SPACE);
    key(SDLK_LEFT);
    key(SDLK_RIGHT);
    key(SDLK_a); // not one of ours
    EXPECT_EQ(recorder_->keys, (std::vector<Key>{Key::Back, Key::Enter, Key::Enter, Key::Space,
                                                 Key::Left, Key::Right}));
}

TEST_F(SdlBackendTest, F11SwitchesFullScreenAndBack) {
    ASSERT_FALSE(backend_->isFullscreen());
    key(SDLK_F11);
    EXPECT_TRUE(backend_->isFullscreen());
    key(SDLK_F11);
    EXPECT_FALSE(backend_->isFullscreen());
    EXPECT_TRUE(recorder_->keys.empty()) << "F11 is the window's, not the application's";
}

// A still window sends nothing; any input or window event is answered with a fresh frame in
// the next frame, whether or not it changes the picture (the window may have been covered).
TEST_F(SdlBackendTest, AnInputOrAWindowEventIsAnsweredWithAFrame) {
    Renderer& r = backend_->renderer();
    Director& d = Director::instance();
    backend_->pumpEvents();
    d.mainLoop();
    d.mainLoop();
    ASSERT_FALSE(r.frameChanged()) << "still";
    mouse(SDL_MOUSEMOTION, 50, 50);
    d.mainLoop();
    EXPECT_TRUE(r.frameChanged()) << "the pointer moved";
    d.mainLoop();
    EXPECT_FALSE(r.frameChanged());
    SDL_Event exposed{};
    exposed.type = SDL_WINDOWEVENT;
    exposed.window.windowID = SDL_GetWindowID(backend_->window());
    exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
    push(exposed);
    d.mainLoop();
    EXPECT_TRUE(r.frameChanged()) << "exposed";
    const SDL_Rect drawn = r.takeDrawnArea();
    EXPECT_EQ(drawn.w, r.outputWidth()) << "and drawn whole";
}

TEST_F(SdlBackendTest, TheSoundDeviceGoingAndComingBackReachesTheSoundPlayer) {
    auto* mixer = dynamic_cast<MixerSoundPlayer*>(SoundPlayer::instance());
    ASSERT_NE(mixer, nullptr);
    // The window opens no sound device until a sound is wanted.
    EXPECT_FALSE(mixer->isOpen());
    mixer->start();
    ASSERT_TRUE(mixer->isOpen());
    SDL_Event e{};
    e.type = SDL_AUDIODEVICEREMOVED;
    e.adevice.iscapture = 1; // a microphone is none of ours
    push(e);
    EXPECT_TRUE(mixer->isOpen());
    e.adevice.iscapture = 0;
    push(e);
    EXPECT_FALSE(mixer->isOpen()) << "silent, not playing into a device that is gone";
    e.type = SDL_AUDIODEVICEADDED;
    push(e);
    EXPECT_TRUE(mixer->isOpen()) << "a device came back: sound again";
}

} // namespace
