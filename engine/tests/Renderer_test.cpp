#include "engine/Renderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "HeadlessFixture.h"
#include "engine/LayerColor.h"
#include "engine/ScrollView.h"
#include "engine/Sprite.h"
#include "engine/Transition.h"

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
        {"its picture's smoothing switched", [&] { s->getTexture()->setSmooth(false); }},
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

// Pixels in which two frames of the same size differ.
long differing(const SDL_Surface* a, const SDL_Surface* b) {
    long n = 0;
    for (int y = 0; y < a->h; ++y) {
        const auto* pa = static_cast<const Uint32*>(a->pixels) + y * a->pitch / 4;
        const auto* pb = static_cast<const Uint32*>(b->pixels) + y * b->pitch / 4;
        for (int x = 0; x < a->w; ++x) {
            n += pa[x] != pb[x];
        }
    }
    return n;
}

// The output keeps its pixels from frame to frame (as a window's back buffer that is copied,
// not swapped, does): a frame that changes a little draws only that part, and the output
// must then hold what a whole frame would have drawn.
TEST_F(RendererTest, DrawingOnlyTheChangeLeavesWhatTheWholeFrameWouldDraw) {
    Renderer& r = backend->renderer();
    r.setSkipUnchangedFrames(true);
    r.setDrawOnlyChanges(true);
    Director::instance().setClearColor(Color4B(20, 40, 60, 255));
    // A page with a strip of the clear colour left of it, pictures over it, some of them
    // translucent, turned or overlapping, a list clipped to its view.
    scene->addChild(LayerColor::create(Color4B(128, 128, 128, 255), 1280, 200));
    Ptr<Sprite> page = picture(gradient(1200, 720), {680, 360});
    Ptr<Texture2D> mark1 = gradient(40, 40, 0),
                   mark2 = solidTexture(40, 40, Color4B(255, 200, 0, 160));
    Ptr<Sprite> mark = picture(mark1, {1100, 600});
    Ptr<Sprite> turned = picture(gradient(120, 80), {300, 300});
    turned->setRotation(30);
    Ptr<Sprite> veil = picture(solidTexture(300, 200, Color4B(255, 255, 255, 200)), {330, 320});
    Ptr<Sprite> small = picture(gradient(30, 30), {20, 700});
    small->setZOrder(1); // last
    Ptr<Texture2D> added = gradient(50, 50);
    // A list that shows a part of a larger picture, and a picture beside it.
    Ptr<ScrollView> list = ScrollView::create(Size(200, 100));
    list->setPosition(500, 50);
    scene->addChild(list);
    Ptr<Sprite> listed = Sprite::createWithTexture(gradient(400, 300));
    listed->setPosition(200, 150);
    list->getContainer()->addChild(listed);
    Ptr<Sprite> beside = picture(gradient(40, 40), {730, 600});
    Director::instance().drawFrame();
    ASSERT_TRUE(r.frameChanged());
    const long whole = 1280L * 720;
    const SDL_Rect first = r.takeDrawnArea();
    EXPECT_EQ(long(first.w) * first.h, whole) << "the first frame is drawn whole";

    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"the mark's other picture (a blink)", [&] { mark->setTexture(mark2); }},
        {"and back", [&] { mark->setTexture(mark1); }},
        {"the mark hidden", [&] { mark->setVisible(false); }},
        {"shown again, moved",
         [&] {
             mark->setVisible(true);
             mark->setPosition(1105.5f, 598.25f);
         }},
        {"a turned picture under a veil turns", [&] { turned->setRotation(47); }},
        {"the veil fades", [&] { veil->setOpacity(90); }},
        {"a picture added between others",
         [&] {
             picture(added, {60, 650});
         }},
        {"over the clear colour", [&] { small->setPosition(25, 690); }},
        {"the texture of the picture before it (their batches merge)",
         [&] { small->setTexture(added); }},
        {"the list scrolls while the picture beside it fades",
         [&] {
             listed->setPosition(190, 140);
             beside->setOpacity(120);
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        c.apply();
        Director::instance().drawFrame();
        ASSERT_TRUE(r.frameChanged());
        const SDL_Rect drawn = r.takeDrawnArea();
        EXPECT_GT(long(drawn.w) * drawn.h, 0);
        EXPECT_LT(long(drawn.w) * drawn.h, whole / 4) << "only the part that changed";
        SDL_Surface* part = SDL_DuplicateSurface(backend->frame());
        r.invalidate();
        Director::instance().drawFrame();
        EXPECT_EQ(differing(part, backend->frame()), 0);
        SDL_FreeSurface(part);
        r.takeDrawnArea();
    }

    // A change over most of the output is drawn whole.
    page->setPosition(690, 360);
    Director::instance().drawFrame();
    EXPECT_EQ(long(r.takeDrawnArea().w) * 720, whole);
    // Nothing drawn, nothing to show.
    Director::instance().drawFrame();
    EXPECT_FALSE(r.frameChanged());
    EXPECT_EQ(r.takeDrawnArea().w, 0);
}

// Frames drawn but not yet shown add up: what reaches the screen covers all of them.
TEST_F(RendererTest, TheAreaToShowGathersEveryFrameDrawnSinceItWasLastTaken) {
    Renderer& r = backend->renderer();
    r.setSkipUnchangedFrames(true);
    r.setDrawOnlyChanges(true);
    scene->addChild(LayerColor::create(Color4B(128, 128, 128, 255)));
    Ptr<Sprite> a = picture(solidTexture(10, 10, Color4B(255, 0, 0, 255)), {105, 615});
    Ptr<Sprite> b = picture(solidTexture(10, 10, Color4B(0, 255, 0, 255)), {905, 615});
    Director::instance().drawFrame();
    r.takeDrawnArea();
    a->setOpacity(100);
    Director::instance().drawFrame();
    b->setOpacity(100);
    Director::instance().drawFrame();
    const SDL_Rect shown = r.takeDrawnArea();
    EXPECT_LE(shown.x, 100);
    EXPECT_GE(shown.x + shown.w, 910);
    EXPECT_LE(shown.y, 100);
    EXPECT_GE(shown.y + shown.h, 110);
    EXPECT_LT(shown.h, 40);

    // A frame that goes out in part before its end (a cross-fade draws into its own
    // target) is shown whole.
    Ptr<Scene> next = Scene::create();
    Director::instance().replaceScene(TransitionCrossFade::create(0.5f, next));
    Director::instance().step(2);
    EXPECT_EQ(r.takeDrawnArea().w, 1280);
}

} // namespace
} // namespace engine
