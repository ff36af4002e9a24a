/*
 * Steps a TaleScriptEvent frame by frame with a recording delegate in place of the page and checks
 * which command is handed over, with which clock and first-step flag. runEvent calls the delegate
 * with the current command, and the delegate ends that command from inside the callback through
 * setNowRunningCommandEnd. The following runEvent then takes the next command, or returns true
 * once none is left. The recorder reaches the event through a bare pointer, so makeEvent has to
 * run before the first step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer/page/TaleScriptEvent.h"

namespace {

using layer::TaleCommand;
using layer::TaleScriptEvent;

// Records each step it is handed and ends the command after a given number of steps.
class StepRecorder : public layer::TaleScriptEventDelegate {
public:
    struct Step {
        int eventID;
        float clock;
        std::string number;
        bool first;
    };
    void runCommandCallback(int eventID, float clock, const TaleCommand& command,
                            bool firstStep) override {
        // A command may be an empty list, and command[0] on it would be undefined, so it is
        // recorded as "".
        steps.push_back({eventID, clock, command.empty() ? "" : command[0], firstStep});
        // The count starts over before the event is told, so it holds for one command at a time.
        // With stepsPerCommand = 3, calls 1 to 3 belong to the first command and calls 4 to 6 to
        // the second.
        if (++stepsOfCommand >= stepsPerCommand) {
            stepsOfCommand = 0;
            event->setNowRunningCommandEnd();
        }
    }
    // Not owned: the test's Ptr keeps the event alive. It must be set before a command ends,
    // because the callback uses it unchecked.
    TaleScriptEvent* event = nullptr;
    int stepsPerCommand = 1;
    int stepsOfCommand = 0;
    std::vector<Step> steps;
};

constexpr float kFrame = 1.0f / 30;

// The event is given the recorder's address, so the recorder has to outlive it; the tests declare
// the recorder first, which destroys it last. The ID 7 is the one the step checks expect.
engine::Ptr<TaleScriptEvent> makeEvent(StepRecorder& recorder, std::vector<TaleCommand> commands) {
    engine::Ptr<TaleScriptEvent> event = TaleScriptEvent::create(7, std::move(commands), &recorder);
    recorder.event = event.get();
    return event;
}

TEST(TaleScriptEvent, CommandsThatEndAtOnceRunOnePerStepAndFinishOnStepNPlusOne) {
    StepRecorder recorder;
    auto event = makeEvent(recorder, {{"21", "1", "1"}, {"23", "2", "5"}, {"83", "4"}});
    // -1 marks an event whose start is still pending; the first runEvent moves it to command 0.
    EXPECT_EQ(event->getCommandIndex(), -1);
    event->setStartEvent();
    EXPECT_FALSE(event->runEvent(kFrame));
    EXPECT_FALSE(event->runEvent(kFrame));
    EXPECT_FALSE(event->runEvent(kFrame));
    // Three commands use up three steps, and the fourth step finds none left, so the finish costs
    // a step of its own.
    EXPECT_TRUE(event->runEvent(kFrame));
    ASSERT_EQ(recorder.steps.size(), 3u);
    EXPECT_EQ(recorder.steps[0].number, "21");
    EXPECT_EQ(recorder.steps[1].number, "23");
    EXPECT_EQ(recorder.steps[2].number, "83");
    for (const auto& step : recorder.steps) {
        EXPECT_EQ(step.eventID, 7);
        EXPECT_TRUE(step.first);
    }
    // The event's very first command starts at 0; every later one has one frame on its
    // clock at its first step.
    EXPECT_FLOAT_EQ(recorder.steps[0].clock, 0.0f);
    EXPECT_FLOAT_EQ(recorder.steps[1].clock, kFrame);
    EXPECT_FLOAT_EQ(recorder.steps[2].clock, kFrame);
    // Finished events stay finished and call nobody.
    EXPECT_TRUE(event->runEvent(kFrame));
    EXPECT_EQ(recorder.steps.size(), 3u);
}

TEST(TaleScriptEvent, AnEventWithoutCommandsFinishesOnItsFirstStep) {
    StepRecorder recorder;
    auto event = makeEvent(recorder, {});
    // No setStartEvent is needed here: a newly created event is already waiting to start.
    EXPECT_TRUE(event->runEvent(kFrame));
    EXPECT_TRUE(recorder.steps.empty());
}

TEST(TaleScriptEvent, OnlyTheFirstStepOfACommandIsFirstAndItsClockGrowsByEachStep) {
    StepRecorder recorder;
    recorder.stepsPerCommand = 3;
    auto event = makeEvent(recorder, {{"1", "0.1"}, {"1", "0.1"}});
    for (int i = 0; i < 6; ++i) {
        event->runEvent(kFrame);
    }
    ASSERT_EQ(recorder.steps.size(), 6u);
    std::vector<bool> first;
    std::vector<float> clocks;
    for (const auto& step : recorder.steps) {
        first.push_back(step.first);
        clocks.push_back(step.clock);
    }
    EXPECT_EQ(first, (std::vector<bool>{true, false, false, true, false, false}));
    EXPECT_FLOAT_EQ(clocks[0], 0);
    EXPECT_FLOAT_EQ(clocks[2], 2 * kFrame);
    // The first command sees clocks of 0, 1 and 2 frames, the second 1, 2 and 3, because only the
    // event's very first step starts at 0.
    EXPECT_FLOAT_EQ(clocks[3], kFrame);
    EXPECT_FLOAT_EQ(clocks[5], 3 * kFrame);
    EXPECT_TRUE(event->runEvent(kFrame));
}

TEST(TaleScriptEvent, ACommandClockSummedOverManyFramesReachesItsWholeSeconds) {
    // 45 frames of 1/30 s are 1.5 s: a float sum would fall just short and end a wait a
    // frame late.
    StepRecorder recorder;
    // Far more than the 46 steps taken below, so the recorder never ends the command and its clock
    // keeps growing.
    recorder.stepsPerCommand = 1000;
    auto event = makeEvent(recorder, {{"1", "1.5"}});
    event->runEvent(kFrame); // starts at 0
    for (int i = 0; i < 45; ++i) {
        event->runEvent(kFrame);
    }
    // The last of the 46 steps has 45 frames behind it, 45 / 30 = 1.5 s; the one before has 44,
    // about 1.467 s, and must still be short of the limit.
    EXPECT_GE(recorder.steps.back().clock, 1.5f);
    EXPECT_LT(recorder.steps[recorder.steps.size() - 2].clock, 1.5f);
}

TEST(TaleScriptEvent, StartingOverReturnsToTheFirstCommandWithAFreshClock) {
    StepRecorder recorder;
    recorder.stepsPerCommand = 2;
    auto event = makeEvent(recorder, {{"1", "5"}, {"2", "3"}});
    event->runEvent(kFrame);
    event->runEvent(kFrame);
    event->runEvent(kFrame);
    EXPECT_EQ(event->getCommandIndex(), 1);
    event->setStartEvent();
    // The restart does not touch the recorder's own count, which the third step left at 1. Without
    // this reset the first command would end on its first step after the restart.
    recorder.stepsOfCommand = 0;
    event->runEvent(kFrame);
    EXPECT_EQ(event->getCommandIndex(), 0);
    EXPECT_EQ(recorder.steps.back().number, "1");
    EXPECT_TRUE(recorder.steps.back().first);
    EXPECT_FLOAT_EQ(recorder.steps.back().clock, 0);
}

TEST(TaleScriptEvent, ACommandThatClearsItsStartFlagItselfIsNotFirstAgain) {
    class Clearer : public layer::TaleScriptEventDelegate {
    public:
        void runCommandCallback(int, float, const TaleCommand&, bool firstStep) override {
            firsts.push_back(firstStep);
            // Clears the flag without ending the command, so the second runEvent hands over the
            // same command again, now with firstStep false.
            event->setCommandStartFlag(false);
        }
        TaleScriptEvent* event = nullptr;
        std::vector<bool> firsts;
    } clearer;
    auto event = TaleScriptEvent::create(1, {{"35", "1"}}, &clearer);
    clearer.event = event.get();
    event->runEvent(kFrame);
    event->runEvent(kFrame);
    EXPECT_EQ(clearer.firsts, (std::vector<bool>{true, false}));
}

TEST(TaleScriptEvent, ADelegateThatDropsTheEventDuringItsStepDoesNotPullItAway) {
    class Dropper : public layer::TaleScriptEventDelegate {
    public:
        void runCommandCallback(int, float, const TaleCommand&, bool) override {
            owner.reset(); // the page replaced: the last other reference goes
        }
        engine::Ptr<TaleScriptEvent> owner;
    } dropper;
    dropper.owner = TaleScriptEvent::create(1, {{"1", "1"}}, &dropper);
    TaleScriptEvent* event = dropper.owner.get();
    // The test's own hold besides the owner's. The callback drops the owner's, and this one keeps
    // the pointer valid for the count check afterwards.
    event->retain();
    EXPECT_FALSE(event->runEvent(kFrame));
    // One is the test's hold alone, so runEvent has given back whatever reference it took for the
    // duration of the step.
    EXPECT_EQ(event->referenceCount(), 1);
    event->release();
}

TEST(TaleScriptEvent, EndingACommandPastTheLastOrBeforeTheStartChangesNothing) {
    StepRecorder recorder;
    auto event = makeEvent(recorder, {{"21", "1", "1"}});
    event->setNowRunningCommandEnd(); // before the first step: the start stays pending
    EXPECT_EQ(event->getCommandIndex(), -1);
    EXPECT_FALSE(event->runEvent(kFrame));
    EXPECT_TRUE(event->runEvent(kFrame));
    event->setNowRunningCommandEnd();
    // Index 1 is one past the only command. Ending again must not push it to 2, and at this index
    // there is no running command to return.
    EXPECT_EQ(event->getCommandIndex(), 1);
    EXPECT_EQ(event->getNowRunningCommand(), nullptr);
}

} // namespace
