/*
 * Turns a text script into checked commands and plays them as touches, keys, hooks and stepped
 * frames. parseScenario validates the whole text up front, so execute can index a command's
 * numbers without testing their count. run takes the commands in order, and execute steps the
 * director through frame, which holds back only while background work or HTTP requests are
 * pending. The waits step frames until their condition holds, reading the running scene or the log
 * lines an observer collects under a mutex. The first failing line ends the run with its reason in
 * failure_.
 */
#include "ScenarioDriver.h"

#include <chrono>
#include <cmath>
#include <sstream>
#include <thread>

#include "engine/Application.h"
#include "engine/BackgroundWork.h"
#include "engine/Director.h"
#include "engine/HttpClient.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/TextureCache.h"
#include "engine/Transition.h"

namespace host {
namespace {

using Kind = ScenarioCommand::Kind;

struct Grammar {
    const char* name;
    Kind kind;
    int numbers;        // numbers that must follow
    bool text;          // a word or text follows the numbers
    bool optionalBound; // a last number may bound the wait
};

// One row per verb, and the count of numbers is a promise to execute: drag reads numbers[4] for
// its duration, so its row must ask for 5. A new command needs a Kind, a row here and a case in
// execute.
const Grammar kGrammar[] = {
    {"wait", Kind::Wait, 1, false, false},
    {"frames", Kind::Frames, 1, false, false},
    {"tap", Kind::Tap, 2, false, false},
    {"drag", Kind::Drag, 5, false, false},
    {"press", Kind::Press, 3, false, false},
    {"key", Kind::Key, 0, true, false},
    {"type", Kind::Type, 0, true, false},
    {"background", Kind::Background, 0, false, false},
    {"foreground", Kind::Foreground, 0, false, false},
    {"screenshot", Kind::Screenshot, 0, true, false},
    {"until-scene", Kind::UntilScene, 0, true, true},
    {"until-log", Kind::UntilLog, 0, true, true},
    {"expect-scene", Kind::ExpectScene, 0, true, false},
    {"textures", Kind::Textures, 0, false, false},
    {"quit", Kind::Quit, 0, false, false},
    {"next-day", Kind::NextDay, 0, false, false},
};

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) {
        return "";
    }
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// The whole word must be a finite number: "12px" is refused because strtod stops early, "inf" and
// "nan" because they are not finite.
std::optional<double> number(const std::string& word) {
    if (word.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    double v = std::strtod(word.c_str(), &end);
    if (end != word.c_str() + word.size() || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

// With no slash allowed and no dot in front, the name cannot lead out of the screenshot folder.
bool safeFileName(const std::string& name) {
    if (name.empty() || name[0] == '.') {
        return false;
    }
    for (char c : name) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) {
            return false;
        }
    }
    return true;
}

double realNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

ScenarioParse parseScenario(const std::string& text) {
    ScenarioParse result;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        std::string line = raw;
        // A '#' ends the command anywhere in the line, inside the text of type or until-log as
        // well.
        if (auto hash = line.find('#'); hash != std::string::npos) {
            line = line.substr(0, hash);
        }
        line = trim(line);
        if (line.empty()) {
            continue;
        }
        // Clearing the commands keeps a script with one bad line from running in part.
        auto bad = [&](const std::string& why) {
            result.error = "line " + std::to_string(lineNo) + ": " + why + ": " + trim(raw);
            result.commands.clear();
            return result;
        };
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        const Grammar* g = nullptr;
        for (const Grammar& candidate : kGrammar) {
            if (verb == candidate.name) {
                g = &candidate;
            }
        }
        if (!g) {
            return bad("unknown command \"" + verb + "\"");
        }
        ScenarioCommand c{g->kind, lineNo, trim(raw), {}, "", std::nullopt};
        std::vector<std::string> rest;
        for (std::string w; words >> w;) {
            rest.push_back(w);
        }
        if (int(rest.size()) < g->numbers) {
            return bad(std::string(g->name) + " needs " + std::to_string(g->numbers) + " number(s)");
        }
        for (int i = 0; i < g->numbers; ++i) {
            auto v = number(rest[size_t(i)]);
            if (!v) {
                return bad("not a number: \"" + rest[size_t(i)] + "\"");
            }
            c.numbers.push_back(*v);
        }
        rest.erase(rest.begin(), rest.begin() + g->numbers);
        // A bound is taken only when a word is left over for the text: "until-scene 5" waits for a
        // scene named 5, while "until-log level 2 10" looks for "level 2" with a bound of 10
        // seconds. A text that ends in a number therefore needs a bound after it.
        if (g->optionalBound && rest.size() >= 2) {
            if (auto v = number(rest.back())) {
                if (*v <= 0) {
                    return bad("the bound must be more than 0 seconds");
                }
                c.bound = v;
                rest.pop_back();
            }
        }
        if (g->text) {
            if (rest.empty()) {
                return bad(std::string(g->name) + " needs a name");
            }
            // Words are joined by single spaces, so a run of blanks in the script arrives as one.
            std::string joined;
            for (const auto& w : rest) {
                joined += (joined.empty() ? "" : " ") + w;
            }
            c.text = joined;
            if (g->kind != Kind::UntilLog && g->kind != Kind::Type && rest.size() > 1) {
                return bad("too many words");
            }
            if (g->kind == Kind::Screenshot && !safeFileName(c.text)) {
                return bad("a screenshot name is letters, digits, '-', '_' and '.' only");
            }
        } else if (!rest.empty()) {
            return bad("unexpected \"" + rest.front() + "\"");
        }
        for (double v : c.numbers) {
            if ((g->kind == Kind::Wait || g->kind == Kind::Frames) && v < 0) {
                return bad("a negative length");
            }
        }
        if (g->kind == Kind::Frames && c.numbers[0] != std::floor(c.numbers[0])) {
            return bad("frames takes a whole number");
        }
        if ((g->kind == Kind::Drag && c.numbers[4] < 0) || (g->kind == Kind::Press && c.numbers[2] < 0)) {
            return bad("a negative length");
        }
        result.commands.push_back(std::move(c));
    }
    return result;
}

ScenarioDriver::ScenarioDriver(Hooks hooks, std::string screenshotDir)
    : hooks_(std::move(hooks)), screenshotDir_(std::move(screenshotDir)) {
    // The observer holds this, so the destructor must take it out before the members go.
    logObserver_ = engine::addLogObserver([this](const std::string& line) {
        std::lock_guard lock(logMutex_);
        logLines_.push_back(line);
    });
}

ScenarioDriver::~ScenarioDriver() { engine::removeLogObserver(logObserver_); }

// Pending work is answered in real time, so engine time may not run ahead of it. If engine time
// has moved 0.05 s since pacing began and real time 0.02 s, the thread sleeps 0.03 s before
// stepping; when real time is ahead, it does not sleep.
void ScenarioDriver::frame() {
    engine::Director& d = engine::Director::instance();
    bool busy = engine::BackgroundWork::count() > 0 || engine::HttpClient::instance().pendingCount() > 0;
    if (busy) {
        double engineNow = d.clock().now();
        if (paceEngineStart_ < 0) {
            paceEngineStart_ = engineNow;
            paceRealStart_ = realNow();
        }
        double ahead = (engineNow - paceEngineStart_) - (realNow() - paceRealStart_);
        if (ahead > 0) {
            std::this_thread::sleep_for(std::chrono::duration<double>(ahead));
        }
    } else {
        // Ends the stretch, so the next one measures from a new start; otherwise the lead gained
        // by unpaced frames in between would be slept off.
        paceEngineStart_ = -1;
    }
    d.step(1);
}

void ScenarioDriver::frames(int n) {
    for (int i = 0; i < n; ++i) {
        frame();
    }
}

std::string ScenarioDriver::runningSceneName() const {
    engine::Scene* s = engine::Director::instance().getRunningScene();
    return s ? s->sceneName() : "";
}

bool ScenarioDriver::fail(const ScenarioCommand& c, const std::string& why) {
    failure_ = "line " + std::to_string(c.line) + ": " + why + ": " + c.source;
    return false;
}

// The condition is tested before any frame, so one that already holds costs no time. The engine
// bound ends a wait whose frames run normally, the real deadline one whose frames take too long:
// without a bound in the script these are 30 engine seconds and 60 real seconds.
bool ScenarioDriver::waitUntil(const ScenarioCommand& c, const std::function<bool()>& done) {
    engine::Director& d = engine::Director::instance();
    double engineBound = c.bound.value_or(kDefaultEngineBound);
    double engineStart = d.clock().now();
    double realDeadline = realNow() + engineBound + kRealTimeMargin;
    while (!done()) {
        if (engine::Application::isQuitRequested()) {
            return true; // the run ends after this line (see run)
        }
        if (d.clock().now() - engineStart >= engineBound - 1e-9) {
            return fail(c, "gave up after " + std::to_string(int(engineBound)) + " s of engine time");
        }
        if (realNow() > realDeadline) {
            return fail(c, "gave up after " + std::to_string(int(engineBound + kRealTimeMargin)) +
                               " s of real time");
        }
        frame();
    }
    return true;
}

bool ScenarioDriver::execute(const ScenarioCommand& c) {
    engine::Director& d = engine::Director::instance();
    const double interval = d.getAnimationInterval();
    const float height = d.getWinSize().height;
    // Rounded to the nearest frame: at 60 frames a second, 0.33 s is 19.8 and gives 20 frames.
    auto framesFor = [&](double seconds) { return int(std::lround(seconds / interval)); };
    // The script measures y from the top, the engine from the bottom: at a height of 720, y 100
    // becomes 620.
    auto point = [&](double x, double y) { return engine::Vec2(float(x), height - float(y)); };
    engine::TouchDispatcher& touches = d.getTouchDispatcher();
    constexpr int kFinger = 0;

    switch (c.kind) {
    case Kind::Wait:
        frames(framesFor(c.numbers[0]));
        return true;
    case Kind::Frames:
        frames(int(c.numbers[0]));
        return true;
    case Kind::Tap: {
        auto p = point(c.numbers[0], c.numbers[1]);
        touches.touchesBegan({{kFinger, p}});
        frame();
        touches.touchesEnded({{kFinger, p}});
        frame();
        return true;
    }
    case Kind::Press: {
        auto p = point(c.numbers[0], c.numbers[1]);
        touches.touchesBegan({{kFinger, p}});
        // A press of 0 seconds still holds the finger for one frame.
        frames(std::max(1, framesFor(c.numbers[2])));
        touches.touchesEnded({{kFinger, p}});
        frame();
        return true;
    }
    case Kind::Drag: {
        auto a = point(c.numbers[0], c.numbers[1]);
        auto b = point(c.numbers[2], c.numbers[3]);
        // At least one step, as the fraction below divides by n. With n = 4 the finger moves to
        // 0.25, 0.5, 0.75 and 1 of the way, so the last move reaches b before the release there.
        int n = std::max(1, framesFor(c.numbers[4]));
        touches.touchesBegan({{kFinger, a}});
        for (int i = 1; i <= n; ++i) {
            frame();
            float t = float(i) / float(n);
            touches.touchesMoved({{kFinger, a + (b - a) * t}});
        }
        touches.touchesEnded({{kFinger, b}});
        frame();
        return true;
    }
    case Kind::Key:
        if (!hooks_.key || !hooks_.key(c.text)) {
            return fail(c, "unknown key \"" + c.text + "\"");
        }
        frame();
        return true;
    case Kind::Type:
        if (hooks_.type) {
            hooks_.type(c.text);
        }
        frame();
        return true;
    case Kind::Background:
        if (hooks_.background) {
            hooks_.background();
        }
        return true;
    case Kind::Foreground:
        if (hooks_.foreground) {
            hooks_.foreground();
        }
        frame();
        return true;
    case Kind::NextDay:
        if (!hooks_.nextDay || !hooks_.nextDay()) {
            return fail(c, "the calendar cannot be moved in this run");
        }
        frame();
        return true;
    case Kind::Screenshot: {
        std::string path = screenshotDir_ + "/" + c.text + ".png";
        if (!hooks_.screenshot || !hooks_.screenshot(path)) {
            return fail(c, "cannot write " + path);
        }
        return true;
    }
    case Kind::UntilScene:
        return waitUntil(c, [&] { return runningSceneName() == c.text; });
    case Kind::UntilLog:
        // logCursor_ lives across commands, so a line logged before this wait still counts if no
        // earlier wait has read past it, and one line answers at most one wait: two "until-log
        // saved" in a row need two such lines. The lock is held for the scan only and released
        // before waitUntil steps a frame, as a log call from that frame takes the same mutex.
        return waitUntil(c, [&] {
            std::lock_guard lock(logMutex_);
            for (; logCursor_ < logLines_.size(); ++logCursor_) {
                if (logLines_[logCursor_].find(c.text) != std::string::npos) {
                    ++logCursor_;
                    return true;
                }
            }
            return false;
        });
    // Judged at once, without stepping a frame; a scene still to come needs until-scene.
    case Kind::ExpectScene:
        if (runningSceneName() != c.text) {
            return fail(c, "the scene is " + runningSceneName());
        }
        return true;
    case Kind::Textures: {
        // The texture memory the running scene holds, for the memory benchmark's log.
        engine::TextureCache& cache = engine::Director::instance().getTextureCache();
        engine::log("textures: %zu held, %zu bytes (%s)", cache.count(), cache.bytes(),
                    runningSceneName().c_str());
        return true;
    }
    case Kind::Quit:
        return true;
    }
    return true;
}

// A quit asked for by the application ends the run with 0 as well, even when it cut a wait short,
// as waitUntil reports success then. A failed line is tested first and gives 1.
int ScenarioDriver::run(const std::vector<ScenarioCommand>& commands) {
    for (const ScenarioCommand& c : commands) {
        if (!execute(c)) {
            return 1;
        }
        if (c.kind == Kind::Quit) {
            return 0;
        }
        if (engine::Application::isQuitRequested()) {
            engine::log("scenario: the application ended at line %d", c.line);
            return 0;
        }
    }
    return 0;
}

} // namespace host
