#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <SDL_image.h>

#include <filesystem>
#include <thread>

#include "engine/Actions.h"
#include "engine/Animation.h"
#include "engine/FileUtils.h"
#include "engine/SoundPlayer.h"
#include "engine/SpriteFrame.h"
#include "engine/TextureCache.h"

#include "HeadlessFixture.h"
#include "engine/LayerColor.h"
#include "engine/MainThreadQueue.h"
#include "engine/Sprite.h"
#include "engine/Transition.h"

using namespace engine;

namespace {

class DirectorTest : public test::HeadlessFixture {
protected:
    Director& director() { return Director::instance(); }
};

class TitleLayer : public LayerColor {};

Ptr<Scene> coloredScene(Color4B c) {
    Ptr<Scene> s = Scene::create();
    Ptr<LayerColor> layer = adopt(new TitleLayer());
    layer->initWithColor(c, 1280, 720);
    s->addChild(layer);
    return s;
}

TEST_F(DirectorTest, ReplaceSceneTakesEffectWithinTheNextFrame) {
    Ptr<Scene> next = coloredScene({0, 0, 255, 255});
    director().replaceScene(next);
    EXPECT_EQ(director().getRunningScene(), scene.get());
    director().step(1);
    EXPECT_EQ(director().getRunningScene(), next.get());
    EXPECT_FALSE(scene->isRunning());
    EXPECT_TRUE(next->isRunning());
    EXPECT_EQ(next->sceneName(), "TitleLayer");
    EXPECT_EQ(pixel(640, 360), Color4B(0, 0, 255, 255));
}

TEST_F(DirectorTest, CrossFadeLastsHalfASecondAndBlendsBothScenes) {
    director().replaceScene(coloredScene({255, 0, 0, 255}));
    director().step(1);
    Ptr<Scene> blue = coloredScene({0, 0, 255, 255});
    director().replaceScene(TransitionCrossFade::create(0.5f, blue));
    director().step(1);
    EXPECT_TRUE(blue->isRunning()); // entered at once
    EXPECT_FALSE(director().getTouchDispatcher().isDispatchEvents());

    // The fade runs over the next 15 frames (0.5 s at 30 frames a second).
    director().step(7);
    Color4B mid = pixel(640, 360);
    EXPECT_GT(mid.r, 80);
    EXPECT_GT(mid.b, 80);

    director().step(7); // 14 frames of fading: not yet through
    EXPECT_NE(director().getRunningScene(), blue.get());
    director().step(1); // the 15th: done
    EXPECT_EQ(director().getRunningScene(), blue.get());
    EXPECT_TRUE(director().getTouchDispatcher().isDispatchEvents());
    director().step(1);
    EXPECT_EQ(pixel(640, 360), Color4B(0, 0, 255, 255));
}

TEST_F(DirectorTest, LetterBoxedWindowMapsToDesignPoints) {
    // A 1000×1000 window shows the 1280×720 design area 1000×562.5, centred vertically.
    director().setFrameSize(Size(1000, 1000));
    EXPECT_FLOAT_EQ(director().getViewScale(), 1000.0f / 1280);
    EXPECT_FLOAT_EQ(director().getViewOffset().y, (1000 - 562.5f) / 2);
    struct Case {
        Vec2 window, design;
    };
    for (Case c : {Case{{0, 218.75f}, {0, 720}}, Case{{1000, 781.25f}, {1280, 0}},
                   Case{{500, 500}, {640, 360}}}) {
        Vec2 d = director().convertToGL(c.window);
        EXPECT_NEAR(d.x, c.design.x, 1e-3);
        EXPECT_NEAR(d.y, c.design.y, 1e-3);
        Vec2 w = director().convertToUI(d);
        EXPECT_NEAR(w.x, c.window.x, 1e-3);
        EXPECT_NEAR(w.y, c.window.y, 1e-3);
    }
}

TEST_F(DirectorTest, TasksPostedFromAnyThreadRunOnTheNextFrame) {
    int ran = 0;
    std::thread worker([&] { MainThreadQueue::instance().post([&] { ++ran; }); });
    worker.join();
    EXPECT_EQ(ran, 0);
    director().step(1);
    EXPECT_EQ(ran, 1);
}

TEST_F(DirectorTest, StoppedAnimationRunsNothing) {
    int ticks = 0;
    scene->schedule([&](float) { ++ticks; }, "t", 0);
    director().stopAnimation();
    director().step(5);
    EXPECT_EQ(ticks, 0);
    director().startAnimation();
    director().step(5);
    EXPECT_EQ(ticks, 5);
}

TEST_F(DirectorTest, UnusedTexturesArePurgedHeldOnesStay) {
    // Cache two pictures through files in a temporary resource root.
    std::string dir = ::testing::TempDir() + "purge";
    std::filesystem::create_directories(dir);
    for (const char* name : {"a.png", "b.png"}) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_RGBA32);
        IMG_SavePNG(s, (dir + "/" + name).c_str());
        SDL_FreeSurface(s);
    }
    FileUtils::instance().setResourceRoot(dir);
    Ptr<Sprite> held = Sprite::create("a.png");
    Sprite::create("b.png");
    ASSERT_TRUE(held);
    EXPECT_EQ(director().getTextureCache().count(), 2u);
    director().purgeUnusedTextures();
    EXPECT_EQ(director().getTextureCache().count(), 1u);
    EXPECT_TRUE(director().getTextureCache().textureForKey("a.png"));
}

TEST_F(DirectorTest, FramesMayRunWithoutDrawingUntilSomeoneLooks) {
    Ptr<LayerColor> red = LayerColor::create({255, 0, 0, 255});
    scene->addChild(red);
    director().setDrawEveryFrame(false);
    director().step(3);
    EXPECT_EQ(pixel(640, 360).r, 0); // nothing drawn yet
    director().drawFrame();
    EXPECT_EQ(pixel(640, 360), Color4B(255, 0, 0, 255));
    red->setColor(Color3B(0, 0, 255));
    director().step(1);
    EXPECT_EQ(pixel(640, 360).r, 255); // still the last picture looked at
    double before = director().clock().now();
    director().drawFrame();
    EXPECT_EQ(director().clock().now(), before); // looking takes no time
    EXPECT_EQ(pixel(640, 360), Color4B(0, 0, 255, 255));
}

// What a window shows frame by frame: it keeps its last frame and is sent only what changed.
class WindowFramesTest : public DirectorTest {
protected:
    void SetUp() override {
        DirectorTest::SetUp();
        backend->renderer().setSkipUnchangedFrames(true);
        backend->renderer().setDrawOnlyChanges(true);
        scene->addChild(LayerColor::create(Color4B(90, 120, 200, 255)));
        Ptr<Sprite> page =
            Sprite::createWithTexture(solidTexture(1000, 600, Color4B(240, 230, 200, 255)));
        page->setPosition(640, 360);
        scene->addChild(page);
    }
    // Runs frames; the numbers (from 1) of those drawn, each with the area it drew.
    std::vector<int> framesDrawn(int frames, std::vector<SDL_Rect>* areas = nullptr) {
        std::vector<int> drawn;
        for (int i = 1; i <= frames; ++i) {
            director().step(1);
            if (backend->renderer().frameChanged()) {
                drawn.push_back(i);
            }
            SDL_Rect a = backend->renderer().takeDrawnArea();
            if (areas && a.w > 0) {
                areas->push_back(a);
            }
        }
        return drawn;
    }
};

// The next-page mark: two pictures, half a second each. The window is sent the mark's
// square twice a second and nothing in between.
TEST_F(WindowFramesTest, AStepBlinkIsDrawnOnlyAtItsStepsAndOnlyWhereItIs) {
    Ptr<Texture2D> on = solidTexture(48, 48, Color4B(255, 140, 0, 255));
    Ptr<Texture2D> off = solidTexture(48, 48, Color4B(255, 140, 0, 90));
    Ptr<Sprite> mark = Sprite::createWithTexture(on);
    mark->setPosition(1100, 120);
    scene->addChild(mark);
    framesDrawn(1); // the first frame, whole
    mark->runAction(RepeatForever::create(Animate::create(Animation::create(
        {SpriteFrame::create(off, Rect(0, 0, 48, 48)), SpriteFrame::create(on, Rect(0, 0, 48, 48))},
        0.5f))));
    std::vector<SDL_Rect> areas;
    const std::vector<int> drawn = framesDrawn(90, &areas); // 3 s at 30 frames a second
    // Its start (the first picture put up), then a step each half second (15 frames).
    EXPECT_EQ(drawn, (std::vector<int>{1, 15, 30, 45, 60, 75, 90}));
    ASSERT_EQ(areas.size(), drawn.size());
    for (const SDL_Rect& a : areas) {
        // The mark's square (1076..1124 across, 576..624 down), a pixel of slack each side.
        EXPECT_GE(a.x, 1075);
        EXPECT_LE(a.x + a.w, 1125);
        EXPECT_GE(a.y, 575);
        EXPECT_LE(a.y + a.h, 625);
    }
    // Stopped, the mark stays as it is and the screen is still.
    mark->stopAllActions();
    framesDrawn(1);
    EXPECT_TRUE(framesDrawn(60).empty());
}

// Logic that runs every frame and changes nothing on the screen sends nothing.
TEST_F(WindowFramesTest, AStillScreenDrawsNothingWhateverRunsBehindIt) {
    int ticks = 0;
    scene->schedule([&](float) { ++ticks; }, "watch", 0);
    Ptr<Sprite> hidden = Sprite::createWithTexture(solidTexture(20, 20, Color4B(0, 0, 0, 255)));
    hidden->setVisible(false);
    scene->addChild(hidden);
    hidden->runAction(RepeatForever::create(RotateBy::create(1, 90)));
    framesDrawn(1);
    EXPECT_TRUE(framesDrawn(90).empty());
    EXPECT_EQ(ticks, 91) << "the frames ran";
}

// The page shows its next-page mark when the narration ends: the frame after the voice
// ends draws it, and the frames while it plays draw nothing.
TEST_F(WindowFramesTest, ASoundEndingIsAnsweredInTheNextFrame) {
    Ptr<Sprite> mark = Sprite::createWithTexture(solidTexture(48, 48, Color4B(255, 140, 0, 255)));
    mark->setPosition(1100, 120);
    mark->setVisible(false);
    scene->addChild(mark);
    SoundPlayer* sound = SoundPlayer::instance();
    scene->schedule([&](float) { mark->setVisible(!sound->isVoicePlaying()); }, "narration", 0);
    sound->playVoice(std::string(OTOGI_TEST_CLIPS_DIR) + "/tone-0.5.wav", false);
    framesDrawn(1);
    int ended = 0;
    for (int i = 1; i <= 30 && !ended; ++i) {
        director().step(1);
        if (!sound->isVoicePlaying()) {
            ended = i;
        }
        EXPECT_EQ(backend->renderer().frameChanged(), ended == i) << "frame " << i;
    }
    EXPECT_GT(ended, 10) << "the voice lasts half a second";
    EXPECT_TRUE(mark->isVisible());
}

class RenderTest : public test::HeadlessFixture {};

TEST_F(RenderTest, SpritesDrawTintedTurnedAndFaded) {
    Ptr<Sprite> s = Sprite::createWithTexture(solidTexture(200, 20, {255, 255, 255, 255}));
    s->setPosition(640, 360);
    s->setColor(Color3B(255, 0, 0));
    scene->addChild(s);
    Director::instance().step(1);
    EXPECT_EQ(pixel(640, 360), Color4B(255, 0, 0, 255));
    EXPECT_EQ(pixel(730, 360), Color4B(255, 0, 0, 255));
    EXPECT_EQ(pixel(640, 400).r, 0); // below the bar: black background

    s->setRotation(90); // now 20 wide and 200 high
    Director::instance().step(1);
    EXPECT_EQ(pixel(730, 360).r, 0);
    EXPECT_EQ(pixel(640, 445).r, 255);

    s->setOpacity(128);
    Director::instance().step(1);
    EXPECT_NEAR(pixel(640, 360).r, 128, 2);
}

TEST_F(RenderTest, TextureRectangleShowsThatPartOnly) {
    SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, 20, 10, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Rect left{0, 0, 10, 10}, right{10, 0, 10, 10};
    SDL_FillRect(surf, &left, SDL_MapRGBA(surf->format, 255, 0, 0, 255));
    SDL_FillRect(surf, &right, SDL_MapRGBA(surf->format, 0, 255, 0, 255));
    Ptr<Sprite> s = Sprite::createWithTexture(Texture2D::createWithSurface(surf), Rect(10, 0, 10, 10));
    s->setAnchorPoint({0, 1});
    s->setPosition(0, 720); // top-left corner of the screen
    s->setScale(10);
    scene->addChild(s);
    Director::instance().step(1);
    EXPECT_EQ(s->getContentSize(), Size(10, 10));
    EXPECT_EQ(pixel(50, 50), Color4B(0, 255, 0, 255));
    EXPECT_EQ(pixel(150, 50).g, 0);
}

TEST_F(RenderTest, ChildrenBelowZeroDrawUnderTheirParent) {
    Ptr<Sprite> parent = Sprite::createWithTexture(solidTexture(100, 100, {255, 0, 0, 255}));
    parent->setPosition(640, 360);
    Ptr<Sprite> under = Sprite::createWithTexture(solidTexture(100, 100, {0, 0, 255, 255}));
    under->setPosition(50, 50);
    Ptr<Sprite> over = Sprite::createWithTexture(solidTexture(20, 20, {0, 255, 0, 255}));
    over->setPosition(50, 50);
    parent->addChild(under, -1);
    parent->addChild(over, 1);
    scene->addChild(parent);
    Director::instance().step(1);
    EXPECT_EQ(pixel(620, 340), Color4B(255, 0, 0, 255));
    EXPECT_EQ(pixel(640, 360), Color4B(0, 255, 0, 255));
}

TEST_F(RenderTest, NothingDrawsInTheLetterBoxBars) {
    backend.reset();
    backend = std::make_unique<HeadlessBackend>(Size(1280, 1000));
    scene = Scene::create();
    Director::instance().runWithScene(scene);
    Ptr<Sprite> big = Sprite::createWithTexture(solidTexture(2000, 2000, {255, 255, 255, 255}));
    big->setPosition(640, 360);
    scene->addChild(big);
    Director::instance().step(1);
    EXPECT_EQ(backend->pixelAt(640, 500).r, 255); // inside the design area
    EXPECT_EQ(backend->pixelAt(640, 50).r, 0);    // the bar above it
    EXPECT_EQ(backend->pixelAt(640, 950).r, 0);   // the bar below it
}

} // namespace
