/*
 * Drives the window that offers to post a story to Twitter or Facebook. Either service button
 * opens a parental gate, and the text reaches the platform host once that gate is passed. The text
 * is a localized sentence with the story's title, then the link, then a fixed hashtag for Twitter
 * or the story's own preset for Facebook. The fixture supplies the story rows and the link, and
 * the tests read the host's recorded calls. Closing needs no gate: the window tells its delegate,
 * and the owner then calls finish().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "ParentalGateSupport.h"
#include "database/Database.h"
#include "database/DatabaseTables.h"
#include "database/Statement.h"
#include "engine/Label.h"
#include "general/LocalizedString.h"
#include "general/Screen.h"
#include "layer/sns/ContributionPreparationLayer.h"
#include "platform/ServerDomain.h"

namespace {

using layer::ContributionPreparationLayer;

// The inherited constructor takes a function that counts the effects played. It is run at each
// noted call, so a test can tell whether the button's sound came before the callback.
class RecordingDelegate : public layer::ContributionPreparationLayerDelegate,
                          public otogi::test::CallRecorder {
public:
    using CallRecorder::CallRecorder;
    void contributionPreparationCallbackClose() override { note("close"); }
};

class ContributionPreparationLayerTest : public otogi::test::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        database::createDatabaseTables();
        savedLink_ = snsLinkURL();
        setSnsLinkURL("https://book.example/");
        setLanguage(engine::LanguageType::English, false);
        // Done after the switch to English, so that strings looked up under the earlier language
        // are not used again.
        general::clearLocalizedStrings();
    }
    // Undoes the global changes of SetUp before the base fixture ends: the link is put back, the
    // English strings are dropped and the shared database is closed.
    void TearDown() override {
        setSnsLinkURL(savedLink_);
        general::clearLocalizedStrings();
        database::Database::closeSharedDatabase();
        DialogFixture::TearDown();
    }
    // A story's title and Facebook text in English (language 2).
    static void addStory(int story, const std::string& title, const std::string& preset) {
        // The texts are bound as ?1 and ?2 and never pass through formatSql, so percent signs in
        // them are kept. A failed insert marks the test as failed but leaves only this helper; the
        // calling test goes on.
        ASSERT_TRUE(database::execute(
            database::formatSql("INSERT INTO s_story_contents (pack_id, story_id, language_id, "
                                "title, facebook_preset) VALUES (1, %d, 2, ?1, ?2)",
                                story),
            {title, preset}));
    }
    engine::Ptr<ContributionPreparationLayer> startedWindow(int story) {
        engine::Ptr<ContributionPreparationLayer> window =
            onStage(ContributionPreparationLayer::create(), &delegate, 24);
        // Pack 1 matches the rows of addStory. The ten frames that follow are one more than a 0.3
        // s fade needs, so the window is fully shown before a test taps it.
        window->start(1, story);
        step(10);
        return window;
    }
    // Through a button and its gate, passed; what the host was handed.
    std::vector<otogi::test::FakeHost::Call> post(ContributionPreparationLayer& window,
                                                  engine::MenuItemImage* button) {
        // Calls from an earlier post would otherwise be returned together with this one's.
        host.calls.clear();
        tapOn(button);
        step(10);
        otogi::test::passGate(*window.parentalControlLayer());
        return host.calls;
    }
    static std::string sentence(const char* key, const std::string& title) {
        // Only the first %s is replaced, as plain text, so a title like "100% %s Taro" goes in
        // unchanged. The localized string must contain a %s: without one, find() gives npos and
        // replace() throws.
        std::string format = general::localizedString(key);
        return format.replace(format.find("%s"), 2, title);
    }

    RecordingDelegate delegate{[this] { return effectsPlayed().size(); }};

private:
    std::string savedLink_;
};

TEST_F(ContributionPreparationLayerTest, TheWindowAsksWithItsTextAndThreeButtons) {
    engine::Ptr<ContributionPreparationLayer> window = startedWindow(1);
    EXPECT_TRUE(window->hasFocus());
    EXPECT_TRUE(window->menu()->isEnabled());
    auto* label = dynamic_cast<engine::Label*>(
        window->getChildByTag(ContributionPreparationLayer::kTagLabel));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), general::localizedString("CONTRIBUTION_PREPARATION"));
    EXPECT_EQ(label->getFontName(), "Arial-BoldMT");
    // Under the window's peach, above the buttons.
    EXPECT_EQ(label->getPosition(), general::center(414, 180, 32, 66, 432, 130));
    EXPECT_TRUE(shows(window->getChildByTag(ContributionPreparationLayer::kTagWindow),
                      "btm_menu_window.png"));
    EXPECT_TRUE(showsButton(window->twitterItem(), "bt_sns_twitter", "_en"));
    EXPECT_TRUE(showsButton(window->facebookItem(), "bt_sns_fb", "_en"));
    EXPECT_TRUE(showsButton(window->closeItem(), "bt_pre_close", "_en"));
    // Placed from the window's top-left corner at (414, 180).
    EXPECT_EQ(window->twitterItem()->getPosition(), general::center(414, 180, 22, 137, 207, 196));
    EXPECT_EQ(window->facebookItem()->getPosition(), general::center(414, 180, 243, 137, 428, 196));
    EXPECT_EQ(window->closeItem()->getPosition(), general::center(414, 180, 132, 222, 318, 281));
    EXPECT_EQ(window->getChildByTag(ContributionPreparationLayer::kTagParentalControl),
              window->parentalControlLayer());
}

TEST_F(ContributionPreparationLayerTest, TwitterGetsTheSentenceTheLinkAndThenTheHashtag) {
    addStory(5, "Momotaro", "We read it together.");
    engine::Ptr<ContributionPreparationLayer> window = startedWindow(5);
    tapOn(window->twitterItem());
    EXPECT_EQ(effectsPlayed().back(), "sound/sys_decide.mp3");
    ASSERT_TRUE(window->parentalControlLayer()->isShowing());
    // One gate serves both buttons, and its kind tells which service it was opened for.
    EXPECT_EQ(window->parentalControlLayer()->kind(), ContributionPreparationLayer::GateTwitter);
    EXPECT_FALSE(window->hasFocus());
    // The gate is dropped here without an answer, so the focus the window gave up is put back by
    // hand. post() then starts again from a window that takes taps.
    window->parentalControlLayer()->finish();
    window->setFocus(true);

    const auto calls = post(*window, window->twitterItem());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "callTwitter");
    EXPECT_EQ(calls[0].text, sentence("TWITTER_MESSAGE_TEMPLATE", "Momotaro") +
                                 " https://book.example/ #plumexfolk");
    EXPECT_TRUE(window->isShowing()) << "open for the other service";
    EXPECT_TRUE(window->hasFocus());
}

TEST_F(ContributionPreparationLayerTest, FacebookGetsTheStorysOwnTextUnchanged) {
    struct Case {
        const char* what;
        std::string title;
        std::string preset;
    };
    // The second case would come out changed if the title or the preset were used as a format
    // string: their %s, %d and %n must arrive as typed.
    const Case cases[] = {
        {"plain", "Momotaro", "We read it together."},
        {"percent signs and format marks stay as they are", "100% %s Taro", "Fun 100%! %d %s %n"},
    };
    int story = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The id is raised before use, so the cases get stories 11 and 12 and each window reads
        // its own row.
        addStory(++story, c.title, c.preset);
        engine::Ptr<ContributionPreparationLayer> window = startedWindow(story);
        const auto calls = post(*window, window->facebookItem());
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].method, "openFacebookSessionWithMessage");
        EXPECT_EQ(calls[0].text, sentence("FACEBOOK_MESSAGE_TEMPLATE", c.title) +
                                     " https://book.example/ " + c.preset);
        // Left on the stage, this window would still lie under the taps meant for the next case's
        // window.
        window->removeFromParent();
    }
}

TEST_F(ContributionPreparationLayerTest, AStoryWithoutRowsGivesEmptyTexts) {
    engine::Ptr<ContributionPreparationLayer> window = startedWindow(99);
    auto calls = post(*window, window->twitterItem());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text,
              sentence("TWITTER_MESSAGE_TEMPLATE", "") + " https://book.example/ #plumexfolk");
    // Gives the first gate time to go before the other button is tapped.
    step(10);
    calls = post(*window, window->facebookItem());
    ASSERT_EQ(calls.size(), 1u);
    // With an empty preset the text still ends in the space that follows the link.
    EXPECT_EQ(calls[0].text, sentence("FACEBOOK_MESSAGE_TEMPLATE", "") + " https://book.example/ ");
}

TEST_F(ContributionPreparationLayerTest, GivingUpAtTheGatePostsNothingAndTheButtonsAnswerAgain) {
    addStory(5, "Momotaro", "x");
    engine::Ptr<ContributionPreparationLayer> window = startedWindow(5);
    // Both buttons are tried on the same window, so the second round also shows that the gate can
    // be opened again after a failed one.
    for (engine::MenuItemImage* button : {window->twitterItem(), window->facebookItem()}) {
        tapOn(button);
        layer::ParentalControlLayer* gate = window->parentalControlLayer();
        ASSERT_TRUE(gate->isShowing());
        EXPECT_FALSE(window->menu()->isEnabled());
        step(10);
        otogi::test::failGate(*gate);
        // The failed gate is left through its back button. Focus and menu must both return
        // afterwards, or the window would be shown but could not be used.
        tapOn(gate->backItem());
        EXPECT_FALSE(gate->isShowing());
        EXPECT_TRUE(window->isShowing());
        EXPECT_TRUE(window->hasFocus());
        EXPECT_TRUE(window->menu()->isEnabled());
        step(10);
    }
    // The host's calls are not cleared between the rounds, so these two checks cover both buttons.
    EXPECT_FALSE(host.called("callTwitter"));
    EXPECT_FALSE(host.called("openFacebookSessionWithMessage"));
}

TEST_F(ContributionPreparationLayerTest, CloseSoundsAndAsksTheOwnerWhoFinishesIt) {
    engine::Ptr<ContributionPreparationLayer> window = startedWindow(1);
    tapOn(window->closeItem());
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"close"});
    EXPECT_EQ(effectsPlayed().back(), "sound/sys_cancel.mp3");
    // The count stored at the callback equals the final one, so the cancel sound had already been
    // played. Had it come later, the stored count would be one lower.
    EXPECT_EQ(delegate.effectsAtCall.back(), effectsPlayed().size()) << "the sound first";
    EXPECT_FALSE(window->parentalControlLayer()->isShowing()) << "no gate to close";
    window->finish();
    // The menu is off at once, while the window itself is hidden only after the fade-out.
    EXPECT_FALSE(window->menu()->isEnabled());
    step(10);
    EXPECT_FALSE(window->isVisible());
}

} // namespace
