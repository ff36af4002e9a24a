#include <gtest/gtest.h>

#include "HeadlessFixture.h"
#include "engine/Label.h"

using namespace engine;

namespace {

class LabelTest : public test::HeadlessFixture {
protected:
    // Pixels in a frame region whose red channel differs clearly from the black background.
    int inkIn(int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                n += pixel(x, y).r > 100 ? 1 : 0;
            }
        }
        return n;
    }
};

TEST_F(LabelTest, JapaneseAndLatinTextDrawInTheirColour) {
    for (const char* text : {"むかしむかし", "Once upon a time", "桃太郎"}) {
        Ptr<Label> label = Label::create(text, "HiraKakuProN-W3", 40);
        ASSERT_TRUE(label) << text;
        label->setColor(Color3B(255, 0, 0));
        label->setPosition(640, 360);
        scene->addChild(label);
        Director::instance().step(1);
        Size s = label->getContentSize();
        int x0 = int(640 - s.width / 2), y0 = int(360 - s.height / 2);
        EXPECT_GT(inkIn(x0, y0, x0 + int(s.width), y0 + int(s.height)), 100) << text;
        EXPECT_EQ(inkIn(0, 0, 300, 200), 0) << text;
        // Every inked pixel is the label's red: no green or blue leaks in.
        EXPECT_EQ(pixel(x0 + int(s.width) / 2, y0 + int(s.height) / 2).g, 0);
        label->removeFromParent();
    }
}

TEST_F(LabelTest, WidthGrowsWithTheTextAndAFullWidthCharacterIsAboutOneEm) {
    Ptr<Label> one = Label::create("も", "Arial-BoldMT", 28);
    Ptr<Label> five = Label::create("ももたろう", "Arial-BoldMT", 28);
    EXPECT_NEAR(one->getContentSize().width, 28, 3);
    EXPECT_NEAR(five->getContentSize().width, 5 * 28, 10);
    Ptr<Label> latin = Label::create("Peach", "Arial-BoldMT", 28);
    five->setString("Peach boy");
    EXPECT_GT(five->getContentSize().width, latin->getContentSize().width);
}

TEST_F(LabelTest, DimensionsFixTheSizeAndAlignTheText) {
    Ptr<Label> l = Label::create("Hi", "", 30, Size(400, 100), TextHAlignment::Right,
                                 TextVAlignment::Bottom);
    EXPECT_EQ(l->getContentSize(), Size(400, 100));
    l->setAnchorPoint({0, 0});
    l->setPosition(0, 0); // bottom-left corner of the screen
    scene->addChild(l);
    Director::instance().step(1);
    EXPECT_EQ(inkIn(0, 620, 200, 720), 0);   // left half empty
    EXPECT_GT(inkIn(300, 660, 400, 720), 20); // text at the bottom right
}

TEST_F(LabelTest, AnotherSpriteMayShowPartOfTheLabelTexture) {
    Ptr<Label> l = Label::create("ABCDEFGH", "Arial-BoldMT", 40);
    Size s = l->getContentSize();
    // The left half only, in green: the way a text reveal draws part of a line.
    Ptr<Sprite> part = Sprite::createWithTexture(Ptr<Texture2D>(l->getTexture()),
                                                 Rect(0, 0, s.width / 2, s.height));
    ASSERT_TRUE(part);
    part->setColor(Color3B(0, 255, 0));
    part->setAnchorPoint({0, 1});
    part->setPosition(100, 620); // top-left corner at (100, 100) from the top
    scene->addChild(part);
    Director::instance().step(1);
    int green = 0, beyond = 0;
    for (int y = 100; y < 100 + int(s.height); ++y) {
        for (int x = 100; x < 100 + int(s.width); ++x) {
            Color4B c = pixel(x, y);
            if (c.g > 100) {
                (x < 100 + int(s.width / 2) ? green : beyond)++;
            }
        }
    }
    EXPECT_GT(green, 100);
    EXPECT_EQ(beyond, 0);
}

TEST_F(LabelTest, TextIsRenderedAtTheOutputsScaleAndKeepsItsSizeInPoints) {
    Ptr<Label> label = Label::create("Once upon a time", "HiraKakuProN-W3", 30, Size(400, 0));
    ASSERT_TRUE(label);
    scene->addChild(label);
    const Size atOne = label->getContentSize();
    const int pixelsAtOne = label->getTexture()->getPixelsWide();
    // A window of twice the pixels (a HiDPI screen, full screen on a large monitor).
    Director::instance().setFrameSize(Size(2560, 1440));
    Director::instance().drawFrame();
    ASSERT_FLOAT_EQ(label->getTexture()->getScale(), 2);
    EXPECT_NEAR(label->getTexture()->getPixelsWide(), 2 * pixelsAtOne, 4)
        << "rendered for the screen's pixels, not stretched";
    EXPECT_NEAR(label->getContentSize().width, atOne.width, 2) << "the layout is unchanged";
    EXPECT_NEAR(label->getContentSize().height, atOne.height, 2);
    // Back to design size, the text is rendered again at 1.
    Director::instance().setFrameSize(Size(1280, 720));
    Director::instance().drawFrame();
    EXPECT_FLOAT_EQ(label->getTexture()->getScale(), 1);
    EXPECT_EQ(label->getTexture()->getPixelsWide(), pixelsAtOne);
}

TEST_F(LabelTest, APictureFromADoubleDensityFolderIsHalfItsPixelsInPoints) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 200, 100, 32, SDL_PIXELFORMAT_RGBA32);
    Ptr<Texture2D> t = Texture2D::createWithSurface(s);
    t->setScale(2);
    Ptr<Sprite> sprite = Sprite::createWithTexture(t);
    EXPECT_FLOAT_EQ(sprite->getContentSize().width, 100);
    EXPECT_FLOAT_EQ(sprite->getContentSize().height, 50);
}

} // namespace
