/*
 * Drives the black fade layer frame by frame and checks its opacity, its touch flag and its report
 * to the delegate. A fade takes 30 frames, and the delegate is told during the last of them. After
 * a fade to black the layer stays black until finish() is called, and the next frame then clears
 * it. Most tests read the node's opacity; some read drawn pixels to see what the screen really
 * shows.
 */
#include <gtest/gtest.h>

#include <vector>

#include "DialogTestSupport.h"
#include "layer/dialog/BlackLayer.h"

namespace {

using layer::BlackLayer;

class RecordingDelegate : public layer::BlackLayerDelegate {
public:
    void blackLayerCallbackDidFinish(BlackLayer::TYPE type) override {
        types.push_back(int(type));
        frames.push_back(engine::Director::instance().getTotalFrames());
        // Runs after the type and frame are noted, so the record is complete even when the hook
        // removes the layer.
        if (onFinish) {
            onFinish();
        }
    }
    std::vector<int> types;
    std::vector<uint64_t> frames;
    std::function<void()> onFinish;
};

class BlackLayerTest : public otogi::test::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        black = BlackLayer::create();
        ASSERT_TRUE(black);
        // Order 100 keeps the layer above what a test adds at order 0, so the fade covers it.
        scene->addChild(black, 100);
        black->setDelegate(&delegate);
    }
    // Runs the frames of a whole fade and returns the opacity after each.
    std::vector<int> opacities(int frames) {
        std::vector<int> seen;
        for (int i = 0; i < frames; ++i) {
            step();
            seen.push_back(black->getOpacity());
        }
        return seen;
    }

    engine::Ptr<BlackLayer> black;
    RecordingDelegate delegate;
};

TEST_F(BlackLayerTest, StartsBlackAndTurnsClearWhileIdle) {
    EXPECT_EQ(black->getColor(), engine::Color3B(0, 0, 0));
    EXPECT_EQ(black->getOpacity(), 255);
    EXPECT_EQ(black->getContentSize(), engine::Size(1280, 720));
    // No fade has been started, so the opaque beginning lasts only until this frame.
    step();
    EXPECT_EQ(black->getOpacity(), 0);
    EXPECT_TRUE(delegate.types.empty());
}

TEST_F(BlackLayerTest, FadeToBlackTakesOneSecondReportsOnceAndStaysBlack) {
    const uint64_t start = engine::Director::instance().getTotalFrames();
    black->start(BlackLayer::TYPE_TO_BLACK);
    EXPECT_TRUE(black->isTouchEnabled());
    std::vector<int> seen = opacities(30);
    for (int frame = 1; frame <= 29; ++frame) {
        // The fade is linear: frame 15 should give 15 * 255 / 30 = 127.5, so both 127 and 128
        // pass.
        EXPECT_NEAR(seen[size_t(frame - 1)], frame * 255 / 30.0, 1) << frame;
        EXPECT_LT(seen[size_t(frame - 1)], 255) << frame;
    }
    EXPECT_EQ(seen.back(), 255);
    ASSERT_EQ(delegate.types, (std::vector<int>{1}));
    // The count still reads start + 29 inside the 30th frame, because that frame is not yet
    // counted as done.
    EXPECT_EQ(delegate.frames[0], start + 29); // told during the 30th frame (1 s)

    opacities(60);
    EXPECT_EQ(black->getOpacity(), 255);
    EXPECT_EQ(delegate.types.size(), 1u);

    black->finish();
    EXPECT_FALSE(black->isTouchEnabled());
    EXPECT_EQ(black->getOpacity(), 255); // until the next frame
    step();
    EXPECT_EQ(black->getOpacity(), 0);
}

TEST_F(BlackLayerTest, FadeFromBlackClearsOverOneSecond) {
    black->setOpaque(true);
    EXPECT_EQ(black->getOpacity(), 255);
    black->start(BlackLayer::TYPE_FROM_BLACK);
    std::vector<int> seen = opacities(30);
    // Each frame takes away 255 / 30 = 8.5, which leaves 246.5 after the first and 127.5 after the
    // fifteenth.
    EXPECT_NEAR(seen[0], 255 - 8.5, 1);
    EXPECT_NEAR(seen[14], 127.5, 1);
    EXPECT_EQ(seen.back(), 0);
    EXPECT_EQ(delegate.types, (std::vector<int>{0}));

    // A second start runs a new fade and reports again.
    black->start(BlackLayer::TYPE_FROM_BLACK);
    opacities(30);
    EXPECT_EQ(delegate.types, (std::vector<int>{0, 0}));
}

TEST_F(BlackLayerTest, SetOpaqueActsAtOnce) {
    black->setOpaque(false);
    EXPECT_EQ(black->getOpacity(), 0);
    black->setOpaque(true);
    EXPECT_EQ(black->getOpacity(), 255);
    // Drawn black on this very frame's picture.
    step();
    // An idle frame clears the layer, so it is made opaque again before the fade starts.
    black->setOpaque(true);
    black->start(BlackLayer::TYPE_FROM_BLACK);
    step();
    EXPECT_GT(pixelTopDown(640, 360).a, 0);
    EXPECT_LT(pixelTopDown(640, 360).r, 10);
}

TEST_F(BlackLayerTest, AnUnknownTypeStaysClearButStillReports) {
    // 5 is neither fade (0 is from black, 1 is to black). The run still lasts 30 frames and the
    // value reaches the delegate as given.
    black->start(BlackLayer::TYPE(5));
    std::vector<int> seen = opacities(30);
    EXPECT_EQ(seen, std::vector<int>(30, 0));
    EXPECT_EQ(delegate.types, (std::vector<int>{5}));
}

TEST_F(BlackLayerTest, TheDelegateMayFinishOrRemoveTheLayerFromTheCallback) {
    delegate.onFinish = [this] {
        black->finish();
        black->removeFromParent();
        black.reset(); // the last reference outside the layer's own frame
    };
    black->start(BlackLayer::TYPE_TO_BLACK);
    // One frame more than the fade, so a whole frame also runs after the layer has been removed.
    step(31);
    EXPECT_EQ(black, nullptr);
    EXPECT_EQ(delegate.types, (std::vector<int>{1}));
}

TEST_F(BlackLayerTest, TheScreenIsCoveredWhenBlack) {
    // Something bright below, so black is not the empty frame's own colour.
    scene->addChild(engine::LayerColor::create(engine::Color4B(250, 240, 200, 255)), 0);
    black->start(BlackLayer::TYPE_TO_BLACK);
    step(15);
    engine::Color4B half = pixelTopDown(100, 600);
    // After 15 of 30 frames about half of the colour below comes through: 250 / 2 = 125 in red,
    // give or take 6.
    EXPECT_NEAR(half.r, 250 / 2, 6);
    step(15);
    EXPECT_EQ(pixelTopDown(100, 600), engine::Color4B(0, 0, 0, 255));
    black->finish();
    step();
    EXPECT_EQ(pixelTopDown(100, 600), engine::Color4B(250, 240, 200, 255));
}

} // namespace
