#pragma once

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/Clock.h"
#include "engine/Renderer.h"
#include "engine/Types.h"
#include "sdl/MixerSoundPlayer.h"
#include "sdl/SubBufferPresenter.h"

namespace engine {

// The engine in a real window: an SDL window and renderer, the real clock, SDL_mixer
// sound, and the translation of window events into touches and lifecycle calls. Installs
// itself into the director and the sound player once open.
class SdlBackend {
public:
    struct Options {
        std::string title = "Otogi";
        // Empty: the largest 16:9 size that fits the display (or the remembered one).
        Size windowSize{0, 0};
        bool resizable = true;
        bool fullscreen = false;
        // Where the window's size and full-screen state are kept between runs; empty:
        // nowhere. A remembered full screen opens full screen again.
        std::string stateFile;
    };
    // What the host wants to hear of the window.
    struct Callbacks {
        std::function<void()> background; // minimised or lost focus
        std::function<void()> foreground; // back again
        std::function<void()> quit;       // the window was closed
        std::function<void(const SDL_Event&)> other; // keys, text input and the rest
    };

    SdlBackend() = default;
    ~SdlBackend();
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    // Opens the window; false (with a log line) when there is no display.
    bool open(const Options& options);
    void setCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }

    // Handles every pending event; returns false once the window has been closed.
    bool pumpEvents();
    // Shows what was drawn since the last present (the frame, or the part of it that changed).
    void present();
    // Runs frames paced by the director's animation interval until the window closes or
    // the application asks to end.
    void runLoop();

    // Full screen on the window's display (at the desktop's resolution) or back.
    void setFullscreen(bool on);
    bool isFullscreen() const;
    // The window size to remember: its size when last not full screen.
    Size windowedSize() const { return windowedSize_; }

    SDL_Window* window() const { return window_; }
    Renderer& renderer() { return *renderer_; }
    RealClock& clock() { return clock_; }

private:
    void handleWindowEvent(const SDL_WindowEvent& e);
    void updateFrameSize();
    Vec2 windowToDesign(float x, float y) const;
    void setInBackground(bool background);
    // Keys that are not the text field's: F11 here, the rest to the director.
    void handleKey(const SDL_KeyboardEvent& e);
    void saveState() const;

    SDL_Window* window_ = nullptr;
    SDL_Renderer* sdlRenderer_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<SubBufferPresenter> subBuffer_; // null: frames are swapped in whole
    std::unique_ptr<MixerSoundPlayer> sound_;
    RealClock clock_;
    Callbacks callbacks_;
    bool running_ = false;
    bool inBackground_ = false;
    bool mouseDown_ = false;
    std::string stateFile_;
    Size windowedSize_;
    float pixelRatioX_ = 1;
    float pixelRatioY_ = 1;
};

} // namespace engine
