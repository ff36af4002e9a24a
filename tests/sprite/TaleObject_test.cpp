/*
 * Builds story objects from lines of the object list and checks what they read, draw, move and
 * hit. A line is an id followed by fields split at '|', each a key number with its values.
 * Positions are kept scaled and counted from the top, while the node's own y counts from the
 * bottom of the stage. Moves, turns, scalings and fades are computed from a settled value and a
 * fraction, and only the setters change that settled value. The resolution class is global, so the
 * fixture sets class 6 first and restores the old class afterwards; some tests switch to class 0,
 * where the scale is 1.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <functional>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "LogCapture.h"
#include "engine/Director.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"
#include "general/StoryDataFile.h"
#include "platform/PlatformInterface1.h"
#include "sprite/TaleObject.h"

namespace {

using engine::Ptr;
using engine::Vec2;
using general::StoryDataFile;
using sprite::TaleObject;

// Story 1 of pack 1, page 1: picture 1 is a red 40 × 20 box, picture 2 a blue 10 × 10 one.
class TaleObjectTest : public otogi::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        savedResolution_ = PlatformInterface1::resolution();
        PlatformInterface1::setResolution(6);
        // The pictures have to be on disk before an object is made, because an object with key 6
        // loads its picture while it is being created.
        writePicture(1, 40, 20, {255, 0, 0, 255});
        writePicture(2, 10, 10, {0, 0, 255, 255});
        // The story stage of class 6 starts at x = 100 of the screen.
        stage = engine::Node::create();
        stage->setPosition(100, 0);
        scene->addChild(stage);
    }
    void TearDown() override {
        // Released here because the member would otherwise hold the node until the fixture is
        // destroyed, after AppFixture::TearDown has run.
        stage.reset();
        PlatformInterface1::setResolution(savedResolution_);
        AppFixture::TearDown();
    }

    // Returns void because ASSERT_EQ can only be used in a function that returns nothing.
    void writePicture(int number, int w, int h, engine::Color4B c) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
        std::string path =
            StoryDataFile::pathForFileName(StoryDataFile::objectPictureFileName(1, 1, 1, number));
        ASSERT_EQ(IMG_SavePNG(s, path.c_str()), 0);
        SDL_FreeSurface(s);
    }

    // An object from its line of the object list, standing on the stage.
    Ptr<TaleObject> make(const std::string& line) {
        // A null result is handed back as it is, so the tests check it with ASSERT_TRUE before
        // using the object.
        Ptr<TaleObject> object = TaleObject::create(1, 1, 1, StoryDataFile::splitFields(line));
        if (object) {
            stage->addChild(object, object->getObjectZOrder());
        }
        return object;
    }

    // The bottom-left corner of the object's picture on the screen (engine space).
    static Vec2 pictureCorner(const TaleObject& object) {
        // Local (0, 0) of a sprite is its bottom-left corner whatever its anchor, and the
        // conversion adds the stage's offset of 100 in x.
        return object.getImageSprite()->convertToWorldSpace({0, 0});
    }

    Ptr<engine::Node> stage;
    int savedResolution_ = 6;
};

// ---- properties ---------------------------------------------------------------------

struct PropertyCase {
    // Becomes the last part of the test's name, so it must be unique in the list and hold only
    // letters, digits and underscores.
    const char* name;
    const char* line;
    std::function<void(const TaleObject&)> check;
};

class TaleObjectPropertyTest : public TaleObjectTest,
                               public ::testing::WithParamInterface<PropertyCase> {};

TEST_P(TaleObjectPropertyTest, ReadsItsLine) {
    Ptr<TaleObject> object = make(GetParam().line);
    ASSERT_TRUE(object);
    // An ASSERT inside the check leaves only that lambda, which is enough because nothing follows
    // the call.
    GetParam().check(*object);
}

// Coordinates are multiplied by 2.25 on class 6; degrees and counts are not.
INSTANTIATE_TEST_SUITE_P(
    Keys, TaleObjectPropertyTest,
    ::testing::Values(
        PropertyCase{"Defaults", "7",
                     [](const TaleObject& o) {
                         EXPECT_EQ(o.getObjectID(), 7);
                         EXPECT_EQ(o.getObjectSize(), engine::Size(0, 0));
                         EXPECT_EQ(o.getInitPos(), Vec2(0, 0));
                         // A stored y of 0 is the top of the stage, which is 720 high on class 6,
                         // so the node stands at y = 720 - 0.
                         EXPECT_EQ(o.getPosition(), Vec2(0, 720));
                         EXPECT_EQ(o.getAnchorType(), 0);
                         EXPECT_FALSE(o.getObjectTouchValid());
                         EXPECT_EQ(o.getNowImageNumber(), 0);
                         EXPECT_EQ(o.getImageSprite(), nullptr);
                         EXPECT_EQ(o.getTouchActionType(), 0);
                         for (int i = 0; i < 3; ++i) {
                             // Without key 8 the events are -1, which differs from the 0 read for
                             // a value missing inside a key 8 field.
                             EXPECT_EQ(o.getTouchActionEventID(i), -1);
                         }
                         EXPECT_FALSE(o.getTouchUpAction());
                         EXPECT_EQ(o.getObjectZOrder(), 1);
                         EXPECT_TRUE(o.isVisible());
                         EXPECT_FLOAT_EQ(o.getObjectOpacity(), 255);
                         EXPECT_FLOAT_EQ(o.getNowScaleX(), 1);
                         EXPECT_FLOAT_EQ(o.getNowScaleY(), 1);
                         EXPECT_EQ(o.getTapCount(), 0);
                         EXPECT_FLOAT_EQ(o.getAmountOfRotation(), 0);
                         EXPECT_EQ(o.getSwipeDirection(), 0);
                     }},
        PropertyCase{
            "Key1TouchSizeScaled", "7|1,100,50",
            [](const TaleObject& o) { EXPECT_EQ(o.getObjectSize(), engine::Size(225, 112.5f)); }},
        PropertyCase{"Key2PositionScaledAndPlaced", "7|2,240,160",
                     [](const TaleObject& o) {
                         EXPECT_EQ(o.getInitPos(), Vec2(540, 360));
                         EXPECT_EQ(o.getNowPosition(), Vec2(540, 360));
                         // The stored y is 160 × 2.25 = 360 and the node's is 720 - 360, also 360.
                         // This point cannot show the flip; the next case does.
                         EXPECT_EQ(o.getPosition(), Vec2(540, 360));
                     }},
        PropertyCase{"Key2TopDown", "7|2,0,40",
                     [](const TaleObject& o) { EXPECT_EQ(o.getPosition(), Vec2(0, 630)); }},
        PropertyCase{"Key3Rotation", "7|3,45",
                     [](const TaleObject& o) {
                         EXPECT_FLOAT_EQ(o.getInitRot(), 45);
                         EXPECT_FLOAT_EQ(o.getNowRotation(), 45);
                         EXPECT_FLOAT_EQ(o.getRotation(), 45);
                     }},
        PropertyCase{"Key4Anchor", "7|4,3",
                     [](const TaleObject& o) { EXPECT_EQ(o.getAnchorType(), 3); }},
        PropertyCase{"Key5TouchValid", "7|5,1",
                     [](const TaleObject& o) { EXPECT_TRUE(o.getObjectTouchValid()); }},
        PropertyCase{"Key5ZeroOrNegativeIsFalse", "7|5,-1",
                     [](const TaleObject& o) { EXPECT_FALSE(o.getObjectTouchValid()); }},
        PropertyCase{"Key6Picture", "7|6,1",
                     [](const TaleObject& o) {
                         EXPECT_EQ(o.getInitImageNumber(), 1);
                         EXPECT_EQ(o.getNowImageNumber(), 1);
                         // Stops the check here if there is no picture, since the lines below
                         // dereference it.
                         ASSERT_NE(o.getImageSprite(), nullptr);
                         EXPECT_EQ(o.getChildByTag(1), o.getImageSprite());
                         EXPECT_EQ(o.getImageSprite()->getZOrder(), 1);
                         // The content size stays in the file's own pixels; the 2.25 of class 6 is
                         // not applied to the picture.
                         EXPECT_EQ(o.getImageSprite()->getContentSize(), engine::Size(40, 20));
                     }},
        PropertyCase{"Key7TouchAction", "7|7,6",
                     [](const TaleObject& o) { EXPECT_EQ(o.getTouchActionType(), 6); }},
        PropertyCase{"Key8Events", "7|8,3,-1,5",
                     [](const TaleObject& o) {
                         EXPECT_EQ(o.getTouchActionEventID(0), 3);
                         EXPECT_EQ(o.getTouchActionEventID(1), -1);
                         EXPECT_EQ(o.getTouchActionEventID(2), 5);
                         // There are three events, 0 to 2; an index past them gives -1.
                         EXPECT_EQ(o.getTouchActionEventID(3), -1);
                     }},
        // A value the field lacks reads as 0, as everywhere in the story files.
        PropertyCase{"Key8ShortReadsZero", "7|8,3",
                     [](const TaleObject& o) {
                         EXPECT_EQ(o.getTouchActionEventID(0), 3);
                         EXPECT_EQ(o.getTouchActionEventID(1), 0);
                         EXPECT_EQ(o.getTouchActionEventID(2), 0);
                     }},
        PropertyCase{"Key9TouchUp", "7|9,1",
                     [](const TaleObject& o) { EXPECT_TRUE(o.getTouchUpAction()); }},
        PropertyCase{"Key10Axis", "7|10,1",
                     [](const TaleObject& o) { EXPECT_EQ(o.getDragPriorityAxis(), 1); }},
        PropertyCase{
            "Key11ControlPointScaled", "7|11,10,20",
            [](const TaleObject& o) { EXPECT_EQ(o.getCurveControlPoint(), Vec2(22.5f, 45)); }},
        PropertyCase{"Key12EndScaled", "7|12,100,8",
                     [](const TaleObject& o) { EXPECT_EQ(o.getMoveEndPos(), Vec2(225, 18)); }},
        PropertyCase{"Key13Direction", "7|13,2",
                     [](const TaleObject& o) { EXPECT_EQ(o.getValidRotateDirection(), 2); }},
        PropertyCase{"Key14LimitNotScaled", "7|14,30",
                     [](const TaleObject& o) { EXPECT_FLOAT_EQ(o.getValidRotationDegree(), 30); }},
        PropertyCase{"Key15ZOrder", "7|15,3",
                     [](const TaleObject& o) { EXPECT_EQ(o.getObjectZOrder(), 3); }},
        PropertyCase{"Key16Hidden", "7|16,0",
                     [](const TaleObject& o) { EXPECT_FALSE(o.isVisible()); }},
        PropertyCase{"Key16Visible", "7|16,1",
                     [](const TaleObject& o) { EXPECT_TRUE(o.isVisible()); }},
        PropertyCase{"LastOfARepeatedKeyWins", "7|2,10,10|2,20,40|6,2|6,1",
                     [](const TaleObject& o) {
                         // The second key 2 field counts: 20 × 2.25 = 45 and 40 × 2.25 = 90. The
                         // same goes for key 6, where picture 1 replaces picture 2.
                         EXPECT_EQ(o.getInitPos(), Vec2(45, 90));
                         EXPECT_EQ(o.getNowImageNumber(), 1);
                     }},
        PropertyCase{"UnknownKeysAndEmptyFieldsIgnored", "12abc|0,5|17,1|99,1||abc|7,1",
                     [](const TaleObject& o) {
                         // The id is read from the leading digits of "12abc". The last field, 7,1,
                         // must still take effect after all the ignored ones.
                         EXPECT_EQ(o.getObjectID(), 12);
                         EXPECT_EQ(o.getTouchActionType(), 1);
                         EXPECT_EQ(o.getObjectSize(), engine::Size(0, 0));
                     }},
        PropertyCase{"MalformedNumbersReadAsZero", "7|2,x,5.5y|3,abc",
                     [](const TaleObject& o) {
                         // "x" has no leading number and gives 0, while "5.5y" gives 5.5, and 5.5
                         // × 2.25 = 12.375.
                         EXPECT_EQ(o.getInitPos(), Vec2(0, 12.375f));
                         EXPECT_FLOAT_EQ(o.getInitRot(), 0);
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TaleObjectTest, ExampleObjectStandsAtTheCentreOfTheStage) {
    // On class 6, (240, 160) with anchor 0 is (540, 360) of the stage and (640, 360) of
    // the screen.
    Ptr<TaleObject> object = make("1|2,240,160|4,0|6,1");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->getPosition(), Vec2(540, 360));
    // The centre is at (100 + 540, 360) on the screen; half of 40 × 20 to the left and down gives
    // (620, 350).
    EXPECT_EQ(pictureCorner(*object), Vec2(620, 350));
    // Draws one frame, so that the pixels read below hold the object.
    engine::Director::instance().step();
    // The red box covers x from 620 to 660 and y from 350 to 370. Two points lie inside, one is 5
    // to the left and one is 5 beyond it in y. The box is centred on half the height, so the
    // checks hold whichever way the rows are counted.
    EXPECT_EQ(pixel(640, 360), engine::Color4B(255, 0, 0, 255));
    EXPECT_EQ(pixel(621, 361), engine::Color4B(255, 0, 0, 255));
    EXPECT_NE(pixel(615, 360), engine::Color4B(255, 0, 0, 255));
    EXPECT_NE(pixel(640, 375), engine::Color4B(255, 0, 0, 255));
}

struct AnchorCase {
    // The value of key 4. Types 5 and -1 in the list below stand for values outside 1 to 4, which
    // fall back to the centre like 0.
    int type;
    Vec2 anchor;
    Vec2 corner; // bottom-left of the 40 × 20 picture with the object at (640, 360)
};

class TaleObjectAnchorTest : public TaleObjectTest,
                             public ::testing::WithParamInterface<AnchorCase> {};

TEST_P(TaleObjectAnchorTest, DecidesWhichPointOfThePictureStandsAtThePosition) {
    const AnchorCase& c = GetParam();
    EXPECT_EQ(TaleObject::getAnchorPoint(c.type), c.anchor);
    Ptr<TaleObject> object = make("1|2,240,160|4," + std::to_string(c.type) + "|6,1");
    ASSERT_TRUE(object);
    // The anchor is applied to the picture inside the object, so the object's own position is the
    // same for every type.
    EXPECT_EQ(object->getImageSprite()->getAnchorPoint(), c.anchor);
    // The corner is (640, 360) minus the anchor times the picture's size. For type 3, with anchor
    // (1, 1), that is (640 - 40, 360 - 20) = (600, 340).
    EXPECT_EQ(pictureCorner(*object), c.corner);
}

INSTANTIATE_TEST_SUITE_P(
    Anchors, TaleObjectAnchorTest,
    ::testing::Values(AnchorCase{0, {0.5f, 0.5f}, {620, 350}}, AnchorCase{1, {0, 1}, {640, 340}},
                      AnchorCase{2, {0, 0}, {640, 360}}, AnchorCase{3, {1, 1}, {600, 340}},
                      AnchorCase{4, {1, 0}, {600, 360}}, AnchorCase{5, {0.5f, 0.5f}, {620, 350}},
                      AnchorCase{-1, {0.5f, 0.5f}, {620, 350}}));

// ---- pictures -----------------------------------------------------------------------

TEST_F(TaleObjectTest, PicturesAreDecodedOnceAndKeptOutOfTheCache) {
    engine::TextureCache& cache = engine::Director::instance().getTextureCache();
    // Both counts are taken before the object exists, since the fixture may already have textures
    // alive; only the difference matters.
    const size_t cached = cache.count();
    const size_t live = engine::Texture2D::liveCount();
    // Three picture fields, yet just one more texture may be alive afterwards.
    Ptr<TaleObject> object = make("1|6,2|6,1|6,1");
    ASSERT_TRUE(object);
    EXPECT_EQ(engine::Texture2D::liveCount(), live + 1);
    EXPECT_EQ(cache.count(), cached);
    // The stage holds a reference as well, so dropping the local pointer alone would keep the
    // object and its texture alive.
    object->removeFromParent();
    object.reset();
    EXPECT_EQ(engine::Texture2D::liveCount(), live);
}

TEST_F(TaleObjectTest, SetImageReplacesAndRemovesThePicture) {
    Ptr<TaleObject> object = make("1|6,1");
    ASSERT_TRUE(object);
    // Keeps the first sprite alive after the object lets go of it. Its parent can then still be
    // asked for, and its address cannot be reused by the next sprite, which would spoil the
    // comparison below.
    Ptr<engine::Sprite> first(object->getImageSprite());

    // Number 0 means no picture: the sprite is taken out of the node, not just hidden.
    object->setImage(0);
    EXPECT_EQ(object->getImageSprite(), nullptr);
    EXPECT_EQ(object->getNowImageNumber(), 0);
    EXPECT_EQ(object->getChildrenCount(), 0u);
    EXPECT_EQ(first->getParent(), nullptr);

    object->setImage(2);
    ASSERT_NE(object->getImageSprite(), nullptr);
    EXPECT_NE(object->getImageSprite(), first.get());
    EXPECT_EQ(object->getImageSprite()->getContentSize(), engine::Size(10, 10));
    EXPECT_EQ(object->getNowImageNumber(), 2);
    EXPECT_EQ(object->getChildrenCount(), 1u);
    EXPECT_EQ(first->getParent(), nullptr);

    // Goes back to the number read from the line, 1, and replaces picture 2 rather than adding a
    // second child.
    object->initImage();
    EXPECT_EQ(object->getNowImageNumber(), 1);
    EXPECT_EQ(object->getChildrenCount(), 1u);
}

TEST_F(TaleObjectTest, AMissingPictureLeavesNoPicture) {
    Ptr<TaleObject> object = make("1|6,9");
    ASSERT_TRUE(object);
    // The number from the line is kept although its file is absent; only the current number falls
    // to 0.
    EXPECT_EQ(object->getInitImageNumber(), 9);
    EXPECT_EQ(object->getNowImageNumber(), 0);
    EXPECT_EQ(object->getImageSprite(), nullptr);
    object->setImage(1);
    // A failed load also takes away the picture shown before, so picture 1 does not stay behind.
    object->setImage(9);
    EXPECT_EQ(object->getNowImageNumber(), 0);
    EXPECT_EQ(object->getChildrenCount(), 0u);
}

TEST_F(TaleObjectTest, WithoutKey6NothingShowsButTouchesStillHit) {
    // Has to exist before the touch, so that it catches the message logged on a hit.
    otogi::test::LogCapture log;
    Ptr<TaleObject> object = make("1|1,20,20|2,100,100|5,1|7,1");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->getImageSprite(), nullptr);
    object->setOpacity(0);
    object->changeOpacity(0, 1);
    // With no picture to act on, both opacity calls leave the stored value at its default.
    EXPECT_FLOAT_EQ(object->getObjectOpacity(), 255);
    // The point is in the stage's space, not the screen's: x is 100 × 2.25 = 225 without the
    // stage's offset, and y is counted from the bottom.
    EXPECT_TRUE(object->touchArea({225, 720 - 225}));
    EXPECT_TRUE(log.has("Target !!"));
    engine::Director::instance().step();
    // On the screen the object stands at x = 100 + 225 = 325. Its pixel is compared with one near
    // the corner, taken as the background.
    EXPECT_EQ(pixel(325, 225), pixel(5, 5)); // nothing drawn there
}

// ---- opacity ------------------------------------------------------------------------

TEST_F(TaleObjectTest, OpacityActsOnThePicture) {
    Ptr<TaleObject> object = make("1|6,1");
    ASSERT_TRUE(object);
    engine::Sprite* picture = object->getImageSprite();

    object->changeOpacity(0, 0.25f);
    // A quarter of the way from 255 to 0 is 191.25, cut to 191. The settled opacity stays 255, so
    // calling again with a new fraction does not build on this result.
    EXPECT_EQ(picture->getOpacity(), 191);
    EXPECT_FLOAT_EQ(object->getObjectOpacity(), 255);

    object->setOpacity(100);
    EXPECT_EQ(picture->getOpacity(), 100);
    EXPECT_FLOAT_EQ(object->getObjectOpacity(), 100);
    // Starts from the settled 100, not from the 191 shown earlier: 100 + (200 - 100) × 0.5 = 150.
    object->changeOpacity(200, 0.5f);
    EXPECT_EQ(picture->getOpacity(), 150);
    EXPECT_FLOAT_EQ(object->getObjectOpacity(), 100);
    EXPECT_EQ(object->getOpacity(), 255); // the node itself stays opaque

    // Values outside 0 to 255 are clamped; 300 would otherwise wrap round in a byte. The fade to
    // -100 below ends at 0 in the same way.
    object->setOpacity(300);
    EXPECT_EQ(picture->getOpacity(), 255);
    object->changeOpacity(-100, 1);
    EXPECT_EQ(picture->getOpacity(), 0);
}

// ---- motion -------------------------------------------------------------------------

TEST_F(TaleObjectTest, MovesAreFractionsFromTheSettledPosition) {
    // Set before the object is made, so that its line is read and placed with scale 1 and height
    // 320.
    PlatformInterface1::setResolution(0); // scale 1, stage height 320
    Ptr<TaleObject> object = make("1|2,0,0");
    ASSERT_TRUE(object);
    object->movePosition(100, 50, 0.5f);
    // Halfway from (0, 0) to (100, 50) is (50, 25), with y then taken from the top of 320.
    EXPECT_EQ(object->getPosition(), Vec2(50, 320 - 25));
    EXPECT_EQ(object->getNowPosition(), Vec2(0, 0));

    // Bezier from (0, 0) through (100, 0) to (100, 100), halfway: (75, 25).
    object->moveBezierCurvePosition(100, 0, 100, 100, 0.5f);
    EXPECT_EQ(object->getPosition(), Vec2(75, 320 - 25));
    // A fraction of 1 reaches the end point, but the move is not settled by it: the start is still
    // (0, 0) until setNowPosition is called.
    object->moveBezierCurvePosition(100, 0, 100, 100, 1);
    EXPECT_EQ(object->getPosition(), Vec2(100, 320 - 100));
    EXPECT_EQ(object->getNowPosition(), Vec2(0, 0));

    // Settles the object here, so the next move starts from (100, 50).
    object->setNowPosition(100, 50);
    EXPECT_EQ(object->getNowPosition(), Vec2(100, 50));
    EXPECT_EQ(object->getPosition(), Vec2(100, 270));
    object->movePosition(0, 0, 0.25f);
    // A quarter of the way back to (0, 0) leaves 75 in x and 37.5 in y.
    EXPECT_EQ(object->getPosition(), Vec2(75, 320 - 37.5f));

    // Drops the settled position and returns to the one from key 2 of the line.
    object->initPosition();
    EXPECT_EQ(object->getNowPosition(), Vec2(0, 0));
    EXPECT_EQ(object->getPosition(), Vec2(0, 320));
}

TEST_F(TaleObjectTest, SettledPositionsAreScaledForTheClass) {
    Ptr<TaleObject> object = make("1|2,0,0");
    ASSERT_TRUE(object);
    // The arguments are in story units: (100, 40) × 2.25 = (225, 90), and the node's y is 720 - 90
    // = 630.
    object->setNowPosition(100, 40);
    EXPECT_EQ(object->getNowPosition(), Vec2(225, 90));
    EXPECT_EQ(object->getPosition(), Vec2(225, 630));
}

struct BezierCase {
    // Start, control and end value, then the fraction. The result is (1-t)²·p0 + 2(1-t)t·p1 +
    // t²·p2; for 0, 100, 100 at 0.25 that is 37.5 + 6.25 = 43.75.
    float p0, p1, p2, t, value;
};

// Needs no app fixture, because calcBezier is static and works on plain numbers.
class CalcBezierTest : public ::testing::TestWithParam<BezierCase> {};

TEST_P(CalcBezierTest, QuadraticBezier) {
    const BezierCase& c = GetParam();
    EXPECT_FLOAT_EQ(TaleObject::calcBezier(c.p0, c.p1, c.p2, c.t), c.value);
}

INSTANTIATE_TEST_SUITE_P(Bezier, CalcBezierTest,
                         ::testing::Values(BezierCase{10, 50, 90, 0, 10},
                                           BezierCase{10, 50, 90, 1, 90},
                                           BezierCase{0, 100, 0, 0.5f, 50},
                                           BezierCase{0, 100, 100, 0.5f, 75},
                                           BezierCase{0, 100, 100, 0.25f, 43.75f},
                                           BezierCase{-20, 0, 40, 0.75f, 21.25f}));

TEST_F(TaleObjectTest, RotationAndScaleMoveFromTheSettledValues) {
    Ptr<TaleObject> object = make("1|3,30|6,1");
    ASSERT_TRUE(object);
    object->moveRotation(90, 0.5f);
    // Halfway from the settled 30 to 90 is 60, while the settled value stays 30.
    EXPECT_FLOAT_EQ(object->getRotation(), 60);
    EXPECT_FLOAT_EQ(object->getNowRotation(), 30);
    object->setNowRotation(-45);
    EXPECT_FLOAT_EQ(object->getRotation(), -45);
    EXPECT_FLOAT_EQ(object->getNowRotation(), -45);

    object->setNowScaleX(2);
    // The two axes are settled and moved apart from each other: x goes from 2 to 2 + (4 - 2) ×
    // 0.25 = 2.5, and y from its default 1 halfway to 0.
    object->moveScaleX(4, 0.25f);
    object->moveScaleY(0, 0.5f);
    EXPECT_FLOAT_EQ(object->getScaleX(), 2.5f);
    EXPECT_FLOAT_EQ(object->getScaleY(), 0.5f);
    EXPECT_FLOAT_EQ(object->getNowScaleX(), 2);
    EXPECT_FLOAT_EQ(object->getNowScaleY(), 1);
    object->setNowScaleY(3);
    EXPECT_FLOAT_EQ(object->getScaleY(), 3);
    EXPECT_FLOAT_EQ(object->getNowScaleY(), 3);
    // The picture is scaled with the node, not on its own.
    EXPECT_FLOAT_EQ(object->getImageSprite()->getScaleX(), 1);
}

// ---- hit test -----------------------------------------------------------------------

struct HitCase {
    const char* name;
    int anchor;
    Vec2 point; // relative to the node position
    bool hit;
};

class TaleObjectHitTest : public TaleObjectTest, public ::testing::WithParamInterface<HitCase> {};

// A 100 × 50 object at node position (300, 200), on class 0 (scale 1).
TEST_P(TaleObjectHitTest, RectangleFollowsTheAnchorEdgesIncluded) {
    PlatformInterface1::setResolution(0);
    const HitCase& c = GetParam();
    Ptr<TaleObject> object = make("1|1,100,50|5,1|7,1|4," + std::to_string(c.anchor));
    ASSERT_TRUE(object);
    // Moves the node directly, without the flip or a new settled position; the hit test has to
    // follow where the node stands.
    object->setPosition(300, 200);
    // With a centre anchor the area reaches 50 to each side and 25 up and down, so (50, 25) still
    // hits and (51, 0) misses. With type 1 it runs right and down from the position: x from 0 to
    // 100, y from -50 to 0.
    EXPECT_EQ(object->touchArea(Vec2(300, 200) + c.point), c.hit);
}

INSTANTIATE_TEST_SUITE_P(Anchors, TaleObjectHitTest,
                         ::testing::Values(HitCase{"CentreInside", 0, {49, -24}, true},
                                           HitCase{"CentreCorner", 0, {50, 25}, true},
                                           HitCase{"CentreBeyondRight", 0, {51, 0}, false},
                                           HitCase{"CentreBeyondTop", 0, {0, 26}, false},
                                           HitCase{"TopLeftInside", 1, {99, -49}, true},
                                           HitCase{"TopLeftAbove", 1, {10, 1}, false},
                                           HitCase{"TopLeftLeftOf", 1, {-1, -10}, false},
                                           HitCase{"BottomLeftInside", 2, {100, 50}, true},
                                           HitCase{"BottomLeftBelow", 2, {10, -1}, false},
                                           HitCase{"TopRightInside", 3, {-100, -50}, true},
                                           HitCase{"TopRightRightOf", 3, {1, -10}, false},
                                           HitCase{"BottomRightInside", 4, {-100, 50}, true},
                                           HitCase{"BottomRightBelow", 4, {-10, -1}, false},
                                           HitCase{"OtherIsCentre", 9, {-50, -25}, true},
                                           HitCase{"OtherIsCentreOutside", 9, {60, 0}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TaleObjectTest, HitTestTurnsWithTheObject) {
    PlatformInterface1::setResolution(0);
    Ptr<TaleObject> object = make("1|1,100,50|5,1|7,1");
    ASSERT_TRUE(object);
    object->setPosition(300, 200);
    object->setRotation(90);
    // After a quarter turn the area is 50 wide and 100 high, x 275 to 325 and y 150 to 250. The
    // first point, (320, 155), hits only because of the turn; the second, (345, 220), would hit
    // only without it.
    EXPECT_TRUE(object->touchArea({300 + 20, 200 - 45}));
    EXPECT_FALSE(object->touchArea({300 + 45, 200 + 20}));
}

TEST_F(TaleObjectTest, ScaleDoesNotEnterTheHitTest) {
    PlatformInterface1::setResolution(0);
    Ptr<TaleObject> object = make("1|1,100,50|5,1|7,1");
    ASSERT_TRUE(object);
    object->setPosition(300, 200);
    object->setNowScaleX(3);
    object->setNowScaleY(0.1f);
    // The area stays x 250 to 350 and y 175 to 225. Scaled, it would span x 150 to 450 and only
    // 197.5 to 202.5 in y, so both results would be reversed.
    EXPECT_FALSE(object->touchArea({300 + 60, 200}));
    EXPECT_TRUE(object->touchArea({300, 200 + 20}));
}

TEST_F(TaleObjectTest, NeverHitWithoutActionTouchOrVisibility) {
    otogi::test::LogCapture log;
    // Takes a position that is already scaled, 100 × 2.25 = 225, and turns it to the stage's y,
    // 720 - 225 = 495.
    const Vec2 centre = TaleObject::stagePosition({225, 225});
    // Each object lacks one condition: the first has no key 7, the second no key 5, and the third
    // is hidden by key 16. The touch is at their common centre, so position cannot be the cause of
    // a miss.
    Ptr<TaleObject> noAction = make("1|1,20,20|2,100,100|5,1");
    Ptr<TaleObject> invalid = make("2|1,20,20|2,100,100|7,1");
    Ptr<TaleObject> hidden = make("3|1,20,20|2,100,100|5,1|7,1|16,0");
    ASSERT_TRUE(noAction && invalid && hidden);
    EXPECT_FALSE(noAction->touchArea(centre));
    EXPECT_FALSE(invalid->touchArea(centre));
    EXPECT_FALSE(hidden->touchArea(centre));
    // The message belongs to a hit, so three misses must leave the log without it.
    EXPECT_FALSE(log.has("Target !!"));

    invalid->setObjectTouchValid(true);
    EXPECT_TRUE(invalid->touchArea(centre));
    // Both setters act on the same flag: this one undoes what setObjectTouchValid switched on.
    invalid->setTouchValid(false);
    EXPECT_FALSE(invalid->touchArea(centre));
    // Showing the object is enough, since its line already gave it an action and valid touch.
    hidden->setVisible(true);
    EXPECT_TRUE(hidden->touchArea(centre));
}

} // namespace
