#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>

#include "headless/HeadlessBackend.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Texture2D.h"

namespace engine::test {

// A fresh director on the headless backend: fixed-step clock at 1/30 s, a 1280×720
// software frame, simulated sound. A scene is running so nodes added to it are live.
class HeadlessFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setLogToStderr(false);
        Director::instance().reset();
        backend = std::make_unique<HeadlessBackend>(Size(1280, 720));
        Director::instance().setAnimationInterval(1.0 / 30);
        scene = Scene::create();
        Director::instance().runWithScene(scene);
    }
    void TearDown() override {
        scene.reset();
        backend.reset();
        Director::instance().reset();
        setLogToStderr(true);
    }

    // A texture of one colour, w × h pixels.
    static Ptr<Texture2D> solidTexture(int w, int h, Color4B c) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
        return Texture2D::createWithSurface(s);
    }

    // The frame's pixel at a design point given from the top left (as the scenario
    // driver and people name screen points).
    Color4B pixel(int x, int y) const { return backend->pixelAt(x, y); }

    std::unique_ptr<HeadlessBackend> backend;
    Ptr<Scene> scene;
};

} // namespace engine::test
