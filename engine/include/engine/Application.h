#pragma once

namespace engine {

// The application the host runs: told when launching is done and when it goes to the
// background or comes back. Exactly one exists while the host runs.
class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* getInstance();

    // Returns false when the application cannot start.
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;

    // Calls applicationDidFinishLaunching; the host then runs its loop.
    bool run();
};

} // namespace engine
