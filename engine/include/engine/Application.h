#pragma once

namespace engine {

// The user's language as the host reports it (the codes are the platform's own:
// Japanese is 8).
enum class LanguageType {
    English = 0,
    Chinese = 1,
    French = 2,
    Italian = 3,
    German = 4,
    Spanish = 5,
    Russian = 6,
    Korean = 7,
    Japanese = 8,
};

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

    // The application's own wish to end (an author's preview at the end of its story); the
    // host ends its loop, as when the window is closed.
    static void requestQuit();
    static bool isQuitRequested();

    // Set by the host from the desktop's locale or the command line.
    static LanguageType getCurrentLanguage();
    static void setCurrentLanguage(LanguageType language);
};

} // namespace engine
