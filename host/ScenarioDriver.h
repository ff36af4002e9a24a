#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace host {

// One line of a scenario. Coordinates are design points from the top left of the
// 1280 × 720 screen.
struct ScenarioCommand {
    enum class Kind {
        Wait, Frames, Tap, Drag, Press, Key, Type, Background, Foreground, Screenshot,
        UntilScene, UntilLog, ExpectScene, Textures, Quit, NextDay,
    };
    Kind kind;
    int line = 0;              // 1-based line number in the file
    std::string source;        // the line as written
    std::vector<double> numbers;
    std::string text;          // key name, screenshot name, scene name, log text
    std::optional<double> bound; // the wait's engine-time bound in seconds, when given
};

struct ScenarioParse {
    std::vector<ScenarioCommand> commands;
    std::string error; // "line N: what is wrong: the line" when the script is malformed
    bool ok() const { return error.empty(); }
};

// Reads a whole script before anything runs: one command a line, '#' starts a comment.
ScenarioParse parseScenario(const std::string& text);

// Runs a parsed scenario against the director on the fixed-step clock: engine time moves
// one frame interval per frame as fast as the machine allows, except while work is in
// flight off the main thread (HTTP, downloads), when it is held to real time so answers
// arrive at the engine time they would in a window.
class ScenarioDriver {
public:
    struct Hooks {
        std::function<void()> background;
        std::function<void()> foreground;
        // A key by name ("Return", "Escape", "Backspace", "Back"); false if unknown.
        std::function<bool(const std::string&)> key;
        // Text typed into the field that has the keyboard.
        std::function<void(const std::string&)> type;
        // Writes the current frame to the path; false on failure.
        std::function<bool(const std::string&)> screenshot;
        // The application's calendar moves on one day (its once-a-day rules see a new
        // day); false if it cannot.
        std::function<bool()> nextDay;
    };

    ScenarioDriver(Hooks hooks, std::string screenshotDir);
    ~ScenarioDriver();

    // 0 when the script ran to its end (or quit); 1 with `failure()` set otherwise.
    int run(const std::vector<ScenarioCommand>& commands);
    const std::string& failure() const { return failure_; }

    // Bounds of the waits: engine seconds when a command gives none, and real seconds on top
    // of a wait's engine bound.
    static constexpr double kDefaultEngineBound = 30;
    static constexpr double kRealTimeMargin = 30;

private:
    bool execute(const ScenarioCommand& c);
    void frames(int n);
    void frame();
    bool waitUntil(const ScenarioCommand& c, const std::function<bool()>& done);
    std::string runningSceneName() const;
    bool fail(const ScenarioCommand& c, const std::string& why);

    Hooks hooks_;
    std::string screenshotDir_;
    std::string failure_;
    std::mutex logMutex_; // lines may be logged from worker threads
    std::vector<std::string> logLines_;
    size_t logCursor_ = 0;
    int logObserver_ = 0;
    double paceEngineStart_ = -1; // engine time when pacing to real time began
    double paceRealStart_ = 0;
};

} // namespace host
