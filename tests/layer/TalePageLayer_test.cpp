// The page layer: page set-up, the running event cue, control modes, flags, text and
// narration, pause and resume.
#include "TalePageTestSupport.h"

#include "engine/Sprite.h"
#include "layer/page/FallEffect.h"

namespace otogi::test {
namespace {

using layer::TalePageLayer;

// An empty fixture that gives these tests a suite name of their own. TalePageTextTest derives from
// it and adds a script and texts in its SetUp.
class TalePageLayerTest : public TalePageFixture {};

// ---- page set-up ------------------------------------------------------------------------

TEST_F(TalePageLayerTest, InitBuildsTheChildrenWithTheirTagsAndOrder) {
    EXPECT_EQ(page->getColor(), engine::Color3B(128, 128, 128));
    EXPECT_EQ(page->getOpacity(), 255);
    EXPECT_FALSE(page->isTouchEnabled());
    EXPECT_EQ(page->getTouchMode(), engine::Layer::TouchMode::OneByOne);

    engine::Node* slide = page->getChildByTag(TalePageLayer::kTagPageSlide);
    ASSERT_NE(slide, nullptr);
    EXPECT_EQ(slide->getZOrder(), 0);
    // Half its own width beyond x = 1280: a node anchored at its centre then begins exactly at the
    // right border of the 1280 × 720 window, out of sight.
    EXPECT_FLOAT_EQ(slide->getPositionX(), 1280 + slide->getContentSize().width / 2);
    EXPECT_FLOAT_EQ(slide->getPositionY(), 360);

    engine::Node* stage = page->getChildByTag(TalePageLayer::kTagObjectStage);
    ASSERT_EQ(stage, page->getObjectStage());
    EXPECT_EQ(stage->getZOrder(), 1);
    // The 1080-wide stage leaves 100 on each side of the 1280-wide window. Object positions are
    // relative to the stage, so a point on the page has an x that is 100 larger than on the stage.
    EXPECT_EQ(stage->getPosition(), engine::Vec2(100, 0));
    EXPECT_EQ(stage->getContentSize(), engine::Size(1080, 720));
    EXPECT_EQ(stage->getOpacity(), 0);

    engine::Node* fall = page->getChildByTag(TalePageLayer::kTagFallEffect);
    // The casts to Node, here and for the text window, give both sides of the comparison the same
    // pointer type.
    EXPECT_EQ(fall, static_cast<engine::Node*>(page->getFallEffect()));
    EXPECT_EQ(fall->getZOrder(), 2);

    engine::Node* text = page->getChildByTag(TalePageLayer::kTagTextLayer);
    ASSERT_EQ(text, page->getTextLayer());
    EXPECT_EQ(text->getZOrder(), 4);
    EXPECT_EQ(text->getOpacity(), 0);
    engine::Node* window = text->getChildByTag(TalePageLayer::kTagTextWindow);
    EXPECT_EQ(window, static_cast<engine::Node*>(page->getTextWindow()));
    EXPECT_EQ(window->getZOrder(), 1);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(TalePageLayerTest, SetPageDataLoadsScriptTextsAndObjectsInOrderAndLogsTheCounts) {
    writePagePicture();
    // A trailing line feed adds no event; the blank line in the middle is event 0 without
    // commands.
    writeScript({"5|1,1.5|42,3,0.5|2,6", "", "6|21,1,1"});
    writeTexts({"むかし むかし", "おじいさんと<br>おばあさん"});
    writeObjects({"3|2,240,160|15,2", "4|2,10,20"});
    LogCapture log;
    EXPECT_EQ(page->setPageData(kPack, kTale, 1), 0);

    std::vector<std::string> counts;
    // Only the two count lines are kept, so other lines logged while loading do not matter, but
    // the order of these two does: the script is counted before the objects.
    for (const auto& line : log.lines) {
        if (line.rfind("pageEventDataArray", 0) == 0 || line.rfind("taleObjectDataArray", 0) == 0) {
            counts.push_back(line);
        }
    }
    EXPECT_EQ(counts, (std::vector<std::string>{"pageEventDataArray count is 3",
                                                "taleObjectDataArray count is 2"}));

    ASSERT_EQ(page->getEventDataArray().size(), 3u);
    EXPECT_EQ(page->getEventDataArray()[0]->getEventID(), 5);
    // The first field of a line is the event id; each further field becomes one command, split at
    // its commas and kept as strings. Numbers are not converted at this point.
    EXPECT_EQ(page->getEventDataArray()[0]->getCommands(),
              (std::vector<layer::TaleCommand>{{"1", "1.5"}, {"42", "3", "0.5"}, {"2", "6"}}));
    EXPECT_EQ(page->getEventDataArray()[1]->getEventID(), 0);
    EXPECT_TRUE(page->getEventDataArray()[1]->getCommands().empty());
    // The line break mark stays in the stored text. It becomes separate lines only in the text
    // window.
    EXPECT_EQ(page->getTextDataArray(),
              (std::vector<std::string>{"むかし むかし", "おじいさんと<br>おばあさん"}));

    // Objects on the stage with the tag of their line and the z-order of key 15.
    ASSERT_EQ(page->getObjectDataArray().size(), 2u);
    sprite::TaleObject* first = object(3);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getParent(), page->getObjectStage());
    EXPECT_EQ(first->getTag(), 1);
    EXPECT_EQ(first->getZOrder(), 2);
    // Authored points are scaled by 2.25 and y is turned over: 240 × 2.25 = 540 and 720 − 160 ×
    // 2.25 = 360.
    EXPECT_EQ(first->getPosition(), engine::Vec2(540, 360));
    EXPECT_EQ(object(4)->getTag(), 2);
    EXPECT_EQ(object(4)->getZOrder(), 1);

    // The page picture at the middle of the window, under everything.
    engine::Node* picture = page->getChildByTag(TalePageLayer::kTagPagePicture);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getPosition(), engine::Vec2(640, 360));
    EXPECT_EQ(picture->getZOrder(), 0);
    EXPECT_EQ(picture->getContentSize(), engine::Size(1080, 720));

    EXPECT_EQ(page->getNowSetPageID(), 1);
    EXPECT_EQ(page->getNowSetPackID(), kPack);
    EXPECT_EQ(page->getNowSetTaleID(), kTale);
    EXPECT_EQ(page->getPageControlMode(), TalePageLayer::ControlModeStopped);
}

TEST_F(TalePageLayerTest, TheNextPageReplacesPictureObjectsEventsFlagsAndVoiceStatus) {
    writePagePicture(1);
    writePagePicture(2);
    writeScript({"0|21,7,1|23,2,4.5|3,0,-1"}, 1);
    writeObjects({"1|2,10,10", "2|2,20,20"}, 1);
    writeScript({"0|1,100"}, 2);
    writeObjects({"9|2,30,30"}, 2);
    startPage(1);
    // One frame for each of the three commands: the flag, the parameter, then touch mode.
    step(3);
    // Gives the voice status a value other than 0, so that its reset by the next page can be seen.
    page->setReadTextStatusFromStoryScene(1);
    ASSERT_TRUE(page->getPageFlg(7));
    ASSERT_EQ(page->getPageParam(2), 4.5f);
    ASSERT_EQ(page->getPageControlMode(), TalePageLayer::ControlModeTouch);

    page->setPageData(kPack, kTale, 2);
    int pictures = 0;
    // Counts the children by tag because getChildByTag returns a single node and would not reveal
    // a second picture left over from page 1.
    for (const auto& child : page->getChildren()) {
        pictures += child->getTag() == TalePageLayer::kTagPagePicture ? 1 : 0;
    }
    EXPECT_EQ(pictures, 1);
    // Page 1 put two objects on the stage and page 2 has one, so a count of 1 shows that the old
    // ones are gone.
    EXPECT_EQ(page->getObjectStage()->getChildrenCount(), 1u);
    EXPECT_NE(object(9), nullptr);
    EXPECT_EQ(object(1), nullptr);
    EXPECT_FALSE(page->getPageFlg(7));
    EXPECT_EQ(page->getPageParam(2), 0.0f);
    EXPECT_EQ(page->getReatTextVoiceStatus(), 0);
    EXPECT_EQ(page->getPageControlMode(), TalePageLayer::ControlModeStopped);
    EXPECT_TRUE(page->getRunningEventCue().empty());
    // Set up but not started: nothing runs.
    step(2);
    EXPECT_TRUE(page->getRunningEventCue().empty());
}

TEST_F(TalePageLayerTest, APageWithoutFilesHasNothingAndItsMissingEventZeroIsLogged) {
    LogCapture log;
    page->setPageData(kPack, kTale, 4);
    EXPECT_TRUE(page->getEventDataArray().empty());
    EXPECT_TRUE(page->getTextDataArray().empty());
    EXPECT_TRUE(page->getObjectDataArray().empty());
    EXPECT_EQ(page->getChildByTag(TalePageLayer::kTagPagePicture), nullptr);
    EXPECT_TRUE(log.has("pageEventDataArray count is 0"));
    EXPECT_TRUE(log.has("taleObjectDataArray count is 0"));
    // The start goes on without event 0: the failed lookup is logged, yet the page still enters
    // script mode with an empty cue.
    page->startPage();
    EXPECT_TRUE(log.has("Add Cue : eventID[0] This Event is NotFound !!"));
    EXPECT_EQ(page->getPageControlMode(), TalePageLayer::ControlModeScript);
    step(5);
    EXPECT_TRUE(page->getRunningEventCue().empty());
    // An empty cue does not end a page. The scene is told to wait for the next page by command 6,
    // which no event issues here.
    EXPECT_FALSE(delegate.called("waitNextPage"));
}

TEST_F(TalePageLayerTest, TheTextVariantFollowsLanguageAndKanjiMode) {
    writeTexts({"kana"}, 0);
    writeTexts({"kanji"}, 1);
    writeTexts({"english"}, 2);
    struct Case {
        engine::LanguageType language;
        bool kanji;
        std::string text;
    };
    // The last argument of writeTexts above is the variant: 0 kana, 1 kanji, 2 English. Kanji mode
    // chooses between the first two in Japanese and changes nothing in English, hence the last
    // case.
    for (const Case& c : {Case{engine::LanguageType::Japanese, false, "kana"},
                          Case{engine::LanguageType::Japanese, true, "kanji"},
                          Case{engine::LanguageType::English, false, "english"},
                          Case{engine::LanguageType::English, true, "english"}}) {
        // Language and kanji mode must be in place before setPageData, which picks the text file
        // while it loads the page.
        engine::Application::setCurrentLanguage(c.language);
        engine::Settings::instance().setBool(general::kKanjiModeKey, c.kanji);
        engine::Settings::instance().flush();
        page->setPageData(kPack, kTale, 1);
        EXPECT_EQ(page->getTextDataArray(), std::vector<std::string>{c.text}) << c.text;
        // Each page gets a window of its own, made with the mode of its page.
        EXPECT_EQ(page->getTextWindow()->isKanjiMode(),
                  c.language == engine::LanguageType::Japanese && c.kanji);
    }
}

// ---- the running event cue --------------------------------------------------------------

TEST_F(TalePageLayerTest, StartPageRunsEventZeroInScriptMode) {
    writeScript({"0|21,1,1"});
    // Set-up and start are separate calls here so that the log capture begins after loading and
    // holds only what the start itself writes.
    page->setPageData(kPack, kTale, 1);
    LogCapture log;
    page->startPage();
    EXPECT_EQ(page->getPageControlMode(), TalePageLayer::ControlModeScript);
    EXPECT_TRUE(delegate.called("autoPlayButton 1"));
    EXPECT_TRUE(log.has("runningEvent Num is 1"));
    EXPECT_EQ(page->getRunningEventCue(), std::vector<int>{0});
    step();
    EXPECT_TRUE(page->getPageFlg(1));
    // One command: it leaves the cue on the next frame.
    EXPECT_TRUE(running(0));
    step();
    EXPECT_FALSE(running(0));
}

TEST_F(TalePageLayerTest, WaitThenPageEndEndsThePageTheFrameAfterTheClockReachesTheWait) {
    writeScript({"0|1,1.0|6"});
    startPage();
    // The event's first command starts at 0 s: its clock reaches 1 s on frame 31.
    int frames = framesUntil(
        [&] { return page->getPageControlMode() == TalePageLayer::ControlModeWaitNextPage; });
    // Thirty-one frames bring the clock from 0 to 1 s at 30 frames per second, and command 6 runs
    // on the one after.
    EXPECT_EQ(frames, 32);
    EXPECT_EQ(delegate.count("waitNextPage"), 1);
    // Mode 3 runs nothing: the event that ended the page is never stepped again.
    step(10);
    // The ended event is still listed in the cue, because events are taken out while the cue is
    // being stepped and that has stopped.
    EXPECT_TRUE(running(0));
    EXPECT_EQ(delegate.count("waitNextPage"), 1);
}

TEST_F(TalePageLayerTest, EventsRunSideBySideOneCommandStepEachPerFrame) {
    // Event 0 starts 1 and 2 together; each sets its flags one command per frame.
    writeScript({"0|2,1,2", "1|21,11,1|21,12,1|21,13,1", "2|21,21,1|21,22,1"});
    startPage();
    step(); // event 0 starts 1 and 2; they are stepped from the next frame on
    // New events are appended in the order of the command's parameters. Event 0 is still listed
    // although its only command is done; a finished event leaves on the following frame.
    EXPECT_EQ(page->getRunningEventCue(), (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(page->getPageFlg(11));
    step();
    EXPECT_TRUE(page->getPageFlg(11));
    EXPECT_TRUE(page->getPageFlg(21));
    EXPECT_FALSE(page->getPageFlg(12));
    EXPECT_FALSE(running(0));
    step();
    EXPECT_TRUE(page->getPageFlg(12));
    EXPECT_TRUE(page->getPageFlg(22));
    EXPECT_FALSE(page->getPageFlg(13));
    step();
    EXPECT_TRUE(page->getPageFlg(13));
    // Event 2 had two commands and has just left. Event 1 ran its third and last in this frame, so
    // it stays for one more.
    EXPECT_EQ(page->getRunningEventCue(), (std::vector<int>{1}));
    step();
    EXPECT_TRUE(page->getRunningEventCue().empty());
}

TEST_F(TalePageLayerTest, StartingARunningEventDoesNotRestartItButOneThatLeftStartsAfresh) {
    // Event 1 counts param 1 up, waits, counts again. Event 0 asks for it twice while it
    // runs, then once more after it has left the cue.
    writeScript({"0|2,1|2,1|1,0.5|2,1", "1|24,1,1,99|1,0.2|24,1,1,99"});
    startPage();
    LogCapture log;
    // Frame 1 starts event 1. On frame 2 event 0 asks for it again, which is logged and ignored,
    // while event 1 makes its first count. The parameter is therefore 1 and not 2.
    step(3);
    EXPECT_TRUE(log.has("Add Cue : eventID[1] This Event is Already added to Cue !!"));
    EXPECT_EQ(page->getPageParam(1), 1.0f);
    int frames = framesUntil([&] { return page->getPageParam(1) == 2.0f; });
    ASSERT_GT(frames, 0);
    // The second count is event 1's last command, so it needs a further frame to leave the cue.
    // This must happen before event 0's 0.5 s wait is over, or the third request would be ignored
    // like the second.
    step(2);
    EXPECT_FALSE(running(1));
    // Event 0's last command starts event 1 again, from its first command.
    framesUntil([&] { return page->getPageParam(1) == 3.0f; }, 30);
    // The value goes from 2 to 3 because the fresh start begins with the first count and the page
    // parameters outlive the event.
    EXPECT_EQ(page->getPageParam(1), 3.0f);
    EXPECT_TRUE(running(1));
}

TEST_F(TalePageLayerTest, CueOperationsLogUnknownAndAbsentEvents) {
    writeScript({"0|1,10", "1|1,10"});
    page->setPageData(kPack, kTale, 1);
    // Capturing begins after set-up, since the whole list of lines is compared below and a line
    // from loading would break it.
    LogCapture log;
    page->addEventToEventCue(42);
    page->removeEventFromEventCue(42);
    // Event 1 exists but was never started, which gives a different message from the id 42 that
    // the script does not contain.
    page->removeEventFromEventCue(1);
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "Add Cue : eventID[42] This Event is NotFound !!",
                             "Remove Cue : eventID[42] This Event is NotFound !!",
                             "Remove Cue :  eventID[1] This Event is Already NotFound to Cue !!",
                         }));
    page->addEventToEventCue(1);
    page->addEventToEventCue(0);
    // The result is a position in the cue, not an id: event 1 was added first, so event 0 stands
    // at index 1. An event that is not in the cue gives -1.
    EXPECT_EQ(page->getEventCueIndexFromRunningEventCueWithEventID(0), 1);
    page->removeEventFromEventCue(1);
    EXPECT_EQ(page->getRunningEventCue(), std::vector<int>{0});
    EXPECT_EQ(page->getEventCueIndexFromRunningEventCueWithEventID(1), -1);
}

TEST_F(TalePageLayerTest, OnlyTheFirstOfTwoEventsWithTheSameIdIsUsed) {
    writeScript({"0|2,3", "3|21,1,1", "3|21,2,1"});
    startPage();
    // Frame 1 starts event 3, frame 2 sets flag 1, and the third frame would show flag 2 if the
    // second event of that id were run as well.
    step(3);
    EXPECT_TRUE(page->getPageFlg(1));
    EXPECT_FALSE(page->getPageFlg(2));
}

TEST_F(TalePageLayerTest, AnUnknownCommandHoldsItsEventAndLogsOnEveryStepWhileOthersGoOn) {
    writeScript({"0|2,1|55,1|21,1,1", "1|21,2,1|21,3,1"});
    startPage();
    LogCapture log;
    step(5);
    // Of the five frames the first runs command 2, and the other four each try command 55 again
    // and log it. Event 0 never gets to its flag.
    EXPECT_EQ(log.startingWith("No Command !!").size(), 4u);
    EXPECT_TRUE(page->getPageFlg(2));
    EXPECT_TRUE(page->getPageFlg(3));
    EXPECT_FALSE(page->getPageFlg(1));
    EXPECT_TRUE(running(0));
}

// ---- control modes ----------------------------------------------------------------------

TEST_F(TalePageLayerTest, TouchModeAndItsEndSwitchModesButtonsAndTheEndEvent) {
    writeScript({"0|3,1,5|1,0.1|4|21,1,1", "5|21,5,1"});
    startPage();
    // Starting the page has already reported the auto-play button, so the record is emptied to
    // compare exactly the calls of command 3.
    delegate.calls.clear();
    step(); // command 3
    EXPECT_EQ(page->getPageControlMode(), TalePageLayer::ControlModeTouch);
    EXPECT_EQ(page->getTouchModeEndEventID(), 5);
    EXPECT_EQ(delegate.calls,
              (std::vector<std::string>{"touchModeEndButton 1", "autoPlayButton 0"}));
    delegate.calls.clear();
    // At 30 frames per second the 0.1 s wait takes three frames, which leaves the fourth for
    // command 4. Event 5 is only put into the cue then, so its flag needs one more frame.
    step(4); // the wait, then command 4
    EXPECT_EQ(page->getPageControlMode(), TalePageLayer::ControlModeScript);
    EXPECT_EQ(delegate.calls,
              (std::vector<std::string>{"autoPlayButton 1", "touchModeEndButton 0"}));
    // The end event is forgotten once it has been started; -1 stands for none.
    EXPECT_EQ(page->getTouchModeEndEventID(), -1);
    EXPECT_TRUE(running(5));
    step();
    EXPECT_TRUE(page->getPageFlg(5));
}

TEST_F(TalePageLayerTest, TheTouchModeEndButtonEndsTouchModeOnlyInTouchMode) {
    writeScript({"0|3,0,5|6", "5|21,5,1"});
    startPage();
    page->callTouchFreeModeEnd(); // script mode: nothing
    EXPECT_FALSE(delegate.called("touchModeEndButton 0"));
    // The first parameter of command 3 asks for the end button: it is 0 here, so touch mode begins
    // without showing it.
    step(); // touch mode, no button asked for
    EXPECT_FALSE(delegate.called("touchModeEndButton 1"));
    // The page end waits while touch mode lasts.
    step(20);
    EXPECT_EQ(page->getPageControlMode(), TalePageLayer::ControlModeTouch);
    EXPECT_FALSE(delegate.called("waitNextPage"));
    delegate.calls.clear();
    page->callTouchFreeModeEnd();
    // The same two calls as for command 4, but in the opposite order: the end button goes first
    // here.
    EXPECT_EQ(delegate.calls,
              (std::vector<std::string>{"touchModeEndButton 0", "autoPlayButton 1"}));
    EXPECT_EQ(page->getPageControlMode(), TalePageLayer::ControlModeScript);
    EXPECT_TRUE(running(5));
    step();
    EXPECT_EQ(page->getPageControlMode(), TalePageLayer::ControlModeWaitNextPage);
    EXPECT_TRUE(delegate.called("waitNextPage"));
    // Both events ran in this one frame: event 0 ended the page and event 5, behind it in the cue,
    // still set its flag. A change of mode alone does not cut off the rest of the frame.
    EXPECT_TRUE(page->getPageFlg(5));
}

TEST_F(TalePageLayerTest, AWaitOfZeroHoldsUntilATapInManualReadingAndPassesInAutoPlay) {
    writeScript({"0|1,0|21,1,1"});
    startPage();
    step(30);
    EXPECT_FALSE(page->getPageFlg(1));
    tap(screen(640, 360));
    step(); // the tap flag ends the wait
    step();
    EXPECT_TRUE(page->getPageFlg(1));

    // Setting the same page up again clears flag 1, so the second half starts from a known state.
    // In auto-play the wait passes on the first frame and the flag is set on the second.
    page->setPageData(kPack, kTale, 1);
    page->setAutoPlayFlg(true);
    page->startPage();
    step(2);
    EXPECT_TRUE(page->getPageFlg(1));
}

TEST_F(TalePageLayerTest, ATapIsSeenByOneFrameOnly) {
    writeScript({"0|1,0|21,1,1|1,0|21,2,1"});
    startPage();
    // Lets the event reach its first wait before the tap arrives. The five frames afterwards are
    // enough to run into the second wait, which the used-up tap must not end.
    step();
    tap(screen(10, 10));
    step(5);
    EXPECT_TRUE(page->getPageFlg(1));
    EXPECT_FALSE(page->getPageFlg(2));
}

TEST_F(TalePageLayerTest, StopPageStopsTheFramesTheVoiceAndTheEffect) {
    writeScript({"0|1,0.5|21,1,1"});
    startPage();
    step(4);
    // Status 1 means that the narration is playing. stopPage asks for the voice to stop only in
    // that state; with status 2 below it stops just the effect.
    page->setReadTextStatusFromStoryScene(1);
    delegate.reportVoice = false;
    delegate.calls.clear();
    page->stopPage();
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"stopVoice", "stopSE"}));
    // Thirty frames are a full second, twice the wait, so the flag would be set if the page were
    // still stepped.
    step(30);
    EXPECT_FALSE(page->getPageFlg(1));
    // Stopping leaves the control mode as it was, so the mode cannot be used to tell whether a
    // page is stopped.
    EXPECT_EQ(page->getPageControlMode(), TalePageLayer::ControlModeScript);

    page->setReadTextStatusFromStoryScene(2);
    delegate.calls.clear();
    page->stopPage();
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"stopSE"});
}

TEST_F(TalePageLayerTest, PauseHoldsTheScriptAndHidesTheTextUntilResume) {
    writeScript({"0|1,1.0|21,1,1"});
    startPage();
    step(10);
    page->pausePage();
    EXPECT_FALSE(page->getTextLayer()->isVisible());
    // Two seconds pass, twice the length of the wait. The clock must not count them, as the exact
    // number of frames after the resume shows.
    step(60);
    EXPECT_FALSE(page->getPageFlg(1));
    page->resumePage();
    EXPECT_TRUE(page->getTextLayer()->isVisible());
    // 10 frames were run, 21 more bring the clock to 1 s, then the flag.
    EXPECT_EQ(framesUntil([&] { return page->getPageFlg(1); }), 22);
}

TEST_F(TalePageLayerTest, ClearPageStatusHidesTheWindowAndStopsTheFall) {
    writeObjectPicture(1);
    writeScript({"0|33,0|85,5,1,1,3.0,10"});
    startPage();
    step(3);
    // Makes sure that there is a visible window and a running fall; without them the checks after
    // clearPageStatus would prove nothing.
    ASSERT_TRUE(page->getTextWindow()->isVisible());
    ASSERT_TRUE(page->getFallEffect()->isFallRunning());
    page->clearPageStatus();
    EXPECT_FALSE(page->getTextWindow()->isVisible());
    EXPECT_FALSE(page->getFallEffect()->isFallRunning());
    EXPECT_TRUE(page->getFallEffect()->getTextures().empty());
}

TEST_F(TalePageLayerTest, ANextPageSetUpFromThePageEndCallbackLeavesTheNewPageClean) {
    // A scene that loads the next page at once when a page ends, inside the script step.
    class EagerScene : public FakePageDelegate {
    public:
        void informTalePageLayerSetWaitNextPage() override {
            FakePageDelegate::informTalePageLayerSetWaitNextPage();
            // Loads the next page once only, so a further page end would not set page 2 up again.
            if (!turned) {
                turned = true;
                page->setPageData(1, 2, 2);
                page->startPage();
            }
        }
        bool turned = false;
    } eager;
    eager.page = page.get();
    page->setDelegate(&eager);
    writeScript({"0|6|21,9,1", "1|21,8,1"}, 1);
    writeScript({"0|21,1,1|1,5", "1|21,7,1"}, 2);
    page->setPageData(kPack, kTale, 1);
    page->startPage();
    // Puts event 1 behind event 0, so it is still waiting for its step when event 0 ends the page
    // and the cue is replaced in the middle of the frame.
    page->addEventToEventCue(1);
    step();
    EXPECT_TRUE(eager.turned);
    EXPECT_EQ(page->getNowSetPageID(), 2);
    // The rest of page 1's frame was dropped: neither its event 1 nor page 2's event of
    // the same id (which nobody started) was stepped, and page 2's event 0 waits for its
    // own first step.
    EXPECT_FALSE(page->getPageFlg(8));
    EXPECT_FALSE(page->getPageFlg(7));
    EXPECT_EQ(page->getRunningEventCue(), std::vector<int>{0});
    step();
    EXPECT_TRUE(page->getPageFlg(1));
    // Flag 9 belongs to the command after the page end in page 1's event 0, which must not carry
    // over into page 2's event of the same id.
    EXPECT_FALSE(page->getPageFlg(9));
    // The local scene is destroyed when the test returns, while the page belongs to the fixture
    // and lives longer, so it must not keep a pointer to it. The test with the slow scene does the
    // same.
    page->setDelegate(&delegate);
}

// ---- flags, parameters and story flags --------------------------------------------------

struct ConditionCase {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    std::vector<std::string> setup; // commands of event 0 before the condition
    std::string condition;          // starts event 1 (true) or 2 (false)
    int started;                    // 1, 2 or 0 (neither)
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a failing case; it must
// stay in the namespace of ConditionCase.
void PrintTo(const ConditionCase& c, std::ostream* os) {
    *os << c.name << " (" << c.condition << ")";
}

class TalePageConditionTest : public TalePageFixture,
                              public ::testing::WithParamInterface<ConditionCase> {};

TEST_P(TalePageConditionTest, StartsTheEventOfItsOutcome) {
    const ConditionCase& c = GetParam();
    // Builds event 0 from the case. FlagSet, for example, gives "0|21,5,1|11,5,1,2".
    std::string line = "0";
    for (const auto& command : c.setup) {
        line += "|" + command;
    }
    line += "|" + c.condition;
    writeScript({line, "1|21,201,1", "2|21,202,1"});
    startPage();
    // One frame for each set-up command, one for the condition, one for the flag of the started
    // event and one to spare.
    step(int(c.setup.size()) + 3);
    // Checking both flags also catches a condition that starts both events, or one that starts any
    // where none is expected.
    EXPECT_EQ(page->getPageFlg(201), c.started == 1);
    EXPECT_EQ(page->getPageFlg(202), c.started == 2);
}

// Command 13 takes parameter, operator, value, true event and false event; operators 0 to 5 are =,
// ≠, >, ≥, < and ≤. Commands 14 and 15 name the two events before their flags. Counting is
// clamped: 0, 2, 4, then 5 instead of 6; and 3, 1, then -0.5 instead of -1. With no parameters at
// all, command 11 reads flag 0 and event 0, which is already running, so neither 1 nor 2 starts.
INSTANTIATE_TEST_SUITE_P(
    Conditions, TalePageConditionTest,
    ::testing::Values(
        ConditionCase{"FlagSet", {"21,5,1"}, "11,5,1,2", 1},
        ConditionCase{"FlagClear", {}, "11,5,1,2", 2},
        ConditionCase{"FlagSetToZeroIsClear", {"21,5,1", "21,5,0"}, "11,5,1,2", 2},
        ConditionCase{"FlagOutsideTheRangeIsNotStored", {"21,257,1"}, "11,257,1,2", 2},
        ConditionCase{"FlagZeroIsNotStored", {"21,0,1"}, "11,0,1,2", 2},
        ConditionCase{"NegativeEventIsNone", {}, "11,5,1,-3", 0},
        ConditionCase{"AndAllSet", {"21,3,1", "21,4,1"}, "14,1,2,3,4", 1},
        ConditionCase{"AndOneClear", {"21,3,1"}, "14,1,2,3,4", 2},
        ConditionCase{"AndOfNone", {}, "14,1,2", 1},
        ConditionCase{"OrOneSet", {"21,4,1"}, "15,1,2,3,4", 1},
        ConditionCase{"OrNoneSet", {}, "15,1,2,3,4", 2},
        ConditionCase{"OrOfNone", {"21,3,1"}, "15,1,2", 2},
        ConditionCase{"ParamEqual", {"23,2,1.5"}, "13,2,0,1.5,1,2", 1},
        ConditionCase{"ParamNotEqual", {"23,2,1.5"}, "13,2,1,1.5,1,2", 2},
        ConditionCase{"ParamGreater", {"23,1,3"}, "13,1,2,2.5,1,2", 1},
        ConditionCase{"ParamGreaterOrEqual", {"23,1,3"}, "13,1,3,3,1,2", 1},
        ConditionCase{"ParamLess", {"23,1,3"}, "13,1,4,3,1,2", 2},
        ConditionCase{"ParamLessOrEqual", {"23,1,3"}, "13,1,5,3,1,2", 1},
        ConditionCase{"ParamOutsideTheRangeReadsZero", {"23,5,3"}, "13,5,0,0,1,2", 1},
        ConditionCase{
            "CountUpStopsAtTheMaximum", {"24,3,2,5", "24,3,2,5", "24,3,2,5"}, "13,3,0,5,1,2", 1},
        ConditionCase{"CountDownStopsAtTheMinimum",
                      {"23,4,3", "25,4,2,-0.5", "25,4,2,-0.5"},
                      "13,4,0,-0.5,1,2",
                      1},
        ConditionCase{"AutoPlayOff", {}, "10,1,2", 2},
        ConditionCase{"MissingParametersReadZero", {}, "11", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TalePageLayerTest, AParamCheckWithAnUnknownOperatorLogsAndTakesTheFalseEvent) {
    // The parameter equals the compared value, yet operator 9 does not fall back to a comparison:
    // the outcome is simply false.
    writeScript({"0|23,1,1|13,1,9,1,1,2", "1|21,201,1", "2|21,202,1"});
    startPage();
    LogCapture log;
    step(4);
    EXPECT_TRUE(log.has("== script Command : check Param operation error !!"));
    EXPECT_TRUE(page->getPageFlg(202));
    EXPECT_FALSE(page->getPageFlg(201));
}

TEST_F(TalePageLayerTest, AutoPlayIsSeenByItsCheck) {
    writeScript({"0|10,1,2", "1|21,201,1", "2|21,202,1"});
    // Set before the page is loaded: the setting belongs to the layer and survives the set-up of a
    // page.
    page->setAutoPlayFlg(true);
    EXPECT_TRUE(page->getTextWindow()->getAutoPlayFlg());
    startPage();
    step(3);
    EXPECT_TRUE(page->getPageFlg(201));
    EXPECT_FALSE(page->getPageFlg(202));
}

TEST_F(TalePageLayerTest, StoryFlagsLiveInTheSceneAcrossPages) {
    // Page 1 sets story flag 40; page 2 checks it three ways.
    writeScript({"0|22,40,1|22,41,0"}, 1);
    writeScript({"0|12,40,1,2|16,3,4,40,41|17,5,6,40,41|12,41,7,8", "1|21,1,1", "2|21,2,1",
                 "3|21,3,1", "4|21,4,1", "5|21,5,1", "6|21,6,1", "7|21,7,1", "8|21,8,1"},
                2);
    startPage(1);
    step(3);
    EXPECT_TRUE(delegate.called("setTaleFlg 40 1"));
    EXPECT_TRUE(delegate.called("setTaleFlg 41 0"));
    startPage(2);
    step(8);
    EXPECT_TRUE(delegate.called("checkTaleFlg 40"));
    EXPECT_TRUE(delegate.called("checkTaleFlgAnd"));
    EXPECT_TRUE(delegate.called("checkTaleFlgOr"));
    std::vector<bool> flags;
    for (int i = 1; i <= 8; ++i) {
        flags.push_back(page->getPageFlg(i));
    }
    // Flag 40 is set and 41 is clear. The single check of 40 starts event 1, "and" fails and
    // starts 4, "or" holds and starts 5, and the check of 41 starts 8.
    EXPECT_EQ(flags, (std::vector<bool>{true, false, false, true, true, false, false, true}));
}

TEST_F(TalePageLayerTest, AStoryFlagCheckWaitsForItsAnswer) {
    // A scene that keeps its answer back: the command holds its event (asking again on
    // each step) until the answer arrives, then ends.
    class SlowScene : public FakePageDelegate {
    public:
        // Records the request without calling the base class, so no answer goes back to the page
        // until the test gives one.
        void requestCheckTaleFlg(int eventID, int flagID, const layer::TaleCommand& c) override {
            ++asked;
            lastEvent = eventID;
            lastCommand = c;
        }
        int asked = 0;
        int lastEvent = -1;
        layer::TaleCommand lastCommand;
    } slow;
    slow.page = page.get();
    page->setDelegate(&slow);
    writeScript({"0|2,9", "9|12,3,1,2|21,9,1", "1|21,201,1", "2|21,202,1"});
    startPage();
    step(4);
    EXPECT_GE(slow.asked, 1);
    EXPECT_TRUE(running(9));
    EXPECT_FALSE(page->getPageFlg(9));
    // The answer has to carry the event id and the command of the request, since these tell the
    // page which held command it belongs to.
    page->returnCheckTaleFlgFromStoryScene(slow.lastEvent, slow.lastCommand, true);
    step(2);
    EXPECT_TRUE(page->getPageFlg(201));
    EXPECT_TRUE(page->getPageFlg(9));
    page->setDelegate(&delegate);
}

// ---- text and narration -----------------------------------------------------------------

class TalePageTextTest : public TalePageLayerTest {
protected:
    // Opens the window, shows text block 2, sets flag 1, closes the window and sets flag 2. Flag 1
    // thus marks the end of the text. A test may write another script, because the files are read
    // only when the page is set up.
    void SetUp() override {
        TalePageLayerTest::SetUp();
        writeTexts({"あいう", "かきくけこ<br>さしすせそ"});
        writeScript({"0|33,0|35,2|21,1,1|34|21,2,1"});
    }
    sprite::TaleTextWindow* window() const { return page->getTextWindow(); }
};

TEST_F(TalePageTextTest, ManualReadingFirstTapShowsAllSecondTapGoesOnAndStopsTheVoice) {
    startPage();
    step(2);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_TRUE(delegate.called("playVoice 1 2"));
    EXPECT_EQ(page->getReatTextVoiceStatus(), 1);
    // Blocks are numbered from 1, so block 2 is the second entry, and its break mark now separates
    // two lines.
    EXPECT_EQ(window()->getLineStrings(), (std::vector<std::string>{"かきくけこ", "さしすせそ"}));
    step(2);
    ASSERT_EQ(window()->getDispTextMode(), sprite::TaleTextWindow::kModeRevealing);
    // This tap falls into the reveal and only completes the text; the narration goes on. Just the
    // next tap, with all of the text shown, ends the command and stops the voice.
    tap(screen(640, 600));
    step();
    EXPECT_EQ(window()->getDispTextMode(), sprite::TaleTextWindow::kModeAllShown);
    step(2);
    EXPECT_TRUE(window()->getTapIcon()->isVisible());
    EXPECT_FALSE(page->getPageFlg(1));
    EXPECT_FALSE(delegate.called("stopVoice"));
    tap(screen(640, 600));
    step();
    EXPECT_TRUE(delegate.called("stopVoice"));
    EXPECT_FALSE(window()->getTapIcon()->isVisible());
    step();
    EXPECT_TRUE(page->getPageFlg(1));
    step(2);
    EXPECT_FALSE(window()->isVisible());
    EXPECT_TRUE(page->getPageFlg(2));
}

TEST_F(TalePageTextTest, ManualReadingAfterTheVoiceHasEndedDoesNotStopItAgain) {
    startPage();
    step(2);
    // With status 2 there is nothing left to stop, so the tap that goes on must not send
    // stopVoice.
    page->setReadTextStatusFromStoryScene(2); // the narration ended by itself
    int frames = framesUntil(
        [&] { return window()->getDispTextMode() == sprite::TaleTextWindow::kModeAllShown; });
    ASSERT_GT(frames, 0);
    step();
    tap(screen(640, 600));
    step(2);
    EXPECT_TRUE(page->getPageFlg(1));
    EXPECT_FALSE(delegate.called("stopVoice"));
}

TEST_F(TalePageTextTest, AutoPlayGoesOnWhenTheNarrationHasFinished) {
    page->setAutoPlayFlg(true);
    startPage();
    step(2);
    ASSERT_EQ(page->getReatTextVoiceStatus(), 1);
    // The reveal runs at its own pace and the text waits for the narration.
    ASSERT_GT(framesUntil([&] {
                  return window()->getDispTextMode() == sprite::TaleTextWindow::kModeAllShown;
              }),
              2);
    // A second after the whole text is shown, the command still holds, because auto-play waits for
    // voice status 2. The tap icon stays hidden, as no tap is expected.
    step(30);
    EXPECT_FALSE(page->getPageFlg(1));
    EXPECT_FALSE(window()->getTapIcon()->isVisible());
    page->setReadTextStatusFromStoryScene(2);
    // The first frame ends the text command, the second runs the flag after it.
    step();
    step();
    EXPECT_TRUE(page->getPageFlg(1));
    EXPECT_FALSE(delegate.called("stopVoice"));
}

TEST_F(TalePageTextTest, DeletingTheWindowStopsANarrationThatStillPlays) {
    page->setAutoPlayFlg(true);
    // In auto-play the text waits for the narration; event 1 takes the window away first.
    writeScript({"0|33,2|2,1|35,1", "1|1,0.2|34"});
    startPage();
    // Frame 1 opens the window, frame 2 starts event 1 and frame 3 starts the text and voice.
    // Event 1's clock is 0 on frame 3 and reaches 0.2 s on frame 9, so the window is deleted on
    // frame 10, the next step.
    step(9);
    EXPECT_EQ(window()->getNowSettingWindowType(), 2);
    EXPECT_TRUE(window()->isVisible());
    ASSERT_EQ(page->getReatTextVoiceStatus(), 1);
    step();
    EXPECT_EQ(delegate.count("stopVoice"), 1);
    // The stop also moves the status from 1 to 2, so later checks take the narration as ended.
    EXPECT_EQ(page->getReatTextVoiceStatus(), 2);
    EXPECT_FALSE(window()->isVisible());
}

TEST_F(TalePageTextTest, ABlockNumberOutsideTheFileShowsAnEmptyText) {
    writeScript({"0|33,0|35,7|21,1,1"});
    startPage();
    step(2);
    // The voice is requested with the number as written, although the file has only two blocks.
    EXPECT_TRUE(delegate.called("playVoice 1 7"));
    EXPECT_TRUE(window()->getLineStrings().empty() ||
                window()->getLineStrings() == std::vector<std::string>{""});
    // Gives the empty text time to count as fully shown, so that a single tap is enough to go on.
    step(3);
    tap(screen(640, 600));
    step(2);
    EXPECT_TRUE(page->getPageFlg(1));
}

// ---- the rest of the display ------------------------------------------------------------

TEST_F(TalePageLayerTest, ThePageShadowIsWiderOnLargeScreens) {
    // Only the first entry names std::pair; it fixes the element type of the list for the others.
    for (auto [resolution, width] : {std::pair{0, 12.0f}, {1, 12.0f}, {4, 28.0f}, {6, 28.0f}}) {
        PlatformInterface1::setResolution(resolution);
        EXPECT_EQ(TalePageLayer::getTalePageShadowWidth(), width) << resolution;
    }
    // The resolution is static and outlives this test, so it is put back to the class the other
    // tests rely on for their positions.
    PlatformInterface1::setResolution(6);
}

TEST_F(TalePageLayerTest, TheEndOfStickerEditingIsPassedToTheScene) {
    // The page adds nothing of its own: the comparison is with the complete list of calls, so the
    // scene must receive exactly this one.
    page->sealSequenceLayerCallbackComplete();
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"sealEditFinished"});
}

} // namespace
} // namespace otogi::test
