/*
 * Checks that a sprite batch draws its children from one shared texture in a single draw call,
 * takes in only sprites of that texture, and layers them by z order. The fixture puts a batch over
 * a two-coloured sheet into the headless scene; tests add squares from it, step the Director to
 * draw a frame, then read pixels and the renderer's draw call count. A log observer, in place from
 * SetUp to TearDown, lets the refusal and load tests check what is reported.
 */
#include "engine/SpriteBatchNode.h"

#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "HeadlessFixture.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/TextureCache.h"

namespace engine {
namespace {

// The colour read where no sprite covers the frame.
constexpr Color4B kBlack{0, 0, 0, 255};
constexpr Color4B kRed{255, 0, 0, 255};
constexpr Color4B kBlue{0, 0, 255, 255};

// Allows 3 steps per colour channel for rounding in drawing and readback. Alpha is not compared.
bool near(Color4B a, Color4B b) {
    return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
}

// A 200 × 100 sheet: a red square on the left, a blue one on the right.
SDL_Surface* sheetSurface() {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 200, 100, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Rect left{0, 0, 100, 100}, right{100, 0, 100, 100};
    SDL_FillRect(s, &left, SDL_MapRGBA(s->format, 255, 0, 0, 255));
    SDL_FillRect(s, &right, SDL_MapRGBA(s->format, 0, 0, 255, 255));
    return s;
}

class SpriteBatchNodeTest : public test::HeadlessFixture {
protected:
    void SetUp() override {
        // The base goes first because the scene that the batch is added to comes from it.
        HeadlessFixture::SetUp();
        sheet = Texture2D::createWithSurface(sheetSurface());
        batch = SpriteBatchNode::createWithTexture(sheet);
        scene->addChild(batch);
        logId = addLogObserver([this](const std::string& line) { logLines.push_back(line); });
    }
    void TearDown() override {
        // The observer captures this and writes to logLines, so it is removed before the base
        // teardown and before the members go.
        removeLogObserver(logId);
        HeadlessFixture::TearDown();
    }

    // A square of the sheet (red or blue) centred on a design point.
    Ptr<Sprite> square(bool red, Vec2 at) {
        // The sheet's halves meet at x = 100, so the offset alone picks the colour. A square
        // placed at (200, 200) covers 150..250 both ways.
        Ptr<Sprite> s = Sprite::createWithTexture(sheet, Rect(red ? 0 : 100, 0, 100, 100));
        s->setPosition(at);
        return s;
    }
    // The frame at a design point (y up).
    Color4B at(Vec2 p) const { return pixel(int(p.x), int(720 - p.y)); }

    Ptr<Texture2D> sheet;
    Ptr<SpriteBatchNode> batch;
    std::vector<std::string> logLines;
    int logId = 0;
};

TEST_F(SpriteBatchNodeTest, ChildrenDrawFromTheirPartOfTheSheetInOneCall) {
    batch->addChild(square(true, {200, 200}));
    batch->addChild(square(false, {500, 200}));
    // Many more, far off in a corner, must not split the batch.
    for (int i = 0; i < 48; ++i) {
        // Centres run from x = 900 to 900 + 47 * 5 = 1135 at y = 600, clear of the points probed
        // below.
        batch->addChild(square(i % 2 == 0, {float(900 + i * 5), 600}));
    }
    Director::instance().step(1);
    EXPECT_TRUE(near(at({200, 200}), kRed));
    EXPECT_TRUE(near(at({500, 200}), kBlue));
    // The squares cover x 150..250 and 450..550, so the point between them must show the
    // background.
    EXPECT_TRUE(near(at({350, 200}), kBlack));
    EXPECT_EQ(backend->renderer().drawCalls(), 1);

    // The batch moves, fades and hides its sprites as any parent does.
    batch->setPosition(0, 100);
    // Moved up by 100, the red square now covers y 250..350: (200, 300) is inside it and (200,
    // 180) is below.
    Director::instance().step(1);
    EXPECT_TRUE(near(at({200, 300}), kRed));
    EXPECT_TRUE(near(at({200, 180}), kBlack));
    batch->setVisible(false);
    Director::instance().step(1);
    EXPECT_TRUE(near(at({200, 300}), kBlack));
    EXPECT_EQ(backend->renderer().drawCalls(), 0);
}

TEST_F(SpriteBatchNodeTest, RefusesWhatIsNotASpriteOfItsTexture) {
    Ptr<Sprite> other = Sprite::createWithTexture(solidTexture(100, 100, kRed));
    Ptr<Sprite> untextured = Sprite::create();
    Ptr<Node> plain = Node::create();
    struct Case {
        const char* name;
        Ptr<Node> child;
        const char* logged;
    } cases[] = {
        {"sprite of another texture", other, "another texture"},
        {"sprite without texture", untextured, "another texture"},
        {"plain node", plain, "not a sprite"},
    };
    for (const Case& c : cases) {
        // Cleared per case, because exactly one line is expected from accepts() and addChild()
        // together.
        logLines.clear();
        EXPECT_FALSE(batch->accepts(c.child.get())) << c.name;
        batch->addChild(c.child, 3, 7);
        EXPECT_EQ(batch->getChildrenCount(), 0u) << c.name;
        // A refused child must be left without a parent, so it can still be added elsewhere.
        EXPECT_EQ(c.child->getParent(), nullptr) << c.name;
        ASSERT_EQ(logLines.size(), 1u) << c.name;
        EXPECT_NE(logLines[0].find(c.logged), std::string::npos) << logLines[0];
    }
    // A sprite of the same texture in any rectangle is welcome, with its z and tag.
    Ptr<Sprite> mine = square(false, {0, 0});
    EXPECT_TRUE(batch->accepts(mine.get()));
    batch->addChild(mine, 3, 7);
    EXPECT_EQ(batch->getChildByTag(7), mine.get());
    EXPECT_EQ(mine->getZOrder(), 3);
}

TEST_F(SpriteBatchNodeTest, KeepsTheZOrderOfItsChildren) {
    Ptr<Sprite> red = square(true, {300, 300});
    Ptr<Sprite> blue = square(false, {320, 300}); // overlapping on x 270..350
    batch->addChild(red, 1);
    batch->addChild(blue, 0);
    Director::instance().step(1);
    // Red covers x 250..350 and blue 270..370, so 310 lies in the overlap and shows the top one,
    // while 360 is blue alone.
    EXPECT_TRUE(near(at({310, 300}), kRed)) << "higher z on top though added first";
    EXPECT_TRUE(near(at({360, 300}), kBlue));

    batch->reorderChild(blue.get(), 2);
    Director::instance().step(1);
    EXPECT_TRUE(near(at({310, 300}), kBlue));

    // Equal z: the later one on top.
    Ptr<Sprite> red2 = square(true, {330, 300});
    // Covers x 280..380 and shares z 2 with blue, so at 310 only the order of adding can decide
    // between them.
    batch->addChild(red2, 2);
    Director::instance().step(1);
    EXPECT_TRUE(near(at({310, 300}), kRed));
    EXPECT_EQ(backend->renderer().drawCalls(), 1);
}

TEST_F(SpriteBatchNodeTest, LoadsItsTextureThroughTheCache) {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("otogi-batch-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    SDL_Surface* s = sheetSurface();
    ASSERT_EQ(IMG_SavePNG(s, (dir / "sheet.png").c_str()), 0);
    // IMG_SavePNG just reads the surface, so it still has to be freed here.
    SDL_FreeSurface(s);
    // FileUtils is shared by the whole process, so its root is put back at the end for later
    // tests.
    std::string oldRoot = FileUtils::instance().resourceRoot();
    FileUtils::instance().setResourceRoot(dir.string());

    Ptr<SpriteBatchNode> fromFile = SpriteBatchNode::create("sheet.png", 100);
    ASSERT_NE(fromFile, nullptr);
    Ptr<Texture2D> cached = Director::instance().getTextureCache().addImage("sheet.png");
    // The same pointer from the cache shows that create() did not load a second copy of the image.
    EXPECT_EQ(fromFile->getTexture(), cached.get());
    // A sprite from the same file shares the texture and is taken.
    Ptr<Sprite> sprite = Sprite::create("sheet.png", Rect(0, 0, 100, 100));
    fromFile->addChild(sprite);
    EXPECT_EQ(fromFile->getChildrenCount(), 1u);

    // Drops earlier lines, so whatever is logged next comes from the missing file.
    logLines.clear();
    EXPECT_EQ(SpriteBatchNode::create("missing.png"), nullptr);
    EXPECT_FALSE(logLines.empty());
    EXPECT_EQ(SpriteBatchNode::createWithTexture(nullptr), nullptr);

    FileUtils::instance().setResourceRoot(oldRoot);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace engine
