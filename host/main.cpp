// otogi: the desktop host. Opens the window (or the headless backend), hands the
// application its platform, and runs the frame loop or a scenario.

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "CommandLine.h"
#include "DemoScene.h"
#include "DesktopHost.h"
#include "ScenarioDriver.h"
#include "StoryPreview.h"
#include "StoryWatch.h"
#include "app/GameApp.h"
#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Settings.h"
#include "engine/SoundPlayer.h"
#include "engine/TextInput.h"
#include "general/DayChange.h"
#include "headless/HeadlessBackend.h"
#include "platform/Host.h"
#include "platform/ServerDomain.h"
#include "sdl/SdlBackend.h"

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point g_processStart = Clock::now();

double millisSinceStart() {
    return std::chrono::duration<double, std::milli>(Clock::now() - g_processStart).count();
}

bool readFile(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    return true;
}

// The resources: as told, else those installed beside the program (PREFIX/bin/otogi and
// PREFIX/share/otogi), else the build tree's.
std::string resourceRoot() {
    if (const char* env = std::getenv("OTOGI_RESOURCE_DIR"); env && *env) {
        return env;
    }
    static const std::string installed = [] {
        std::error_code ec;
        std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) {
            return std::string();
        }
        std::filesystem::path share = exe.parent_path().parent_path() / "share" / "otogi";
        return std::filesystem::is_regular_file(share / "tour.scenario", ec) ? share.string()
                                                                             : std::string();
    }();
    return installed.empty() ? OTOGI_DEFAULT_RESOURCE_DIR : installed;
}

// Keys as the keyboard would deliver them: to the text field that has the focus, else to
// the topmost layer that takes keys (as the window does).
bool handleKey(const std::string& name) {
    static const std::map<std::string, engine::Key> kKeys = {
        {"Escape", engine::Key::Back}, {"Back", engine::Key::Back},   {"Return", engine::Key::Enter},
        {"Enter", engine::Key::Enter}, {"Space", engine::Key::Space}, {"Left", engine::Key::Left},
        {"Right", engine::Key::Right},
    };
    engine::TextInput& input = engine::TextInput::instance();
    auto key = kKeys.find(name);
    if (key == kKeys.end() && name != "Backspace" && name != "F11") {
        return false;
    }
    if (input.hasFocus()) {
        if (name == "Return" || name == "Enter") {
            input.returnKey();
        } else if (name == "Backspace") {
            input.deleteBackward();
        } else if (name == "Escape" || name == "Back") {
            input.cancel();
        } else if (name == "Space") {
            input.insertText(" ");
        }
        return true;
    }
    if (name == "F11") {
        engine::log("otogi: F11: no window to make full screen (headless)");
    } else if (key != kKeys.end()) {
        engine::Director::instance().dispatchKey(key->second);
    }
    return true;
}

// The application, once the host's entry has started it.
engine::Application& app() { return *engine::Application::getInstance(); }

int runHeadless(const host::Options& o, const std::string& scriptText,
                const std::string& screenshotDir) {
    host::ScenarioParse parsed = host::parseScenario(scriptText);
    if (!parsed.ok()) {
        std::fprintf(stderr, "otogi: %s: %s\n", o.scriptFile.empty() ? "tour" : o.scriptFile.c_str(),
                     parsed.error.c_str());
        return 1;
    }
    // The first picture is decoded while the backend, the database and the scene are made.
    GameApp::prefetchFirstPicture(engine::Size(1280, 720));
    engine::HeadlessBackend backend(engine::Size(1280, 720));
    host::ScenarioDriver::Hooks hooks;
    hooks.background = [] { app().applicationDidEnterBackground(); };
    hooks.foreground = [] { app().applicationWillEnterForeground(); };
    hooks.key = handleKey;
    hooks.type = [](const std::string& text) { engine::TextInput::instance().insertText(text); };
    hooks.screenshot = [&](const std::string& path) {
        engine::Director::instance().drawFrame();
        return backend.saveScreenshot(path);
    };
    // The once-a-day rules (news, login points, the recommended story, the update) read
    // the calendar through one clock; a scenario moves it on a day at a time from now.
    int daysAhead = 0;
    hooks.nextDay = [&daysAhead] {
        ++daysAhead;
        general::setNowForTesting(std::time(nullptr) + time_t(daysAhead) * 24 * 60 * 60);
        engine::log("scenario: the calendar moves on to %s", general::todayDateText().c_str());
        return true;
    };
    std::filesystem::create_directories(screenshotDir);
    // Made before the application starts, so that waits for log lines see its first ones.
    host::ScenarioDriver driver(hooks, screenshotDir);
    // Frames are drawn only when a screenshot looks at them: the rest of a run is logic,
    // as fast as the machine allows.
    engine::Director::instance().setDrawEveryFrame(false);
    nativeInit(1280, 720);
    engine::Director::instance().step(1);
    engine::Director::instance().drawFrame();
    engine::log("otogi: first frame after %.1f ms (headless)", millisSinceStart());
    int rc = driver.run(parsed.commands);
    if (rc != 0) {
        std::fprintf(stderr, "otogi: %s: %s\n", o.scriptFile.empty() ? "tour" : o.scriptFile.c_str(),
                     driver.failure().c_str());
    }
    return rc;
}

int runWindow(const host::Options& o) {
    engine::SdlBackend backend;
    engine::SdlBackend::Options windowOptions;
    windowOptions.fullscreen = o.fullscreen;
    windowOptions.stateFile = engine::FileUtils::instance().writablePath() + "window.json";
    if (!backend.open(windowOptions)) {
        std::fprintf(stderr, "otogi: cannot open a window (no display?); try --headless\n");
        return 1;
    }
    backend.setCallbacks({
        [] { app().applicationDidEnterBackground(); },
        [] { app().applicationWillEnterForeground(); },
        nullptr,
        nullptr,
    });
    engine::Size frame = engine::Director::instance().getFrameSize();
    nativeInit(int(frame.width), int(frame.height));
    engine::Director::instance().mainLoop();
    backend.present();
    engine::log("otogi: first frame after %.1f ms (window)", millisSinceStart());
    backend.runLoop();
    return 0;
}

// The fresh data folder of an author's preview, removed with all it holds when the run
// ends, whichever way main returns. The story files in it are symbolic links: removing
// them leaves the author's files alone.
class TemporaryFolder {
public:
    TemporaryFolder() = default;
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder() {
        if (!path_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(path_, ec);
        }
    }
    // Makes "otogi-story-XXXXXX" in the temporary directory ($TMPDIR or /tmp); empty on
    // failure.
    std::string make() {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        std::string pattern = (ec ? std::filesystem::path("/tmp") : base) / "otogi-story-XXXXXX";
        if (const char* made = mkdtemp(pattern.data())) {
            path_ = made;
        }
        return path_;
    }

private:
    std::string path_;
};

} // namespace

int main(int argc, char** argv) {
    host::ParseResult parsed = host::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::fprintf(stderr, "otogi: %s\nTry 'otogi --help'.\n", parsed.error.c_str());
        return 2;
    }
    const host::Options& o = *parsed.options;
    if (o.help) {
        std::fputs(host::usageText().c_str(), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("otogi %s\n", OTOGI_VERSION);
        return 0;
    }
    // A normal run prints its warnings and errors; the running account goes to the log file,
    // and to stderr too with --verbose.
    if (!o.verbose) {
        engine::setStderrLevel(engine::LogLevel::Warning);
    }
    if (!o.logFile.empty() && !engine::setLogFile(o.logFile)) {
        std::fprintf(stderr, "otogi: cannot write the log file %s\n", o.logFile.c_str());
        return 2;
    }

    // A script is read whole before anything runs, so a mistake costs nothing.
    std::string scriptText;
    if (o.headless) {
        std::string scriptPath = o.scriptFile.empty() ? resourceRoot() + "/tour.scenario" : o.scriptFile;
        if (!readFile(scriptPath, &scriptText)) {
            std::fprintf(stderr, "otogi: cannot read the script %s\n", scriptPath.c_str());
            return 2;
        }
    }

    // An author's preview keeps to a fresh folder of its own unless told otherwise, so the
    // reader's library is left as it was.
    std::string dataDir = o.dataDir;
    TemporaryFolder previewFolder;
    if (dataDir.empty() && !o.storyDir.empty()) {
        dataDir = previewFolder.make();
    }
    if (dataDir.empty()) {
        dataDir = host::defaultDataDir();
    }
    // Writable files are told from resources by being absolute: a relative folder would send
    // the story pages and the settings to the resource search.
    std::error_code ec;
    dataDir = std::filesystem::absolute(dataDir, ec).lexically_normal().string();
    if (!o.storyDir.empty()) {
        // Checked before a window opens: a page that does not exist would show nothing.
        const int pages = host::StoryPreview::countPages(o.storyDir, o.storyPack, o.storyId);
        if (pages == 0) {
            std::fprintf(stderr, "otogi: no page of pack %d story %d in %s\n", o.storyPack,
                         o.storyId, o.storyDir.c_str());
            return 2;
        }
        if (o.storyPage > pages) {
            std::fprintf(stderr, "otogi: pack %d story %d has %d pages in %s, not %d\n",
                         o.storyPack, o.storyId, pages, o.storyDir.c_str(), o.storyPage);
            return 2;
        }
    }
    std::filesystem::create_directories(dataDir, ec);
    if (ec) {
        std::fprintf(stderr, "otogi: cannot use the data directory %s: %s\n", dataDir.c_str(),
                     ec.message().c_str());
        return 2;
    }
    engine::FileUtils::instance().setWritablePath(dataDir);
    engine::FileUtils::instance().setResourceRoot(resourceRoot());
    engine::Settings::instance().open(engine::FileUtils::instance().writablePath() + "settings.json");

    std::string lang = o.lang.empty() ? host::languageFromLocale() : o.lang;
    engine::Application::setCurrentLanguage(lang == "ja" ? engine::LanguageType::Japanese
                                                         : engine::LanguageType::English);
    engine::log("otogi %s: data in %s, resources in %s, language %s", OTOGI_VERSION, dataDir.c_str(),
                resourceRoot().c_str(), lang.c_str());

    if (!o.serverUrl.empty()) {
        setServerBaseURL(o.serverUrl);
    }
    host::DesktopHost::Options hostOptions;
    if (o.headless) {
        hostOptions.urlOpener.clear(); // a scenario never starts a browser; requests are logged
    }
    host::DesktopHost desktopHost(hostOptions);
    platform::installHost(&desktopHost);
    // The application opens on its first logo; --demo opens the host's demonstration and
    // --story an author's preview instead. A story returns through the moving scene to the
    // story selection, as in the application.
    const bool japanese = lang == "ja";
    host::StoryPreview preview;
    host::StoryWatch watch(preview, o.storyDir, o.storyPack, o.storyId);
    if (o.demo) {
        GameApp::setFirstSceneFactory([japanese] { return host::DemoScene::scene(japanese); });
    } else if (o.storyDir.empty()) {
        GameApp::setFirstSceneFactory(nullptr);
    } else {
        GameApp::setFirstSceneFactory([&preview, &watch, &o]() -> engine::Ptr<engine::Scene> {
            std::string error;
            if (!preview.prepare(o.storyDir, o.storyPack, o.storyId, o.storyPage, &error)) {
                engine::logWarning("otogi: %s", error.c_str());
                return nullptr;
            }
            if (o.watch) {
                watch.start();
            }
            return preview.scene();
        });
    }
    std::string screenshotDir = o.screenshotDir.empty()
                                    ? engine::FileUtils::instance().writablePath() + "screenshots"
                                    : o.screenshotDir;
    int rc = o.headless ? runHeadless(o, scriptText, screenshotDir) : runWindow(o);
    nativeShutdown();
    engine::Settings::instance().flush();
    return rc;
}
