/*
 * Keeps the process-wide application pointer, language and quit flag; run() calls the launch hook
 * once and returns its result, without looping.
 */
#include "engine/Application.h"

#include "engine/Log.h"

namespace engine {
namespace {
Application* g_application = nullptr;
LanguageType g_language = LanguageType::English;
bool g_quitRequested = false;
} // namespace

Application::Application() {
    if (g_application) {
        log("Application: a second application replaces the first");
    }
    g_application = this;
}

Application::~Application() {
    // Destroying an application that was replaced must leave its successor registered.
    if (g_application == this) {
        g_application = nullptr;
    }
}

Application* Application::getInstance() { return g_application; }

bool Application::run() { return applicationDidFinishLaunching(); }

void Application::requestQuit() {
    // Repeated requests are logged once, as nothing here lowers the flag again.
    if (!g_quitRequested) {
        log("Application: asked to end");
    }
    g_quitRequested = true;
}

bool Application::isQuitRequested() { return g_quitRequested; }

LanguageType Application::getCurrentLanguage() { return g_language; }

void Application::setCurrentLanguage(LanguageType language) { g_language = language; }

} // namespace engine
