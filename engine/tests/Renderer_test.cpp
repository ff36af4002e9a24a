#include "engine/Renderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "HeadlessFixture.h"
#include "engine/LayerColor.h"
#include "engine/Sprite.h"

namespace engine {
namespace {

// A picture with a gradient (so that filtering and blending show), opaque or with one
// translucent pixel.
Ptr<Texture2D> gradient(int w, int h, Uint8 lastAlpha = 255) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<Uint8*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < w; ++x) {
            Uint8* p = row + 4 * x;
            p[0] = Uint8(x * 255 / w), p[1] = Uint8(y * 255 / h), p[2] = Uint8((x + y) % 256);
            p[3] = 255;
        }
    }
    static_cast<Uint8*>(s->pixels)[(h - 1) * s->pitch + 4 * (w - 1) + 3] = lastAlpha;
    return Texture2D::createWithSurface(s);
}

class RendererTest : public test::HeadlessFixture {
protected:
    // The frame drawn with the renderer's opaque shortcuts and without, pixel by pixel:
    // how many pixels differ.
    long differingPixels() {
        Renderer& r = backend->renderer();
        r.setOpaqueShortcuts(false);
        Director::instance().drawFrame();
        SDL_Surface* plain = SDL_DuplicateSurface(backend->frame());
        r.setOpaqueShortcuts(true);
        Director::instance().drawFrame();
        const SDL_Surface* fast = backend->frame();
        long n = 0;
        for (int y = 0; y < plain->h; ++y) {
            const auto* a = static_cast<const Uint32*>(plain->pixels) + y * plain->pitch / 4;
            const auto* b = static_cast<const Uint32*>(fast->pixels) + y * fast->pitch / 4;
            for (int x = 0; x < plain->w; ++x) {
                n += a[x] != b[x];
            }
        }
        SDL_FreeSurface(plain);
        return n;
    }
    Ptr<Sprite> picture(Ptr<Texture2D> t, Vec2 at) {
        Ptr<Sprite> s = Sprite::createWithTexture(t);
        s->setPosition(at);
        scene->addChild(s);
        return s;
    }
};

TEST_F(RendererTest, OpacityOfAPictureIsFoundOnceFromItsPixels) {
    EXPECT_TRUE(gradient(8, 8)->isOpaque());
    EXPECT_FALSE(gradient(8, 8, 254)->isOpaque()); // one pixel, the last one looked at
    SDL_Surface* rgb = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 24, SDL_PIXELFORMAT_RGB24);
    EXPECT_TRUE(Texture2D::createWithSurface(rgb)->isOpaque()); // a JPEG's kind of pixels
    EXPECT_FALSE(solidTexture(4, 4, Color4B(255, 255, 255, 0))->isOpaque());
}

// Whatever the scene, leaving out blending and covered batches changes no pixel.
TEST_F(RendererTest, ShortcutsLeaveEveryPixelAsBlendingEverythingWould) {
    struct Case {
        const char* name;
        std::function<void()> build;
    };
    const Case cases[] = {
        {"grey layer under a full-screen page, a translucent picture on top",
         [&] {
             scene->addChild(LayerColor::create(Color4B(128, 128, 128, 255)));
             picture(gradient(1280, 720), {640, 360});
             picture(gradient(100, 100, 0), {300, 300});
         }},
        {"page turned, scaled and off the grid",
         [&] {
             scene->addChild(LayerColor::create(Color4B(90, 20, 200, 255)));
             Ptr<Sprite> s = picture(gradient(600, 400), {640.4f, 360.7f});
             s->setRotation(7);
             s->setScale(1.3f);
             picture(gradient(200, 100), {100.5f, 80.25f})->setScale(1.01f);
         }},
        {"opaque pictures faded, tinted, and a translucent colour layer",
         [&] {
             scene->addChild(LayerColor::create(Color4B(30, 200, 30, 255)));
             picture(gradient(1280, 720), {640, 360})->setOpacity(128);
             picture(gradient(300, 300), {400, 400})->setColor(Color3B(255, 128, 0));
             scene->addChild(LayerColor::create(Color4B(0, 0, 0, 100), 500, 300));
         }},
        {"a cover that leaves a pixel of what is under it",
         [&] {
             scene->addChild(LayerColor::create(Color4B(250, 0, 0, 255), 400.5f, 300));
             Ptr<Sprite> s = picture(gradient(400, 300), {200, 150});
             s->setAnchorPoint({0.5f, 0.5f});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->removeAllChildren();
        c.build();
        EXPECT_EQ(differingPixels(), 0);
    }
}

TEST_F(RendererTest, OnlyWhatAnOpaquePictureWhollyCoversIsLeftOut) {
    Renderer& r = backend->renderer();
    scene->addChild(LayerColor::create(Color4B(128, 128, 128, 255)));
    Ptr<Sprite> page = picture(gradient(1280, 720), {640, 360});
    Director::instance().drawFrame();
    EXPECT_EQ(r.culledBatches(), 1);
    EXPECT_NE(pixel(1270, 710).r, 128);

    // Moved a pixel, the page leaves a strip of the layer: the layer is drawn.
    page->setPosition(641, 360);
    Director::instance().drawFrame();
    EXPECT_EQ(r.culledBatches(), 0);
    EXPECT_EQ(pixel(0, 360), Color4B(128, 128, 128, 255));

    // Faded or translucent, it hides nothing.
    page->setPosition(640, 360);
    page->setOpacity(254);
    Director::instance().drawFrame();
    EXPECT_EQ(r.culledBatches(), 0);
}

TEST_F(RendererTest, ACoverHidesNothingOutsideItsClip) {
    Renderer& r = backend->renderer();
    Ptr<Texture2D> page = gradient(1280, 720);
    const Vec2 whole[4] = {{0, 0}, {1280, 0}, {0, 720}, {1280, 720}};
    for (bool shortcuts : {false, true}) {
        r.setOpaqueShortcuts(shortcuts);
        r.beginFrame(Color4B(0, 0, 0, 255));
        r.drawSolidQuad(whole, Color4B(0, 0, 255, 255));
        r.pushClip(Rect(100, 100, 200, 200));
        r.drawTexturedQuad(page.get(), whole, Rect(0, 0, 1280, 720), Color4B(255, 255, 255, 255));
        r.popClip();
        r.endFrame();
        EXPECT_EQ(r.culledBatches(), 0);
        EXPECT_EQ(pixel(50, 50), Color4B(0, 0, 255, 255)) << shortcuts;
        EXPECT_NE(pixel(200, 500), Color4B(0, 0, 255, 255)) << shortcuts;
    }
}

// A window shows its last frame until told otherwise: a frame that would draw the same is
// not drawn, and anything that changes the picture is.
TEST_F(RendererTest, AnUnchangedFrameIsSkippedOnlyWhenItWouldDrawTheSame) {
    Renderer& r = backend->renderer();
    r.setSkipUnchangedFrames(true);
    scene->addChild(LayerColor::create(Color4B(128, 128, 128, 255)));
    Ptr<Texture2D> red = solidTexture(64, 64, Color4B(255, 0, 0, 255));
    Ptr<Sprite> s = picture(red, {300, 300});
    auto drawn = [&] {
        Director::instance().drawFrame();
        return r.frameChanged();
    };
    EXPECT_TRUE(drawn()); // the first
    EXPECT_FALSE(drawn());
    EXPECT_EQ(pixel(300, 420), Color4B(255, 0, 0, 255)); // still shown

    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"moved", [&] { s->setPosition(301, 300); }},
        {"faded", [&] { s->setOpacity(200); }},
        {"tinted", [&] { s->setColor(Color3B(0, 255, 0)); }},
        {"another picture of the same size",
         [&] { s->setTexture(solidTexture(64, 64, Color4B(0, 0, 255, 255))); }},
        {"hidden", [&] { s->setVisible(false); }},
        {"told so (the window was exposed)", [&] { r.invalidate(); }},
        {"the shortcuts switched", [&] { r.setOpaqueShortcuts(false); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        c.apply();
        EXPECT_TRUE(drawn());
        EXPECT_FALSE(drawn());
    }
    // A texture made where a freed one was is another picture, though it may get its
    // address and its size.
    s->setVisible(true);
    s->setOpacity(255);
    s->setColor(Color3B(255, 255, 255));
    s->setTexture(solidTexture(64, 64, Color4B(10, 10, 10, 255)));
    EXPECT_TRUE(drawn());
    s->setTexture(solidTexture(64, 64, Color4B(20, 20, 20, 255)));
    EXPECT_TRUE(drawn());
    EXPECT_EQ(pixel(300, 420), Color4B(20, 20, 20, 255));

    // Without the setting every frame is drawn.
    r.setSkipUnchangedFrames(false);
    EXPECT_TRUE(drawn());
    EXPECT_TRUE(drawn());
}

} // namespace
} // namespace engine
