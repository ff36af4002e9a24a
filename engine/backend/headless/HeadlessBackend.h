#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "headless/SimulatedSoundPlayer.h"
#include "engine/Clock.h"
#include "engine/Renderer.h"
#include "engine/Types.h"

namespace engine {

// Everything the director needs to run without a display: a software renderer drawing
// into an offscreen surface, the fixed-step clock, and the simulated sound. Installs
// itself into the director and the sound player on construction and takes itself out
// on destruction.
class HeadlessBackend {
public:
    explicit HeadlessBackend(Size outputPixels = Size(1280, 720));
    ~HeadlessBackend();
    HeadlessBackend(const HeadlessBackend&) = delete;
    HeadlessBackend& operator=(const HeadlessBackend&) = delete;

    FixedStepClock& clock() { return clock_; }
    SimulatedSoundPlayer& sound() { return *sound_; }
    Renderer& renderer() { return *renderer_; }
    // The last frame drawn (RGBA32).
    SDL_Surface* frame() const { return surface_; }

    // A pixel of the last frame, in output pixels with the origin at the top left.
    Color4B pixelAt(int x, int y) const;
    // Writes the last frame as a PNG; false (and a log line) on failure.
    bool saveScreenshot(const std::string& path) const;

private:
    FixedStepClock clock_;
    std::unique_ptr<SimulatedSoundPlayer> sound_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* sdlRenderer_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
};

} // namespace engine
