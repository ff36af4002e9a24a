/*
 * Stacks an offscreen RGBA32 surface, an SDL software renderer drawing into it and the engine's
 * renderer, then lends raw pointers to the director and sound player. Pixel reads and screenshots
 * take the frame straight from that surface. If SDL setup fails, the object still exists, with a
 * null renderer.
 */
#include "headless/HeadlessBackend.h"

#include "engine/ImageLibrary.h"

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/SoundPlayer.h"

namespace engine {

HeadlessBackend::HeadlessBackend(Size outputPixels) {
    sound_ = std::make_unique<SimulatedSoundPlayer>(clock_);
    int w = int(outputPixels.width), h = int(outputPixels.height);
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (surface_) {
        sdlRenderer_ = SDL_CreateSoftwareRenderer(surface_);
    }
    if (!sdlRenderer_) {
        logWarning("HeadlessBackend: cannot create the software renderer: %s", SDL_GetError());
    } else {
        renderer_ = std::make_unique<Renderer>(sdlRenderer_);
    }
    Director& d = Director::instance();
    d.setClock(&clock_);
    d.setFrameSize(outputPixels);
    d.setRenderer(renderer_.get());
    SoundPlayer::setInstance(sound_.get());
}

HeadlessBackend::~HeadlessBackend() {
    Director& d = Director::instance();
    d.end();
    // Clears the slot only while it still holds this backend's renderer, so one installed since
    // stays.
    if (d.getRenderer() == renderer_.get()) {
        d.setRenderer(nullptr);
    }
    d.setClock(nullptr);
    if (SoundPlayer::instance() == sound_.get()) {
        SoundPlayer::setInstance(nullptr);
    }
    // Reverse order of creation: as a member, renderer_ would otherwise outlive the SDL renderer
    // it was built on.
    renderer_.reset();
    if (sdlRenderer_) {
        SDL_DestroyRenderer(sdlRenderer_);
    }
    if (surface_) {
        SDL_FreeSurface(surface_);
    }
}

Color4B HeadlessBackend::pixelAt(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) {
        return Color4B(0, 0, 0, 0);
    }
    // Rows are pitch bytes apart, pixels 4: with pitch 5120, pixel (2, 1) starts at byte 5128.
    const uint8_t* p = static_cast<const uint8_t*>(surface_->pixels) + y * surface_->pitch + x * 4;
    return Color4B(p[0], p[1], p[2], p[3]);
}

bool HeadlessBackend::saveScreenshot(const std::string& path) const {
    const ImageFunctions* image = imageFunctions();
    // A null image short-circuits before SavePNG, and the log then takes the loader's error.
    if (!surface_ || !image || image->SavePNG(surface_, path.c_str()) != 0) {
        logWarning("HeadlessBackend: cannot write %s: %s", path.c_str(),
                   image ? IMG_GetError() : imageLibrary().error().c_str());
        return false;
    }
    return true;
}

} // namespace engine
