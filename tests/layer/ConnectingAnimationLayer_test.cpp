#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "layer/dialog/ConnectingAnimationLayer.h"

namespace {

using layer::ConnectingAnimationLayer;

class ConnectingAnimationLayerTest : public otogi::test::DialogFixture {
protected:
    engine::Ptr<ConnectingAnimationLayer> makeSign() {
        return onStage(ConnectingAnimationLayer::create(), 20);
    }
    // Which of the three frames the sign shows: 1, 2, 3, or 0 for none of them.
    int shownFrame(const ConnectingAnimationLayer& sign, const std::string& suffix = "") {
        for (int i = 1; i <= 3; ++i) {
            if (shows(sign.logo(), "mc_loading_0" + std::to_string(i) + suffix + ".png")) {
                return i;
            }
        }
        return 0;
    }
};

TEST_F(ConnectingAnimationLayerTest, InitPlacesTheFirstPictureHidden) {
    struct Case {
        int resolution;
        engine::Vec2 centre;
    };
    const Case cases[] = {
        {0, {400.5f, 26.5f}}, {1, {484.5f, 26.5f}}, {4, {847, 53}}, {6, {1091, 61}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution);
        PlatformInterface1::setResolution(c.resolution);
        engine::Ptr<ConnectingAnimationLayer> sign = makeSign();
        ASSERT_NE(sign->logo(), nullptr);
        EXPECT_EQ(sign->getChildByTag(ConnectingAnimationLayer::kTagLogo), sign->logo());
        EXPECT_EQ(sign->logo()->getZOrder(), 1);
        EXPECT_EQ(sign->logo()->getPosition(), c.centre);
        EXPECT_EQ(shownFrame(*sign), 1);
        EXPECT_FALSE(sign->isVisible());
        EXPECT_FALSE(sign->logo()->isVisible());
        EXPECT_EQ(sign->getOpacity(), 0); // the layer itself is clear
        sign->removeFromParent();
    }
}

TEST_F(ConnectingAnimationLayerTest, ShowsFramesOneTwoThreeAtPointThreeSecondsLooping) {
    engine::Ptr<ConnectingAnimationLayer> sign = makeSign();
    sign->start();
    EXPECT_TRUE(sign->isStarted());
    EXPECT_TRUE(sign->isVisible());
    EXPECT_TRUE(sign->logo()->isVisible());

    // Mid-frame samples (frames of 1/30 s): 0.13 s, 0.43 s, 0.73 s, then the second round.
    std::vector<int> seen;
    int frame = 0;
    for (int sample : {4, 13, 22, 31, 40, 49, 58}) {
        step(sample - frame);
        frame = sample;
        seen.push_back(shownFrame(*sign));
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 1, 2, 3, 1}));
}

TEST_F(ConnectingAnimationLayerTest, FadesInOnStartAndOutAfterFinish) {
    engine::Ptr<ConnectingAnimationLayer> sign = makeSign();
    sign->start();
    // No veil: only the sign fades.
    expectFadeIn(nullptr, {sign->logo()});
    step(5); // 0.47 s: frame 2
    ASSERT_EQ(shownFrame(*sign), 2);

    sign->finish();
    EXPECT_FALSE(sign->isStarted());
    step(4);
    EXPECT_EQ(sign->logo()->getOpacity(), 142);
    step(5);
    EXPECT_EQ(sign->logo()->getOpacity(), 0);
    EXPECT_TRUE(sign->isVisible());
    step();
    EXPECT_FALSE(sign->isVisible());
    EXPECT_FALSE(sign->spritesVisible());
    // The loop stopped on the frame it showed.
    EXPECT_EQ(shownFrame(*sign), 2);
    EXPECT_EQ(sign->logo()->getNumberOfRunningActions(), 0u);
}

TEST_F(ConnectingAnimationLayerTest, ALaterStartRunsTheKeptLoopOnce) {
    engine::Ptr<ConnectingAnimationLayer> sign = makeSign();
    sign->start();
    step(4);
    sign->finish();
    step(12);
    sign->start();
    sign->start(); // twice in a row must not run two loops
    EXPECT_EQ(sign->logo()->getNumberOfRunningActions(), 1u);
    step(13);
    EXPECT_EQ(shownFrame(*sign), 2);
    EXPECT_TRUE(sign->logo()->isVisible());
}

TEST_F(ConnectingAnimationLayerTest, ALanguageChangeBringsTheOtherPictures) {
    engine::Ptr<ConnectingAnimationLayer> sign = makeSign();
    sign->start();
    step(13);
    sign->finish();
    step(12);

    setLanguage(engine::LanguageType::English, false);
    sign->start();
    EXPECT_EQ(shownFrame(*sign, "_en"), 1);
    EXPECT_EQ(sign->logo()->getPosition(), engine::Vec2(1091, 61));
    step(13);
    EXPECT_EQ(shownFrame(*sign, "_en"), 2);

    // Changed while it runs: the new picture goes on animating.
    sign->setUIByLanguage(1, true);
    EXPECT_TRUE(sign->logo()->isVisible());
    EXPECT_EQ(sign->logo()->getOpacity(), 255);
    step(13);
    EXPECT_EQ(shownFrame(*sign, "_kn"), 2);

    // The same language and mode keep the sprite.
    engine::Sprite* logo = sign->logo();
    sign->setUIByLanguage(1, true);
    EXPECT_EQ(sign->logo(), logo);
}

TEST_F(ConnectingAnimationLayerTest, TheSignIsDrawnInTheLowerRightCorner) {
    engine::Ptr<ConnectingAnimationLayer> sign = makeSign();
    step();
    EXPECT_EQ(pixelTopDown(1091, 659), engine::Color4B(0, 0, 0, 255));
    sign->start();
    step(10);
    // The parchment plate, right of the word and left of the dots.
    engine::Color4B plate = pixelTopDown(1170, 670);
    EXPECT_GT(plate.r, 200);
    EXPECT_GT(int(plate.r) - int(plate.b), 15);
    // Nothing else on screen: the layer itself is clear.
    EXPECT_EQ(pixelTopDown(300, 300), engine::Color4B(0, 0, 0, 255));
}

} // namespace
