/*
 * Drives a parental gate, which passes only on a swipe in the direction it names, with simulated
 * touches, keys and frames, and checks what its owner hears. The fixture stages a gate with a
 * recording delegate and collects log lines; its helpers start the gate, force a known direction
 * and play a swipe frame by frame. A start gives the gate focus and a direction, a passing swipe
 * or the back button reports the start's kind to the delegate, and finish() fades it out. Movement
 * is measured per frame, so where a test runs a frame between touch events decides the outcome.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Menu.h"
#include "engine/TouchDispatcher.h"
#include "layer/parental/ParentalControlLayer.h"

namespace {

using engine::Vec2;
using layer::ParentalControlLayer;

// Turns each answer into a string such as "ok 7", so one comparison checks which callback ran,
// with which kind and how often.
class RecordingDelegate : public layer::ParentalControlLayerDelegate,
                          public otogi::test::CallRecorder {
public:
    using CallRecorder::CallRecorder;
    void parentalControlCallbackCancel(int kind) override {
        note("cancel " + std::to_string(kind));
    }
    void parentalControlCallbackOK(int kind) override { note("ok " + std::to_string(kind)); }
};

class ParentalControlLayerTest : public otogi::test::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        // The callback captures the fixture, so it must not outlive it; the returned number is the
        // handle TearDown needs to remove it.
        logObserver_ = engine::addLogObserver([this](const std::string& line) {
            logLines.push_back(line);
        });
    }
    void TearDown() override {
        // Removed before the base class takes its own setup down, so no line logged from there on
        // reaches logLines.
        engine::removeLogObserver(logObserver_);
        DialogFixture::TearDown();
    }

    engine::Ptr<ParentalControlLayer> makeGate() {
        return onStage(ParentalControlLayer::create(), &delegate, 10);
    }
    // A gate started with a kind and a direction, faded in.
    engine::Ptr<ParentalControlLayer> startedGate(int kind, int direction) {
        engine::Ptr<ParentalControlLayer> gate = makeGate();
        gate->start(kind);
        // start() draws a direction of its own, so the wanted one has to be set afterwards; set
        // earlier, it would be overwritten.
        gate->setRequiredDirection(direction);
        step(10);
        return gate;
    }

    static engine::TouchDispatcher& touches() {
        return engine::Director::instance().getTouchDispatcher();
    }
    // A finger put down at `from`, then for each frame moved by one of `steps` (engine
    // space: up is +y) and a frame run, then lifted where it is.
    static void swipe(Vec2 from, const std::vector<Vec2>& steps) {
        Vec2 at = from;
        touches().touchesBegan({{1, at}});
        for (Vec2 s : steps) {
            // The frame runs before the move, not after it, so each offset falls in a frame of its
            // own and the last one is still the current movement when the finger lifts. The other
            // way round, a swipe would end on an empty step, like the case below that stops before
            // lifting.
            step();
            at = at + s;
            touches().touchesMoved({{1, at}});
        }
        // With no steps the finger lifts at the same point and in the same frame as it went down,
        // which makes a tap.
        touches().touchesEnded({{1, at}});
        step();
    }

    std::string message(const ParentalControlLayer& gate) const {
        // The cast gives null for a missing child as well as for one of another type; the empty
        // string then fails the comparison instead of crashing the test.
        auto* label = dynamic_cast<engine::Label*>(gate.getChildByTag(ParentalControlLayer::kTagLabel));
        return label ? label->getString() : "";
    }

    // The lambda runs at each callback, so the recorder can keep how many sounds had been asked
    // for by then, which the back button test reads from effectsAtCall.
    RecordingDelegate delegate{[this] { return effectsPlayed().size(); }};
    std::vector<std::string> logLines;
    // Well inside the window, clear of the back button.
    const Vec2 kMiddle{640, 400};

private:
    int logObserver_ = 0;
};

TEST_F(ParentalControlLayerTest, WindowMessageAndBackButtonSitWhereEachClassPutsThem) {
    struct Case {
        int resolution;
        Vec2 window, label, back;
        float fontSize;
    };
    // Centres in engine space (origin bottom left): the window's, and the label's and the
    // button's, which are given relative to the window's top-left corner.
    const Case cases[] = {
        {0, {241.5f, 167}, {290.5f, 181.5f}, {291, 116}, 12},
        {1, {285.5f, 167}, {334.5f, 181.5f}, {335, 116}, 12},
        {4, {515, 398}, {613, 427}, {614, 296}, 24},
        {6, {643, 379.5f}, {754, 412.5f}, {754.5f, 264.5f}, 26},
    };
    // Class 1 is class 0 moved 44 to the right: the window goes from 241.5 to 285.5, the button
    // from 291 to 335. Class 4 doubles the offsets from the window's centre: the label's (49,
    // 14.5) becomes (98, 29). Class 6 follows neither pattern.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution);
        // Has to come before the gate is made: the positions are checked without a start, so
        // creation alone must have settled them.
        PlatformInterface1::setResolution(c.resolution);
        engine::Ptr<ParentalControlLayer> gate = makeGate();
        EXPECT_EQ(gate->getChildByTag(ParentalControlLayer::kTagWindow)->getPosition(), c.window);
        auto* label =
            dynamic_cast<engine::Label*>(gate->getChildByTag(ParentalControlLayer::kTagLabel));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getPosition(), c.label);
        EXPECT_EQ(label->getFontName(), "Arial-BoldMT");
        EXPECT_EQ(label->getFontSize(), c.fontSize);
        ASSERT_NE(gate->menu(), nullptr);
        EXPECT_EQ(gate->menu()->getZOrder(), 2);
        EXPECT_EQ(gate->menu()->getChildByTag(ParentalControlLayer::kTagBackItem),
                  gate->backItem());
        EXPECT_EQ(gate->backItem()->getPosition(), c.back);
        EXPECT_FALSE(gate->isVisible());
        // Takes this round's gate off the stage so the next one does not share it with a gate of
        // another layout.
        gate->removeFromParent();
    }
}

TEST_F(ParentalControlLayerTest, AcceptsTheNamedWayStraightOrDiagonallyAndNothingElse) {
    // Tracker directions: 0 none, 1 up, 2 up-right, 3 up-left, 4 down, 5 down-right,
    // 6 down-left, 7 right, 8 left.
    const std::vector<int> accepted[4] = {{1, 2, 3}, {4, 5, 6}, {3, 6, 8}, {2, 5, 7}};
    // Checks all 36 pairs. Rows follow the direction numbers, 0 up, 1 down, 2 left, 3 right, so a
    // diagonal belongs to two rows: swipe 2, up-right, passes for required 0 and 3 and fails for 1
    // and 2. Swipe 0, no movement, is in no row.
    for (int required = 0; required < 4; ++required) {
        for (int swipe = 0; swipe <= 8; ++swipe) {
            const bool expected = std::find(accepted[required].begin(), accepted[required].end(),
                                            swipe) != accepted[required].end();
            EXPECT_EQ(ParentalControlLayer::isAccepted(required, swipe), expected)
                << "required " << required << ", swipe " << swipe;
        }
    }
    // A required direction outside 0 to 3 is refused, even with a swipe that a valid direction
    // would accept.
    EXPECT_FALSE(ParentalControlLayer::isAccepted(4, 7));
    EXPECT_FALSE(ParentalControlLayer::isAccepted(-1, 1));
}

TEST_F(ParentalControlLayerTest, SwipesAreJudgedByTheirLastStep) {
    struct Case {
        const char* what;
        int direction;
        std::vector<Vec2> steps;
        bool passes;
    };
    // Only the step before the lift counts. In the third row 180 points to the right are followed
    // by (15, 10), about 18 long and under the no-move distance of 20, so it fails. The last row
    // moves exactly 20 and fails too: a step has to be longer than that.
    const Case cases[] = {
        {"right, ending up-right", ParentalControlLayer::Right, {{40, 0}, {40, 0}, {30, 25}}, true},
        {"right, ending left", ParentalControlLayer::Right, {{40, 0}, {40, 0}, {-30, 0}}, false},
        {"right, long but the last step short", ParentalControlLayer::Right,
         {{60, 0}, {60, 0}, {60, 0}, {15, 10}}, false},
        {"right, stopped before lifting", ParentalControlLayer::Right, {{60, 0}, {60, 0}, {0, 0}},
         false},
        {"up", ParentalControlLayer::Up, {{0, 30}, {0, 30}}, true},
        {"up, ending up-left", ParentalControlLayer::Up, {{0, 30}, {-25, 30}}, true},
        {"up, going down", ParentalControlLayer::Up, {{0, -30}, {0, -30}}, false},
        {"down, ending down-left", ParentalControlLayer::Down, {{0, -30}, {-21, -21}}, true},
        {"left", ParentalControlLayer::Left, {{-30, 0}, {-30, 0}}, true},
        {"left, going right", ParentalControlLayer::Left, {{30, 0}}, false},
        {"a tap", ParentalControlLayer::Up, {}, false},
        {"exactly the no-move distance", ParentalControlLayer::Right, {{20, 0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The delegate is shared by all rounds, so an "ok" left from the last one would spoil the
        // empty check.
        delegate.calls.clear();
        engine::Ptr<ParentalControlLayer> gate = startedGate(7, c.direction);
        swipe(kMiddle, c.steps);
        if (c.passes) {
            EXPECT_EQ(delegate.calls, std::vector<std::string>{"ok 7"});
            // Passing takes the focus away at once, before the owner calls finish().
            EXPECT_FALSE(gate->hasFocus());
        } else {
            // The gate stays open and takes another try, in the same direction.
            EXPECT_TRUE(delegate.calls.empty());
            EXPECT_TRUE(gate->hasFocus());
            EXPECT_TRUE(gate->isShowing());
            EXPECT_EQ(gate->requiredDirection(), c.direction);
        }
        gate->removeFromParent();
    }
}

TEST_F(ParentalControlLayerTest, ManyTinyMovesWithinAFrameCountAsOneStep) {
    // A mouse reports every few pixels; the gate looks at what moved in a frame.
    engine::Ptr<ParentalControlLayer> gate = startedGate(2, ParentalControlLayer::Left);
    Vec2 at = kMiddle;
    touches().touchesBegan({{1, at}});
    // Each frame adds eight moves of 4, that is 32 to the left and past the no-move distance of
    // 20, while a single move of 4 would count as none.
    for (int frame = 0; frame < 4; ++frame) {
        step();
        for (int move = 0; move < 8; ++move) {
            at = at + Vec2(-4, 0);
            touches().touchesMoved({{1, at}});
        }
    }
    // No frame may run before this lift. One more would leave an empty last step, and the swipe
    // would fail.
    touches().touchesEnded({{1, at}});
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"ok 2"});
}

TEST_F(ParentalControlLayerTest, AFailedTryLeavesTheGateForAnotherThatPasses) {
    engine::Ptr<ParentalControlLayer> gate = startedGate(3, ParentalControlLayer::Down);
    // Two ways to fail in a row, a swipe the wrong way and a tap, neither of which may use up the
    // gate or change its direction.
    swipe(kMiddle, {{0, 40}, {0, 40}});
    swipe(kMiddle, {});
    EXPECT_TRUE(delegate.calls.empty());
    swipe(kMiddle, {{0, -40}, {0, -40}});
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"ok 3"});
}

TEST_F(ParentalControlLayerTest, TheKindComesBackUnchangedWhicheverWayTheGateEnds) {
    // Zero, a negative number and the largest int show that the gate hands the kind back without
    // reading a meaning or a limit into it.
    for (int kind : {0, 4, -2, 2147483647}) {
        SCOPED_TRACE(kind);
        delegate.calls.clear();
        engine::Ptr<ParentalControlLayer> gate = startedGate(kind, ParentalControlLayer::Right);
        swipe(kMiddle, {{30, 0}});
        gate->finish();
        // Restarted in the same frame as finish(), so start() must also bring back a gate whose
        // fade-out has not run yet. The newly drawn direction does not matter, as the back button
        // ends this second round.
        gate->start(kind);
        step(10);
        tapOn(gate->backItem());
        EXPECT_EQ(delegate.calls, (std::vector<std::string>{"ok " + std::to_string(kind),
                                                             "cancel " + std::to_string(kind)}));
        gate->removeFromParent();
    }
}

TEST_F(ParentalControlLayerTest, TheBackButtonSoundsCancelThenGivesUp) {
    engine::Ptr<ParentalControlLayer> gate = startedGate(1, ParentalControlLayer::Up);
    // Counted after the gate has opened, so a sound played on the way there cannot be mistaken for
    // the button's.
    const size_t before = effectsPlayed().size();
    tapOn(gate->backItem());
    // An assert, because back() below must not be called on an empty list.
    ASSERT_EQ(delegate.calls, std::vector<std::string>{"cancel 1"});
    // The cancel sound was asked for before the owner heard of it.
    EXPECT_EQ(delegate.effectsAtCall.back(), before + 1);
    EXPECT_FALSE(gate->hasFocus());

    // Gone out of focus, it takes neither the button nor a swipe.
    tapOn(gate->backItem());
    // This swipe goes up, the required direction, so only the lost focus can be what stops it.
    swipe(kMiddle, {{0, 40}});
    EXPECT_EQ(delegate.calls.size(), 1u);
}

// A screen under the gate that would act on any key.
class KeyTaker : public engine::Layer {
public:
    bool onKeyPressed(engine::Key) override {
        ++keys;
        // Claims the key, so a key that got past the gate would be counted and also make the
        // dispatch return true.
        return true;
    }
    int keys = 0;
};

TEST_F(ParentalControlLayerTest, NoKeyPassesTheGateGivesUpOrReachesTheScreenUnder) {
    engine::Ptr<KeyTaker> screen = engine::makeInitialized<KeyTaker>();
    screen->setKeyboardEnabled(true);
    onStage(screen, 0);
    engine::Ptr<ParentalControlLayer> gate = startedGate(1, ParentalControlLayer::Up);
    for (engine::Key key : {engine::Key::Back, engine::Key::Enter, engine::Key::Space,
                            engine::Key::Left, engine::Key::Right}) {
        // The dispatch returns false although the gate holds the key back, so the caller cannot
        // tell a blocked key from an unused one; the screen's own count below settles that.
        EXPECT_FALSE(engine::Director::instance().dispatchKey(key));
        step();
    }
    EXPECT_TRUE(delegate.calls.empty()) << "a key neither passed nor cancelled the gate";
    EXPECT_EQ(screen->keys, 0) << "a key went through the gate";
    // Once the gate is gone, keys reach the screen again.
    gate->finish();
    step(10);
    engine::Director::instance().dispatchKey(engine::Key::Back);
    // Exactly one, which also shows that none of the five earlier keys was kept and delivered
    // late.
    EXPECT_EQ(screen->keys, 1);
}

TEST_F(ParentalControlLayerTest, FadesInOnStartAndHidesAfterFinish) {
    engine::Ptr<ParentalControlLayer> gate = makeGate();
    gate->start(0);
    EXPECT_TRUE(gate->isVisible());
    EXPECT_EQ(gate->getColor(), engine::Color3B::white());
    expectFadeIn(gate.get(), {gate->getChildByTag(ParentalControlLayer::kTagWindow),
                              gate->getChildByTag(ParentalControlLayer::kTagLabel),
                              gate->backItem()});
    gate->finish();
    EXPECT_FALSE(gate->hasFocus());
    // The focus goes at once, but hiding waits for the fade-out, hence the frames before the
    // visibility checks.
    step(12);
    EXPECT_FALSE(gate->isVisible());
    EXPECT_FALSE(gate->getChildByTag(ParentalControlLayer::kTagWindow)->isVisible());
}

TEST_F(ParentalControlLayerTest, EachStartDrawsADirectionAndNamesIt) {
    engine::Ptr<ParentalControlLayer> gate = makeGate();
    // Draws may repeat, so the test asks only that each is in range and that the log and the label
    // agree with it, not that they differ.
    for (int i = 0; i < 3; ++i) {
        // Old lines have to go, or a draw that repeats an earlier direction could be matched by
        // that start's line.
        logLines.clear();
        gate->start(0);
        const int d = gate->requiredDirection();
        ASSERT_GE(d, 0);
        ASSERT_LT(d, 4);
        EXPECT_NE(std::find(logLines.begin(), logLines.end(),
                            "ParentalControl / start :: direction is " + std::to_string(d)),
                  logLines.end());
        EXPECT_EQ(message(*gate), ParentalControlLayer::message(1, d));
        EXPECT_NE(std::find(logLines.begin(), logLines.end(),
                            "****** parentalControl / text is " + message(*gate)),
                  logLines.end());
    }
}

TEST_F(ParentalControlLayerTest, MessagesNameTheDirectionInTheAppLanguage) {
    // The first argument is the language, 1 Japanese and 2 English, the second the direction from
    // 0 up to 3 right. Each language is tried with two directions, which together cover all four.
    EXPECT_EQ(ParentalControlLayer::message(1, 0),
              "【ペアレンタルコントロール】\n \n先へ進むには[上]に\nスワイプして下さい。");
    EXPECT_EQ(ParentalControlLayer::message(1, 3),
              "【ペアレンタルコントロール】\n \n先へ進むには[右]に\nスワイプして下さい。");
    EXPECT_EQ(ParentalControlLayer::message(2, 1),
              "【Parental controls】\n \nSwipe to \"down\" with a finger.");
    EXPECT_EQ(ParentalControlLayer::message(2, 2),
              "【Parental controls】\n \nSwipe to \"left\" with a finger.");

    // Japanese keeps its kanji words in kana-only mode too; only the button follows the mode.
    for (bool kanji : {false, true}) {
        SCOPED_TRACE(kanji);
        setLanguage(engine::LanguageType::Japanese, kanji);
        // Made after the language is set, so both its creation and its start see the new setting.
        engine::Ptr<ParentalControlLayer> gate = makeGate();
        gate->start(0);
        EXPECT_EQ(message(*gate), ParentalControlLayer::message(1, gate->requiredDirection()));
        EXPECT_TRUE(showsButton(gate->backItem(), "bt_menu_back", kanji ? "_kn" : ""));
        gate->removeFromParent();
    }
    setLanguage(engine::LanguageType::English, false);
    engine::Ptr<ParentalControlLayer> gate = makeGate();
    gate->start(0);
    EXPECT_EQ(message(*gate), ParentalControlLayer::message(2, gate->requiredDirection()));
    EXPECT_TRUE(showsButton(gate->backItem(), "bt_menu_back", "_en"));
}

} // namespace
