// The command table of the page script, family by family, on the fixed-step clock.
#include "TalePageTestSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "general/Screen.h"
#include "layer/page/FallEffect.h"

namespace otogi::test {
namespace {

using layer::TalePageLayer;

// A node position of the stage for an authored (top-down, 480 × 320) point.
engine::Vec2 stagePoint(float x, float y) {
    // Authored points count y downwards and stage points upwards, hence the subtraction from the
    // stage height of 720. Authored units grow by 2.25, so (100, 40) becomes (225, 720 - 90) =
    // (225, 630).
    return {general::convertPointForPlatform(x), 720 - general::convertPointForPlatform(y)};
}

// The tolerance absorbs float error from fractions of a move; it is far smaller than one frame's
// travel in these tests.
void expectNear(engine::Vec2 actual, engine::Vec2 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3);
    EXPECT_NEAR(actual.y, expected.y, 1e-3);
}

// Commands of one event run one after another, and the next starts on the frame after the last one
// ended. Putting flags around a command therefore makes its length in frames visible from outside.
class TalePageCommandTest : public TalePageFixture {
protected:
    // Runs "flag 2; command; flag 1" as event 0 and returns the number of frames the command
    // was stepped: the frames between the one that set flag 2 and the one that set flag 1.
    int framesOf(const std::string& command) {
        writeScript({"0|21,2,1|" + command + "|21,1,1"});
        startPage();
        step();
        // Flag 2 must be set by the very first frame; if it is not, the count below would start at
        // the wrong place.
        EXPECT_TRUE(page->getPageFlg(2));
        int frames = framesUntil([&] { return page->getPageFlg(1); }, 3000);
        // The count includes the frame that sets flag 1, which comes after the command, so one is
        // taken off. A one-frame wait gives 2 - 1 = 1. If the flag does not come within 3000
        // frames the result is -1, which matches no expected length.
        return frames < 0 ? -1 : frames - 1;
    }
};

// ---- how long each timed command takes --------------------------------------------------

struct TimedCase {
    const char* name;
    std::string command;
    int frames;                                       // steps the command takes
    std::function<void(TalePageCommandTest&)> landed; // checks the state it leaves
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. It makes a failure show the script command.
void PrintTo(const TimedCase& c, std::ostream* os) {
    *os << c.name << " (" << c.command << ")";
}

// Runs each timed command against the same two objects, one shown and one hidden, and hands the
// fixture to the case so that it can look at what the command left behind.
class TalePageTimedCommandTest : public TalePageCommandTest,
                                 public ::testing::WithParamInterface<TimedCase> {
protected:
    void SetUp() override {
        TalePageCommandTest::SetUp();
        writeObjectPicture(1);
        // A line of the object list begins with the object's number; the fields follow as a field
        // number and its values. In these tests field 2 is the position, 3 the rotation, 5 whether
        // touch is valid, 6 the picture, 15 the drawing order, and 16 with value 0 hides the
        // object.
        writeObjectPicture(2, 10, 10);
        // Object 3 at (100, 40), picture 1; object 4 hidden, picture 1.
        writeObjects({"3|2,100,40|6,1", "4|2,200,100|6,1|16,0"});
    }
};

TEST_P(TalePageTimedCommandTest, TakesItsTimeInFramesAndLandsExactly) {
    const TimedCase& c = GetParam();
    // A wrong length does not stop the test, so the state is still checked. By now the flag after
    // the command has been set, which means that the command is over.
    EXPECT_EQ(framesOf(c.command), c.frames);
    c.landed(*this);
}

// For commands where the length is the whole expectation, such as a wait or a command on an object
// that does not exist.
void noCheck(TalePageCommandTest&) {}

// Lengths are seconds times 30, so 1.5 s is 45 frames, but no command takes less than one: 0.03 s
// is under a frame and still costs one. A time of zero or less also takes one frame and lands on
// the end value. A command on a missing object ends after one frame, whatever time it names, so it
// cannot hold up the rest of its event.
INSTANTIATE_TEST_SUITE_P(
    Commands, TalePageTimedCommandTest,
    ::testing::Values(TimedCase{"WaitOneAndAHalfSeconds", "1,1.5", 45, noCheck},
                      TimedCase{"WaitOneFrame", "1,0.03", 1, noCheck},
                      TimedCase{"FadeInHalfASecond", "31,0.5", 15,
                                [](TalePageCommandTest& t) {
                                    auto& d = t.delegate;
                                    // An assertion that stops the check, because the entries read
                                    // below exist only if the list has the right length.
                                    ASSERT_EQ(d.fadeOpacities.size(), 15u);
                                    // The first step already moves by a fifteenth, to 238, and
                                    // does not repeat the start value. Index 6 is the seventh
                                    // step: 255 - 7 × 17 = 136.
                                    EXPECT_NEAR(d.fadeOpacities.front(), 255 - 255.0f / 15, 1e-3);
                                    EXPECT_NEAR(d.fadeOpacities[6], 255 - 7 * 255.0f / 15, 1e-3);
                                    // The last value is compared exactly: a remainder would leave
                                    // a faint veil over the page.
                                    EXPECT_EQ(d.fadeOpacities.back(), 0.0f);
                                    EXPECT_EQ(d.count("fadeSet 1"), 1);
                                    // Once the picture is clear the fade is taken away, unlike
                                    // after a fade out.
                                    EXPECT_EQ(d.count("fadeRemove"), 1);
                                }},
                      TimedCase{"FadeOutHalfASecond", "32,0.5", 15,
                                [](TalePageCommandTest& t) {
                                    auto& d = t.delegate;
                                    ASSERT_EQ(d.fadeOpacities.size(), 15u);
                                    EXPECT_NEAR(d.fadeOpacities.front(), 255.0f / 15, 1e-3);
                                    EXPECT_EQ(d.fadeOpacities.back(), 255.0f);
                                    EXPECT_EQ(d.count("fadeSet 2"), 1);
                                    // The screen stays black for the next page.
                                    EXPECT_EQ(d.count("fadeRemove"), 0);
                                }},
                      TimedCase{"FadeInOfNoTime", "31,0", 1,
                                [](TalePageCommandTest& t) {
                                    // Exactly one opacity is sent, the final one, with no value in
                                    // between.
                                    EXPECT_EQ(t.delegate.fadeOpacities, std::vector<float>{0});
                                    EXPECT_EQ(t.delegate.count("fadeRemove"), 1);
                                }},
                      TimedCase{"FadeOutOfNoTime", "32,-1", 1,
                                [](TalePageCommandTest& t) {
                                    // A negative time is treated like zero.
                                    EXPECT_EQ(t.delegate.fadeOpacities, std::vector<float>{255});
                                }},
                      TimedCase{"ShowObjectInHalfASecond", "42,4,0.5", 15,
                                [](TalePageCommandTest& t) {
                                    EXPECT_TRUE(t.object(4)->isVisible());
                                    EXPECT_EQ(t.object(4)->getImageSprite()->getOpacity(), 255);
                                }},
                      TimedCase{"HideObjectInOneSecond", "43,3,1", 30,
                                [](TalePageCommandTest& t) {
                                    // Hiding ends with both the opacity at 0 and the object
                                    // invisible.
                                    EXPECT_FALSE(t.object(3)->isVisible());
                                    EXPECT_EQ(t.object(3)->getObjectOpacity(), 0);
                                }},
                      TimedCase{"MoveInOneSecond", "44,3,240,160,1", 30,
                                [](TalePageCommandTest& t) {
                                    // 240 × 2.25 = 540 and 160 × 2.25 = 360. This point is the
                                    // middle of the stage, where 720 - 360 is 360 again, so the
                                    // two positions agree although one counts y upwards and the
                                    // other downwards.
                                    expectNear(t.object(3)->getPosition(), {540, 360});
                                    expectNear(t.object(3)->getNowPosition(), {540, 360});
                                }},
                      TimedCase{"MoveOfNoTimeJumps", "44,3,240,160,0", 1,
                                [](TalePageCommandTest& t) {
                                    expectNear(t.object(3)->getPosition(), {540, 360});
                                }},
                      TimedCase{"RotateInTwoSeconds", "45,3,90,2", 60,
                                [](TalePageCommandTest& t) {
                                    EXPECT_FLOAT_EQ(t.object(3)->getRotation(), 90);
                                    EXPECT_FLOAT_EQ(t.object(3)->getNowRotation(), 90);
                                }},
                      TimedCase{"BezierMoveInHalfASecond", "46,3,100,300,400,40,0.5", 15,
                                [](TalePageCommandTest& t) {
                                    // The script gives the control point (100, 300) first, then
                                    // the end (400, 40). The settled position keeps y downwards,
                                    // so it reads 40 × 2.25 = 90 where the node itself stands at
                                    // 630.
                                    expectNear(t.object(3)->getPosition(), stagePoint(400, 40));
                                    expectNear(t.object(3)->getNowPosition(), {900, 90});
                                }},
                      TimedCase{"ScaleInHalfASecond", "47,3,2,0.5,0.5", 15,
                                [](TalePageCommandTest& t) {
                                    EXPECT_FLOAT_EQ(t.object(3)->getScaleX(), 2);
                                    EXPECT_FLOAT_EQ(t.object(3)->getScaleY(), 0.5f);
                                    EXPECT_FLOAT_EQ(t.object(3)->getNowScaleX(), 2);
                                }},
                      TimedCase{"OpacityInHalfASecond", "52,3,100,0.5", 15,
                                [](TalePageCommandTest& t) {
                                    // The object's own opacity and that of its picture have to
                                    // stay equal.
                                    EXPECT_EQ(t.object(3)->getObjectOpacity(), 100);
                                    EXPECT_EQ(t.object(3)->getImageSprite()->getOpacity(), 100);
                                    EXPECT_TRUE(t.object(3)->isVisible());
                                }},
                      TimedCase{"OpacityToZeroHides", "52,3,-40,0.2", 6,
                                [](TalePageCommandTest& t) {
                                    // An opacity below zero is raised to 0, and reaching 0 also
                                    // hides the object. The 0.2 s still run in full, as 6 frames.
                                    EXPECT_EQ(t.object(3)->getObjectOpacity(), 0);
                                    EXPECT_FALSE(t.object(3)->isVisible());
                                }},
                      TimedCase{"OpacityOfAHiddenObjectIsZeroAtOnce", "52,4,200,1", 1,
                                [](TalePageCommandTest& t) {
                                    // Neither the 200 nor the full second applies to a hidden
                                    // object: the command ends after one frame, and it does not
                                    // bring the object into view.
                                    EXPECT_EQ(t.object(4)->getObjectOpacity(), 0);
                                    EXPECT_FALSE(t.object(4)->isVisible());
                                }},
                      TimedCase{"ObjectCommandOnAMissingObjectEnds", "44,99,0,0,5", 1, noCheck},
                      TimedCase{"FadeOfAMissingObjectEnds", "42,99,5", 1, noCheck}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the way there ----------------------------------------------------------------------

TEST_F(TalePageCommandTest, AMoveGoesStraightAndLeavesTheSettledPointUntilItLands) {
    writeObjects({"3|2,0,0"});
    writeScript({"0|21,2,1|44,3,200,100,1"});
    startPage();
    // One frame for the flag, then 15 frames of the move.
    step(1 + 15); // the move's clock is at 0.5 s
    expectNear(object(3)->getPosition(), stagePoint(100, 50));
    // The settled point changes only on landing, so during a move it still names the start while
    // the node is already halfway.
    expectNear(object(3)->getNowPosition(), {0, 0});
}

TEST_F(TalePageCommandTest, ABezierMovePassesThroughTheCurvesMiddle) {
    writeObjects({"3|2,0,0"});
    writeScript({"0|21,2,1|46,3,100,300,400,0,1"});
    startPage();
    step(1 + 15);
    // (1 - t)² p0 + 2 (1 - t) t c + t² p2 at t = 0.5
    expectNear(object(3)->getPosition(), stagePoint(0.5f * 100 + 0.25f * 400, 0.5f * 300));
}

TEST_F(TalePageCommandTest, TurnsAndScalesGoTheirFractionOfTheWay) {
    writeObjects({"3|2,10,10|3,30"});
    writeScript({"0|21,2,1|45,3,90,1", "1|47,3,3,2,1"});
    startPage();
    // Event 0 spends its first frame on the flag and begins turning on frame 2. Event 1 has no
    // flag command but starts at 0 s, so both clocks stand at 0.5 s after frame 16.
    page->addEventToEventCue(1); // its first command starts at 0 s on frame 1
    step(1 + 15);
    // Halfway between 30 and 90 is 60; the scales grow from 1 to 2 and to 1.5.
    EXPECT_NEAR(object(3)->getRotation(), 30 + (90 - 30) * 0.5f, 1e-3);
    EXPECT_NEAR(object(3)->getScaleX(), 1 + (3 - 1) * 0.5f, 1e-3);
    EXPECT_NEAR(object(3)->getScaleY(), 1 + (2 - 1) * 0.5f, 1e-3);
}

TEST_F(TalePageCommandTest, ShowingAndHidingFadeThePictureStepByStep) {
    writeObjectPicture(1);
    writeObjects({"3|2,10,10|6,1|16,0"});
    writeScript({"0|21,2,1|42,3,0.5|43,3,0.5"});
    startPage();
    step(2); // the first step of the fade in shows the object at one frame's opacity
    EXPECT_TRUE(object(3)->isVisible());
    // One step of 15 is 255 / 15 = 17.
    EXPECT_EQ(object(3)->getImageSprite()->getOpacity(), 17);
    // With these the fade in has had its 15 steps; the fade out begins on the next frame.
    step(14);
    EXPECT_EQ(object(3)->getImageSprite()->getOpacity(), 255);
    step(8); // the fade out's 8th step: 255 - 8/15 of 255, truncated
    EXPECT_NEAR(object(3)->getImageSprite()->getOpacity(), 119, 1);
}

// ---- pictures, positions, touch, order --------------------------------------------------

TEST_F(TalePageCommandTest, PictureCommandsChangeAndRestoreThePicture) {
    writeObjectPicture(1, 40, 20);
    writeObjectPicture(2, 10, 30);
    writeObjects({"3|2,100,40|6,1"});
    // Picture 1 from the list is replaced by 2, then restored by command 49, and at last picture
    // number 0 removes the picture. The different sizes of the two files show which one is really
    // loaded.
    writeScript({"0|41,3,2|21,1,1|1,0.1|49,3|21,2,1|41,3,0"});
    startPage();
    step();
    EXPECT_EQ(object(3)->getNowImageNumber(), 2);
    EXPECT_EQ(object(3)->getImageSprite()->getContentSize(), engine::Size(10, 30));
    framesUntil([&] { return page->getPageFlg(2); });
    EXPECT_EQ(object(3)->getNowImageNumber(), 1);
    // The last command runs one frame after flag 2.
    step();
    EXPECT_EQ(object(3)->getNowImageNumber(), 0);
    // Number 0 leaves no sprite at all, so code that reads the sprite of an object has to allow
    // for null.
    EXPECT_EQ(object(3)->getImageSprite(), nullptr);
}

TEST_F(TalePageCommandTest, SetInitPosPutsTheObjectBackWhereTheListPutIt) {
    writeObjects({"3|2,100,40"});
    writeScript({"0|44,3,300,300,0|21,1,1|48,3"});
    startPage();
    // The jump takes one frame and the flag another, so command 48 has not run yet.
    step(2);
    expectNear(object(3)->getPosition(), stagePoint(300, 300));
    step();
    expectNear(object(3)->getPosition(), stagePoint(100, 40));
    // The settled point goes back as well, not just the node: 100 × 2.25 = 225 and 40 × 2.25 = 90.
    expectNear(object(3)->getNowPosition(), {225, 90});
}

TEST_F(TalePageCommandTest, TouchValidReadsItsValueAsAText) {
    struct Case {
        std::string value;
        bool valid;
    };
    // Just the texts 0, false and the empty one switch touch off. Any other text tried here
    // switches it on, even no and 00, so the value is not read as a number.
    for (const Case& c :
         {Case{"0", false}, Case{"false", false}, Case{"", false}, Case{"1", true},
          Case{"true", true}, Case{"no", true}, Case{"-1", true}, Case{"00", true}}) {
        // The two objects start with opposite settings, so whatever the value means, one of them
        // has to change for the check to pass.
        writeObjects({"3|2,100,40|5,0", "4|2,100,40|5,1"});
        writeScript({"0|50,3," + c.value + "|50,4," + c.value});
        startPage();
        step(2);
        EXPECT_EQ(object(3)->getObjectTouchValid(), c.valid) << "'" << c.value << "'";
        EXPECT_EQ(object(4)->getObjectTouchValid(), c.valid) << "'" << c.value << "'";
    }
    // Without a value at all.
    writeObjects({"3|2,100,40|5,1"});
    writeScript({"0|50,3"});
    startPage();
    step();
    // A missing value counts like an empty one and switches touch off.
    EXPECT_FALSE(object(3)->getObjectTouchValid());
}

TEST_F(TalePageCommandTest, ZOrderChangesTheFieldAndTheDrawingOrder) {
    // Listed as 3, 4, 5 but with orders 5, 3 and 4, so a stage that merely kept the order of the
    // list would fail the first comparison.
    writeObjects({"3|2,10,10|15,5", "4|2,10,10|15,3", "5|2,10,10|15,4"});
    writeScript({"0|51,3,1"});
    startPage();
    auto order = [&] {
        std::vector<int> ids;
        for (const auto& child : page->getObjectStage()->getChildren()) {
            // The cast is unchecked and relies on the object stage holding nothing but tale
            // objects.
            ids.push_back(static_cast<sprite::TaleObject*>(child.get())->getObjectID());
        }
        return ids;
    };
    EXPECT_EQ(order(), (std::vector<int>{4, 5, 3}));
    step();
    EXPECT_EQ(object(3)->getObjectZOrder(), 1);
    EXPECT_EQ(object(3)->getZOrder(), 1);
    // With order 1 object 3 moves in front of 3 and 4 in the list of children and is drawn first,
    // beneath the others.
    EXPECT_EQ(order(), (std::vector<int>{3, 4, 5}));
}

// ---- object conditions ------------------------------------------------------------------

struct ObjectConditionCase {
    const char* name;
    std::string objects;            // object 3's line
    std::vector<std::string> setup; // commands before the condition
    std::string condition;          // starts 1 (true) or 2 (false)
    // 0 means that neither event may start, which is a different result from a false condition.
    int started;                    // 1, 2 or 0
};

void PrintTo(const ObjectConditionCase& c, std::ostream* os) {
    *os << c.name << " (" << c.condition << ")";
}

// Each case starts from its own single object, optionally changes it with setup commands, and then
// tests one condition.
class TalePageObjectConditionTest : public TalePageCommandTest,
                                    public ::testing::WithParamInterface<ObjectConditionCase> {};

TEST_P(TalePageObjectConditionTest, StartsTheEventOfItsOutcome) {
    const ObjectConditionCase& c = GetParam();
    writeObjects({c.objects});
    std::string line = "0";
    for (const auto& command : c.setup) {
        line += "|" + command;
    }
    line += "|" + c.condition;
    // The two events do nothing but set a flag of their own, so the pair of flags tells true,
    // false and not started apart.
    writeScript({line, "1|21,201,1", "2|21,202,1"});
    startPage();
    // One frame for each setup command, one for the condition and one for the event it starts,
    // with one to spare.
    step(int(c.setup.size()) + 3);
    EXPECT_EQ(page->getPageFlg(201), c.started == 1);
    EXPECT_EQ(page->getPageFlg(202), c.started == 2);
}

// An area is a centre and two half extents, edges included: 220 + 20 reaches 240, while 200 + 20
// does not. For the counters and the rotation the number after the object picks the comparison: 0
// is equal, 1 not equal, 2 greater, 3 greater or equal, 4 less; an unknown one counts as false.
// The compared value loses its fraction, so 45.9 equals a rotation of 45. Event number -1 starts
// nothing, and with a missing object neither event starts.
INSTANTIATE_TEST_SUITE_P(
    ObjectConditions, TalePageObjectConditionTest,
    ::testing::Values(
        ObjectConditionCase{"AreaInside", "3|2,240,160", {}, "61,3,250,150,20,20,1,2", 1},
        ObjectConditionCase{"AreaEdgeCounts", "3|2,240,160", {}, "61,3,220,140,20,20,1,2", 1},
        ObjectConditionCase{"AreaOutside", "3|2,240,160", {}, "61,3,200,160,20,20,1,2", 2},
        ObjectConditionCase{
            "AreaAfterAMove", "3|2,240,160", {"44,3,10,10,0"}, "61,3,0,0,10,10,1,2", 1},
        ObjectConditionCase{"AreaMinusOneIsNone", "3|2,240,160", {}, "61,3,0,0,1,1,1,-1", 0},
        ObjectConditionCase{"AreaOfAMissingObject", "3|2,240,160", {}, "61,9,240,160,9,9,1,2", 0},
        ObjectConditionCase{"TapCountEqual", "3|2,1,1", {}, "62,3,0,0,1,2", 1},
        ObjectConditionCase{"TapCountGreater", "3|2,1,1", {}, "62,3,2,0,1,2", 2},
        ObjectConditionCase{"TapCountUnknownOperator", "3|2,1,1", {}, "62,3,7,0,1,2", 2},
        ObjectConditionCase{"RotationGreaterOrEqual", "3|3,45", {}, "64,3,3,45,1,2", 1},
        ObjectConditionCase{"RotationLess", "3|3,45", {}, "64,3,4,45,1,2", 2},
        ObjectConditionCase{"RotationComparesWithAnInteger", "3|3,45", {}, "64,3,0,45.9,1,2", 1},
        ObjectConditionCase{"RotationAfterATurn", "3|3,45", {"45,3,-10,0"}, "64,3,5,-10,1,2", 1},
        ObjectConditionCase{"AmountOfRotationNotEqual", "3|3,45", {}, "65,3,1,0,1,2", 2},
        ObjectConditionCase{"SwipeNoneIsInNoClass", "3|2,1,1", {}, "63,3,1,1,2", 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TalePageCommandTest, AnObjectConditionWithMinusTwoTriesThatEventAndLogs) {
    writeObjects({"3|2,240,160"});
    // The object is far outside the area, so the false branch is taken and its number is -2.
    // Unlike -1 this is not skipped but looked up like any event number, and the failed lookup is
    // logged.
    writeScript({"0|61,3,0,0,1,1,1,-2"});
    startPage();
    LogCapture log;
    step();
    EXPECT_TRUE(log.has("Add Cue : eventID[-2] This Event is NotFound !!"));
}

TEST_F(TalePageCommandTest, SwipeClassesHoldForTheirDirections) {
    // Directions 0-8 against classes 1-9 (9 holds for none).
    const std::vector<std::vector<int>> holds = {{},  {1, 2, 3}, {4, 5, 6}, {3, 6, 8}, {2, 5, 7},
                                                 {3}, {2},       {6},       {5},       {}};
    writeObjects({"3|2,1,1"});
    for (int swipeClass = 1; swipeClass <= 9; ++swipeClass) {
        for (int direction = 0; direction <= 8; ++direction) {
            writeScript(
                {"0|63,3," + std::to_string(swipeClass) + ",1,2", "1|21,201,1", "2|21,202,1"});
            // Loading and starting are done separately here, because the direction has to be set
            // on an object that the load has created and before the first frame tests it.
            page->setPageData(kPack, kTale, 1);
            object(3)->setSwipeDirection(direction);
            page->startPage();
            // The condition runs on the first frame, the event it starts on the second.
            step(2);
            bool expected =
                std::find(holds[size_t(swipeClass)].begin(), holds[size_t(swipeClass)].end(),
                          direction) != holds[size_t(swipeClass)].end();
            EXPECT_EQ(page->getPageFlg(201), expected) << swipeClass << " " << direction;
            // Exactly one of the two events must run, so a false condition has to show itself as
            // well.
            EXPECT_EQ(page->getPageFlg(202), !expected) << swipeClass << " " << direction;
        }
    }
}

TEST_F(TalePageCommandTest, ClearCommandsResetTheTouchCounters) {
    writeObjects({"3|2,1,1"});
    // Each command clears one counter and takes one frame. The check after each step shows that a
    // counter whose turn has not come yet is left alone.
    writeScript({"0|71,3|72,3|73,3"});
    page->setPageData(kPack, kTale, 1);
    object(3)->setTapCount(4);
    object(3)->setAmountOfRotation(75);
    object(3)->setSwipeDirection(7);
    page->startPage();
    step();
    EXPECT_EQ(object(3)->getTapCount(), 0);
    EXPECT_EQ(object(3)->getAmountOfRotation(), 75);
    step();
    EXPECT_EQ(object(3)->getAmountOfRotation(), 0);
    EXPECT_EQ(object(3)->getSwipeDirection(), 7);
    step();
    EXPECT_EQ(object(3)->getSwipeDirection(), 0);
}

// ---- requests to the scene --------------------------------------------------------------

TEST_F(TalePageCommandTest, SoundCommandsAskTheSceneWithTheirParameters) {
    struct Case {
        std::string command;
        std::string call;
    };
    // Missing parameters become 0. The third and fourth parameter change places on the way to the
    // scene: 0 and 1.5 arrive as 1.50 and 0. The second and third become flags, so 2 arrives as 1
    // and -1 as 0.
    for (const Case& c : {
             Case{"81,3,1,0,1.5,12.25", "playBGM 3 1 1.50 0 12.25"},
             Case{"81,4,0,2", "playBGM 4 0 0.00 1 0.00"},
             Case{"81,5,-1,-1", "playBGM 5 0 0.00 0 0.00"},
             Case{"82,0.75", "stopBGM 0.75"},
             Case{"82", "stopBGM 0.00"},
             Case{"83,12", "playSE 12"},
             Case{"84", "stopSE"},
             Case{"7,2", "touchModeEndButtonType 2"},
         }) {
        writeScript({"0|" + c.command});
        startPage();
        // Starting the page may already have made calls; only those of the command are to be
        // compared.
        delegate.calls.clear();
        step();
        EXPECT_EQ(delegate.calls, std::vector<std::string>{c.call}) << c.command;
        step();
        // These commands do not wait for the sound they ask for, so the event is over by the next
        // frame.
        EXPECT_FALSE(running(0)) << c.command;
    }
}

TEST_F(TalePageCommandTest, SnowfallLoadsThePagePicturesItNamesAndStopsAtOnce) {
    writeObjectPicture(4, 8, 8);
    writeObjectPicture(5, 9, 9);
    writeObjectPicture(6, 10, 10);
    // The parameters are the largest number of flakes, the first picture, how many pictures to
    // take from there, the fall time and the sway: 4 and 3 name the pictures 4, 5 and 6.
    writeScript({"0|85,10,4,3,5.0,20|1,1.0|86"});
    startPage();
    step();
    layer::FallEffect* fall = page->getFallEffect();
    EXPECT_EQ(fall->getTextures().size(), 3u);
    EXPECT_EQ(fall->getMaximumCount(), 10);
    EXPECT_FLOAT_EQ(fall->getSwayWidth(), 20);
    EXPECT_FLOAT_EQ(fall->getFallTime(), 5);
    // The interval is not a parameter of its own; 10 flakes and 5 s give half a second here.
    EXPECT_FLOAT_EQ(fall->getSpawnInterval(), 0.5f);
    EXPECT_TRUE(fall->isFallRunning());
    // The wait of one second keeps the fall running through these 30 frames, so flakes must have
    // appeared before command 86 is reached.
    step(30);
    EXPECT_FALSE(fall->getActiveObjects().empty());
    framesUntil([&] { return !fall->isFallRunning(); }, 60);
    // Stopping does not let the flakes finish falling: they and the pictures are gone as soon as
    // the fall no longer runs.
    EXPECT_TRUE(fall->getActiveObjects().empty());
    EXPECT_TRUE(fall->getTextures().empty());
}

TEST_F(TalePageCommandTest, SnowfallTakesOnlyPicturesAFileNameCanNumber) {
    // Twenty million pictures once held 4 GB and logged each missing one; a first picture
    // of INT_MAX overflowed. Only pictures 1 to 99 can exist.
    writeObjectPicture(98, 8, 8);
    writeObjectPicture(99, 9, 9);
    writeScript({"0|85,20000000,98,20000000,5.0,20|85,10,2147483647,2,5.0,20|"
                 "85,10,2,2147483647,5.0,20"});
    LogCapture log;
    startPage();
    step();
    layer::FallEffect* fall = page->getFallEffect();
    // The first command asks for pictures from 98 on, and just 98 and 99 are left to load. Its
    // flake count is cut to the largest allowed.
    EXPECT_EQ(fall->getTextures().size(), 2u);
    EXPECT_EQ(fall->getMaximumCount(), layer::FallEffect::kMaxObjectCount);
    step();
    // No picture can have the number 2147483647, so the second command leaves the list empty and
    // also drops the pictures of the first.
    EXPECT_TRUE(fall->getTextures().empty());
    step();
    EXPECT_EQ(fall->getTextures().size(), 2u); // 2 to 99 of the run; only 98 and 99 exist
    // Pictures 2 to 97 are missing, which is 96 numbers. The limit leaves room for a line about
    // each of them but not for one about every number the script asked for.
    EXPECT_LT(log.lines.size(), 1000u);
}

TEST_F(TalePageCommandTest, WindowCommandsShowLayOutAndHideTheWindow) {
    writeScript({"0|33,3|1,0.1|34"});
    startPage();
    step();
    EXPECT_TRUE(page->getTextWindow()->isVisible());
    EXPECT_EQ(page->getTextWindow()->getNowSettingWindowType(), 3);
    // Three frames for the wait of 0.1 s and one for command 34.
    step(4);
    EXPECT_FALSE(page->getTextWindow()->isVisible());
    // No narration was playing: nothing to stop.
    EXPECT_FALSE(delegate.called("stopVoice"));
}

} // namespace
} // namespace otogi::test
