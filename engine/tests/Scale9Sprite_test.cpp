#include "engine/Scale9Sprite.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "HeadlessFixture.h"
#include "engine/EditBox.h"

namespace engine {
namespace {

constexpr Color4B kBlack{0, 0, 0, 255};
constexpr Color4B kRed{255, 0, 0, 255};
constexpr Color4B kGreen{0, 255, 0, 255};
constexpr Color4B kBlue{0, 0, 255, 255};

bool near(Color4B a, Color4B b) {
    return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
}

// 30 × 30: a red 10-pixel frame (green along the left edge's middle third, to tell the
// edge from the corner) around a blue middle.
Ptr<Texture2D> framedTexture() {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 30, 30, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 0, 0, 255));
    SDL_Rect middle{10, 10, 10, 10}, leftEdge{0, 10, 10, 10};
    SDL_FillRect(s, &middle, SDL_MapRGBA(s->format, 0, 0, 255, 255));
    SDL_FillRect(s, &leftEdge, SDL_MapRGBA(s->format, 0, 255, 0, 255));
    return Texture2D::createWithSurface(s);
}

class Scale9SpriteTest : public test::HeadlessFixture {};

TEST_F(Scale9SpriteTest, CornersKeepTheirSizeWhileEdgesAndTheMiddleStretch) {
    Ptr<Scale9Sprite> s = Scale9Sprite::createWithTexture(framedTexture(), Rect(10, 10, 10, 10));
    ASSERT_TRUE(s);
    s->setContentSize(Size(300, 100));
    s->setAnchorPoint({0, 0});
    s->setPosition(100, 620); // top left at (100, 0) from the top of the screen
    scene->addChild(s);
    Director::instance().step(1);
    // The corners: 10 pixels, not stretched.
    EXPECT_TRUE(near(pixel(105, 5), kRed));
    EXPECT_TRUE(near(pixel(394, 94), kRed));
    EXPECT_TRUE(near(pixel(115, 15), kBlue));
    EXPECT_TRUE(near(pixel(385, 85), kBlue));
    // The left edge stretches only downwards: green from y 10 to 90, 10 pixels wide.
    EXPECT_TRUE(near(pixel(105, 50), kGreen));
    EXPECT_TRUE(near(pixel(115, 50), kBlue));
    EXPECT_TRUE(near(pixel(250, 50), kBlue));
    EXPECT_TRUE(near(pixel(250, 5), kRed));
    EXPECT_TRUE(near(pixel(405, 50), kBlack));
    EXPECT_EQ(backend->renderer().drawCalls(), 1);
}

TEST_F(Scale9SpriteTest, TooSmallASizeShrinksTheCornersInProportion) {
    Ptr<Scale9Sprite> s = Scale9Sprite::createWithTexture(framedTexture(), Rect(10, 10, 10, 10));
    s->setContentSize(Size(10, 100));
    s->setAnchorPoint({0, 0});
    s->setPosition(0, 620);
    scene->addChild(s);
    Director::instance().step(1);
    // Two corners of 5 pixels side by side, no middle column.
    EXPECT_TRUE(near(pixel(2, 2), kRed));
    EXPECT_TRUE(near(pixel(2, 50), kGreen));
    EXPECT_TRUE(near(pixel(7, 50), kRed));
    EXPECT_TRUE(near(pixel(12, 50), kBlack));
}

TEST_F(Scale9SpriteTest, AnEditBoxSizesItsNineSliceBackgroundInsteadOfScalingIt) {
    Ptr<Scale9Sprite> background =
        Scale9Sprite::createWithTexture(framedTexture(), Rect(10, 10, 10, 10));
    Ptr<EditBox> box = EditBox::create(Size(400, 40), background);
    ASSERT_TRUE(box);
    EXPECT_EQ(background->getScaleX(), 1);
    EXPECT_EQ(background->getContentSize().width, 400);
    EXPECT_EQ(background->getContentSize().height, 40);
    box->setContentSize(Size(200, 30));
    EXPECT_EQ(background->getContentSize().width, 200);
    // Insets outside the texture are kept inside it.
    background->setCapInsets(Rect(25, -5, 40, 10));
    EXPECT_EQ(background->getCapInsets().origin.x, 25);
    EXPECT_EQ(background->getCapInsets().origin.y, 0);
    EXPECT_EQ(background->getCapInsets().size.width, 5);
}

} // namespace
} // namespace engine
