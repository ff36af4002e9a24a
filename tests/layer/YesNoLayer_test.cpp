/*
 * Plays a yes/no question dialog with simulated taps and stepped frames, and checks what the
 * player sees, hears and sets off. The tests get their dialog from makeQuestion(), which puts it
 * on the stage with the fixture's delegate; it stays hidden until start(). Answers come back as
 * text in delegate.calls and sounds through effectsPlayed(). The owner has to call finish(), since
 * an answer alone leaves the dialog open.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "layer/dialog/YesNoLayer.h"

namespace {

using layer::YesNoLayer;

// Button and kind go into one string, such as "yes 12", so a single comparison of the list checks
// which button answered, with what kind and in what order.
class RecordingDelegate : public layer::YesNoLayerDelegate, public otogi::test::CallRecorder {
public:
    void yesNoLayerCallbackYes(int kind) override { note("yes " + std::to_string(kind)); }
    void yesNoLayerCallbackNo(int kind) override { note("no " + std::to_string(kind)); }
};

class YesNoLayerTest : public otogi::test::DialogFixture {
protected:
    engine::Ptr<YesNoLayer> makeQuestion() { return onStage(YesNoLayer::create(), &delegate, 10); }
    // No test clears the recorded calls, so the sizes and lists compared below are totals since
    // the test began.
    RecordingDelegate delegate;
};

TEST_F(YesNoLayerTest, OneMenuHoldsBothButtonsAtTheirScreenPositions) {
    struct Case {
        int resolution;
        engine::Vec2 window, label, no, yes;
    };
    // The button offsets cannot be derived from one rule: at resolution 0 they lie 47 to either
    // side of the window's centre (193 and 287 around 240), but at 6 they lie 106.5 to the left
    // and 104.5 to the right of 639.
    const Case cases[] = {
        {0, {240, 170}, {240, 189.5f}, {193, 140}, {287, 140}},
        {1, {284, 170}, {284, 189.5f}, {237, 140}, {331, 140}},
        {4, {512, 404}, {512, 443}, {418, 344}, {606, 344}},
        {6, {639, 382}, {639, 407.5f}, {532.5f, 285.5f}, {743.5f, 285.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution);
        // Has to come before makeQuestion(): the positions are read straight after creation,
        // without a start() that could lay the dialog out again.
        PlatformInterface1::setResolution(c.resolution);
        engine::Ptr<YesNoLayer> question = makeQuestion();
        EXPECT_EQ(question->getChildByTag(YesNoLayer::kTagBackground)->getPosition(), c.window);
        EXPECT_EQ(question->getChildByTag(YesNoLayer::kTagLabel)->getPosition(), c.label);

        engine::Menu* menu = question->menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->getZOrder(), 3);
        EXPECT_EQ(menu->getPosition(), engine::Vec2(-0.5f, -0.5f));
        EXPECT_EQ(menu->getChildByTag(YesNoLayer::kTagYesItem), question->yesItem());
        EXPECT_EQ(menu->getChildByTag(YesNoLayer::kTagNoItem), question->noItem());
        EXPECT_EQ(question->noItem()->getPosition(), c.no);
        EXPECT_EQ(question->yesItem()->getPosition(), c.yes);
        question->removeFromParent();
    }
}

TEST_F(YesNoLayerTest, StartShowsTheQuestionWithBothButtons) {
    engine::Ptr<YesNoLayer> question = makeQuestion();
    EXPECT_FALSE(question->isVisible());
    EXPECT_FALSE(question->yesItem()->isVisible());

    question->start(3, "よみますか");
    EXPECT_TRUE(question->isShowing());
    EXPECT_EQ(question->kind(), 3);
    EXPECT_EQ(question->getColor(), engine::Color3B::white());
    auto* label = dynamic_cast<engine::Label*>(question->getChildByTag(YesNoLayer::kTagLabel));
    EXPECT_EQ(label->getString(), "よみますか");
    EXPECT_EQ(label->getFontName(), "Arial-BoldMT");
    // Each part is checked by itself, because the buttons carry their own hidden state (see the
    // check before start) and a visible parent would not prove that they show.
    for (engine::Node* n :
         {static_cast<engine::Node*>(question.get()),
          question->getChildByTag(YesNoLayer::kTagBackground), static_cast<engine::Node*>(label),
          static_cast<engine::Node*>(question->yesItem()),
          static_cast<engine::Node*>(question->noItem())}) {
        EXPECT_TRUE(n->isVisible()) << n->className();
    }
}

TEST_F(YesNoLayerTest, FadesInAndOutOverPointThreeSeconds) {
    engine::Ptr<YesNoLayer> question = makeQuestion();
    question->start(1, "x");
    expectFadeIn(question.get(),
                 {question->noItem(), question->getChildByTag(YesNoLayer::kTagBackground)});
    question->finish();
    // 0.3 s is nine frames of 1/30 s. After four of them 255 * 5/9 = 141.7 is left, hence 142; the
    // ninth reaches 0, and the nodes are hidden one frame later.
    step(4);
    EXPECT_EQ(question->yesItem()->getOpacity(), 142);
    step(5);
    EXPECT_EQ(question->getOpacity(), 0);
    step();
    EXPECT_FALSE(question->isVisible());
    EXPECT_FALSE(question->noItem()->isVisible());
}

TEST_F(YesNoLayerTest, AnswersPlayTheirSoundAndCarryTheKind) {
    engine::Ptr<YesNoLayer> question = makeQuestion();
    question->start(12, "x");
    step(10);
    tapOn(question->yesItem());
    tapOn(question->noItem());
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"yes 12", "no 12"}));
    EXPECT_EQ(effectsPlayed(),
              (std::vector<std::string>{"sound/sys_decide.mp3", "sound/sys_cancel.mp3"}));
    EXPECT_TRUE(question->isShowing()); // the owner closes it
}

TEST_F(YesNoLayerTest, FocusAndFinishSwitchTheButtonsOff) {
    engine::Ptr<YesNoLayer> question = makeQuestion();
    question->start(1, "x");
    step(10);
    // Focus is reversible: the tap without it records nothing, and the same tap after
    // setFocus(true) brings the total to 1.
    question->setFocus(false);
    EXPECT_FALSE(question->isTouchEnabled());
    tapOn(question->yesItem());
    EXPECT_TRUE(delegate.calls.empty());
    question->setFocus(true);
    tapOn(question->yesItem());
    EXPECT_EQ(delegate.calls.size(), 1u);

    // During the fade-out a second tap must not answer the question again.
    question->finish();
    step();
    // Guards the next two taps: on a button that was already hidden they would prove nothing about
    // the fade-out.
    ASSERT_TRUE(question->yesItem()->isVisible());
    tapOn(question->yesItem());
    tapOn(question->noItem());
    EXPECT_EQ(delegate.calls.size(), 1u);
    EXPECT_EQ(effectsPlayed().size(), 1u);
}

TEST_F(YesNoLayerTest, KanjiModeChangedBetweenStartsGivesTheNewButtons) {
    engine::Ptr<YesNoLayer> question = makeQuestion();
    question->start(1, "x");
    EXPECT_TRUE(showsNormal(question->yesItem(), "bt_pre_yes_0.png"));
    EXPECT_TRUE(showsSelected(question->noItem(), "bt_pre_no_1.png"));
    question->finish();
    // Twelve frames cover the nine of the fade-out and the one that hides the nodes, so the next
    // start() begins from a closed question.
    step(12);

    setLanguage(engine::LanguageType::Japanese, true);
    // The same layer is started again, and start() brings in the new buttons. Ask yesItem() and
    // noItem() afresh afterwards instead of keeping pointers from before.
    question->start(2, "x");
    EXPECT_TRUE(showsNormal(question->yesItem(), "bt_pre_yes_0_kn.png"));
    EXPECT_TRUE(showsSelected(question->yesItem(), "bt_pre_yes_1_kn.png"));
    EXPECT_TRUE(showsNormal(question->noItem(), "bt_pre_no_0_kn.png"));
    // The new buttons are placed, shown and answer.
    EXPECT_EQ(question->yesItem()->getPosition(), engine::Vec2(743.5f, 285.5f));
    EXPECT_TRUE(question->noItem()->isVisible());
    step(10);
    tapOn(question->noItem());
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"no 2"}));

    setLanguage(engine::LanguageType::English, false);
    // The question is still open here, as "no 2" did not close it, so the buttons must also change
    // without a finish() in between.
    question->start(3, "x");
    EXPECT_TRUE(showsNormal(question->noItem(), "bt_pre_no_0_en.png"));
}

} // namespace
