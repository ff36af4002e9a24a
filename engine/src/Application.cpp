#include "engine/Application.h"

#include "engine/Log.h"

namespace engine {
namespace {
Application* g_application = nullptr;
}

Application::Application() {
    if (g_application) {
        log("Application: a second application replaces the first");
    }
    g_application = this;
}

Application::~Application() {
    if (g_application == this) {
        g_application = nullptr;
    }
}

Application* Application::getInstance() { return g_application; }

bool Application::run() { return applicationDidFinishLaunching(); }

} // namespace engine
