/*
 * Drives the settings panel the way a player would and checks what it shows, whom it tells and
 * where the focus ends up. The fixture puts the panel on stage, starts it and runs frames until it
 * has slid in; tests then activate menu items or call the panel's callbacks directly in place of
 * the gate, the forms and the server. Results are read back as "kind text" strings from the
 * message and question boxes, and from the calls recorded by the delegate and the host. The
 * database, the server address and the localized strings outlive a single panel, so the fixture
 * sets them up and undoes them around each test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "LogCapture.h"
#include "LoopbackFileServer.h"
#include "LoopbackFormServer.h"
#include "database/Database.h"
#include "database/DatabaseTables.h"
#include "database/Statement.h"
#include "engine/Label.h"
#include "engine/Settings.h"
#include "engine/Sprite.h"
#include "engine/SpriteBatchNode.h"
#include "engine/TextInput.h"
#include "general/LocalizedString.h"
#include "general/StoredAccount.h"
#include "layer/setting/SettingLayer.h"
#include "platform/ServerDomain.h"

namespace {

using engine::Vec2;
using layer::InvitationRegistrationLayer;
using layer::SettingFrame;
using layer::SettingLayer;
using layer::UserRegistrationLayer;

// Keeps the calls in order. Tests compare the whole vector, so a repeated or unexpected call fails
// them just as a missing one does.
class RecordingDelegate : public layer::SettingLayerDelegate {
public:
    void settingLayerCallbackClose(SettingLayer*) override { calls.push_back("close"); }
    void settingLayerCallbackChangeSceneToUpdating() override { calls.push_back("updating"); }
    std::vector<std::string> calls;
};

// Whether a menu item shows the picture of this file.
bool showsPicture(engine::MenuItemImage* item, const std::string& file) {
    // A null item and an image that isn't a sprite both end as a null sprite, so the helper
    // answers false instead of crashing on a button that was not made.
    auto* sprite = item ? dynamic_cast<engine::Sprite*>(item->getNormalImage()) : nullptr;
    engine::Ptr<engine::SpriteFrame> frame =
        engine::Director::instance().getTextureCache().spriteFrameForFile(file);
    return sprite && frame && sprite->isFrameDisplayed(frame.get());
}

// The panel is given the address of the delegate member, which outlives the panels held in a
// test's local variables.
class SettingLayerTest : public otogi::test::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        database::createDatabaseTables();
        // The old address has to be read before it is replaced, or TearDown would put the test
        // server's address back.
        savedURL_ = serverBaseURL();
        setServerBaseURL(server.baseURL());
    }
    void TearDown() override {
        setServerBaseURL(savedURL_);
        database::Database::closeSharedDatabase();
        // Switching the text mode loads other strings. Dropping them here keeps one test's text
        // mode from showing in the texts of the next.
        general::clearLocalizedStrings();
        DialogFixture::TearDown();
    }
    // Ten frames are one more than the slide needs: at 30 frames a second it takes 0.3 s, or nine
    // frames. Tests that use this helper therefore start with a panel at rest.
    engine::Ptr<SettingLayer> openSettings() {
        engine::Ptr<SettingLayer> settings = onStage(SettingLayer::create(), &delegate, 5);
        settings->start();
        step(10);
        return settings;
    }
    // Passes the gate the panel has just started.
    static void passGate(SettingLayer& s) {
        // ASSERT needs a function returning void and leaves only this helper on failure; the
        // calling test goes on.
        ASSERT_TRUE(s.parentalControl()->isShowing());
        // Calls the callback directly, so nothing has to be answered on the gate. The gate's own
        // kind is handed back because it is the slot that was pressed, and it tells the panel what
        // to open.
        s.parentalControlCallbackOK(s.parentalControl()->kind());
        step(10);
    }
    // The message box's text and kind (empty when it is not up).
    static std::string message(SettingLayer& s) {
        // Folding the kind and the text into one string lets a single comparison check both, for
        // instance "7 " followed by the text. A box without its label gives the kind and a space
        // only, which does not match a text that is not empty.
        if (!s.errorMessage()->isShowing()) {
            return "";
        }
        auto* label = dynamic_cast<engine::Label*>(
            s.errorMessage()->getChildByTag(layer::ErrorMessageLayer::kTagLabel));
        return std::to_string(s.errorMessage()->kind()) + " " + (label ? label->getString() : "");
    }
    // The same "kind text" form for the yes/no box. Kind 21 is the text mode question and kind 4
    // the overwrite question; the tests pass these numbers back to the Yes and No callbacks.
    static std::string question(SettingLayer& s) {
        if (!s.yesNo()->isShowing()) {
            return "";
        }
        auto* label =
            dynamic_cast<engine::Label*>(s.yesNo()->getChildByTag(layer::YesNoLayer::kTagLabel));
        return std::to_string(s.yesNo()->kind()) + " " + (label ? label->getString() : "");
    }
    // Looks the key up at the moment of the call, so the result follows the current text mode. A
    // text needed from before a switch has to be saved first.
    static std::string text(const char* key) { return general::localizedString(key); }

    otogi::test::LoopbackFormServer server;
    RecordingDelegate delegate;

private:
    std::string savedURL_;
};

// ---- the frame ---------------------------------------------------------------------------------

TEST_F(SettingLayerTest, TheFrameIsLaidOutForEachResolutionClass) {
    // Boxes are given in pixels from the frame's top left corner, with y going down. Row j starts
    // at f = baseTop + baseStep * j, and the button's top and bottom are added to that f. The back
    // and id boxes are measured from the frame itself.
    const struct {
        int resolution;
        engine::Size size;
        float baseTop, baseStep, baseHeight, width;
        float buttonLeft, buttonTop, buttonRight, buttonBottom; // relative to f
        layer::dialog::Box back, id;
        float fontSize;
    } cases[] = {
        {0, {172, 320}, 78, 34, 28, 160, 22, 4, 138, 25, {9, 289, 151, 315}, {0, 36, 160, 72}, 12},
        {1, {172, 320}, 78, 34, 28, 160, 22, 4, 138, 25, {9, 289, 151, 315}, {0, 36, 160, 72}, 12},
        {4,
         {344, 768},
         150,
         78,
         72,
         320,
         44,
         14,
         276,
         58,
         {18, 706, 302, 758},
         {0, 72, 320, 144},
         24},
        {6,
         {387, 720},
         175,
         77,
         64,
         360,
         49,
         9,
         311,
         57,
         {20, 650, 340, 709},
         {0, 81, 360, 161},
         27},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resolution);
        // Has to come before the size is read and the frame is created, as both depend on the
        // resolution in force.
        PlatformInterface1::setResolution(c.resolution);
        EXPECT_EQ(SettingFrame::settingFrameSize().width, c.size.width);
        EXPECT_EQ(SettingFrame::settingFrameSize().height, c.size.height);
        // Turns a box into the position of its centre, measured from the frame's centre with y
        // going up. For resolution 6 and row 0, f is 175 and the button spans x 49 to 311 and y
        // 184 to 232. Its centre is (180, 208), which on a 387 by 720 frame gives (180 - 193.5,
        // 360 - 208) = (-13.5, 152).
        const auto onFrame = [&](float x1, float y1, float x2, float y2) {
            return Vec2((x1 + x2) / 2 - c.size.width / 2, c.size.height / 2 - (y1 + y2) / 2);
        };
        engine::Ptr<SettingFrame> frame = SettingFrame::createWidthDelegate(nullptr);
        ASSERT_TRUE(frame);
        auto* bases =
            dynamic_cast<engine::SpriteBatchNode*>(frame->getChildByTag(SettingFrame::kTagBases));
        ASSERT_NE(bases, nullptr);
        EXPECT_EQ(bases->getChildrenCount(), 6u);
        for (int j = 0; j < 6; ++j) {
            const float f = c.baseTop + c.baseStep * j;
            // Rows count from 0 here, while the slots and the tags of the bases count from 1.
            engine::MenuItemImage* item = frame->slotItem(j + 1);
            ASSERT_NE(item, nullptr) << j;
            const Vec2 button =
                onFrame(c.buttonLeft, f + c.buttonTop, c.buttonRight, f + c.buttonBottom);
            EXPECT_FLOAT_EQ(item->getPosition().x, button.x) << j;
            EXPECT_FLOAT_EQ(item->getPosition().y, button.y) << j;
            const Vec2 base = onFrame(0, f, c.width, f + c.baseHeight);
            EXPECT_FLOAT_EQ(bases->getChildByTag(j + 1)->getPosition().x, base.x) << j;
            EXPECT_FLOAT_EQ(bases->getChildByTag(j + 1)->getPosition().y, base.y) << j;
        }
        const Vec2 back = onFrame(c.back.x1, c.back.y1, c.back.x2, c.back.y2);
        EXPECT_FLOAT_EQ(frame->backItem()->getPosition().x, back.x);
        EXPECT_FLOAT_EQ(frame->backItem()->getPosition().y, back.y);
        const Vec2 id = onFrame(c.id.x1, c.id.y1, c.id.x2, c.id.y2);
        EXPECT_FLOAT_EQ(frame->getChildByTag(SettingFrame::kTagIDSprite)->getPosition().x, id.x);
        EXPECT_FLOAT_EQ(frame->getChildByTag(SettingFrame::kTagIDSprite)->getPosition().y, id.y);
        ASSERT_NE(frame->idLabel(), nullptr);
        EXPECT_EQ(frame->idLabel()->getFontSize(), c.fontSize);
    }
    // The pictures' stacking: bases over the buttons, the plate over the menu.
    PlatformInterface1::setResolution(6);
    engine::Ptr<SettingFrame> frame = SettingFrame::createWidthDelegate(nullptr);
    EXPECT_EQ(frame->getChildByTag(SettingFrame::kTagFront)->getZOrder(), 2);
    EXPECT_EQ(frame->menu()->getZOrder(), 4);
    EXPECT_EQ(frame->getChildByTag(SettingFrame::kTagIDSprite)->getZOrder(), 5);
    EXPECT_EQ(frame->getChildByTag(SettingFrame::kTagBases)->getZOrder(), 6);
}

TEST_F(SettingLayerTest, EnglishHasNoTextModeButtonButAllSixBases) {
    // The language is set before the frame is created, because the frame picks its buttons and
    // pictures while it is being built.
    setLanguage(engine::LanguageType::English, false);
    engine::Ptr<SettingFrame> frame = SettingFrame::createWidthDelegate(nullptr);
    for (int slot = 1; slot <= 5; ++slot) {
        EXPECT_NE(frame->slotItem(slot), nullptr) << slot;
    }
    EXPECT_EQ(frame->slotItem(SettingFrame::SlotChange), nullptr);
    EXPECT_EQ(frame->menu()->getChildrenCount(), 6u); // five buttons and back
    // The sixth base stays although no button lies on it, so the count of bases can't be used to
    // tell how many buttons there are.
    EXPECT_EQ(frame->getChildByTag(SettingFrame::kTagBases)->getChildrenCount(), 6u);
    EXPECT_TRUE(showsPicture(frame->slotItem(SettingFrame::SlotUser), "bt_set_user_0_en.png"));
    EXPECT_TRUE(showsPicture(frame->backItem(), "bt_set_back_0_en.png"));
}

TEST_F(SettingLayerTest, TheMasterIdPlateShowsTheUsersIdInGold) {
    engine::Ptr<SettingFrame> frame = SettingFrame::createWidthDelegate(nullptr);
    // A frame created on its own, with no user row yet, shows the placeholder.
    EXPECT_EQ(frame->idLabel()->getString(), "XXXX-XXXX-XXXX");
    // The twelve digits are shown in three groups of four. The number is too large for 32 bits, so
    // an id cut to an int on the way would fail the comparison below.
    ASSERT_TRUE(database::execute(
        "INSERT INTO s_user (master_id, user_name, invitaton_code, song_having, point, "
        "login_point, present_point) VALUES (123456789012, '', 'C', 0, 0, 0, 0)"));
    engine::Ptr<SettingLayer> settings = openSettings();
    EXPECT_EQ(settings->frame()->masterID(), "1234-5678-9012");
    EXPECT_EQ(settings->frame()->idLabel()->getString(), "1234-5678-9012");
    EXPECT_EQ(settings->frame()->idLabel()->getColor(), engine::Color3B(215, 192, 0));
}

TEST_F(SettingLayerTest, ThePanelSlidesInFromTheLeftEdgeAndOutAgain) {
    // Put on stage by hand instead of through openSettings(), since the frames of the slide itself
    // are what is checked.
    engine::Ptr<SettingLayer> settings = onStage(SettingLayer::create(), &delegate, 5);
    EXPECT_FALSE(settings->frame()->isVisible());
    settings->start();
    EXPECT_TRUE(settings->frame()->isVisible());
    EXPECT_TRUE(settings->hasFocus());
    // The frame's width at resolution 6. Its centre moves from -193.5, just outside the left edge,
    // to 193.5, where the left side touches the edge.
    const float w = 387;
    for (int frame = 1; frame <= 9; ++frame) {
        step();
        // Nine frames of 1/30 s make up the 0.3 s slide. At frame 3, t is 0.1, so x is 387 / 3 -
        // 193.5 = -64.5 and the opacity is about 68. The minimum keeps rounding in the last frame
        // from going past the end.
        const float t = std::min(frame / 30.0f, 0.3f);
        EXPECT_NEAR(settings->frame()->getPosition().x, w * t / 0.3f - w / 2, 0.01) << frame;
        EXPECT_NEAR(settings->frame()->getPosition().y, 360, 0.01);
        // The integer part of t × 204 / 0.3, t being summed frame by frame.
        EXPECT_NEAR(settings->getOpacity(), t * 204 / 0.3f, 1) << frame;
    }
    // Further frames must not carry the panel beyond its resting place.
    step(3);
    EXPECT_NEAR(settings->frame()->getPosition().x, w / 2, 0.01);
    settings->finish();
    // The focus goes at once, not at the end of the slide, so the panel takes no more input while
    // it moves out.
    EXPECT_FALSE(settings->hasFocus());
    step(9);
    // After the nine frames of movement the frame is still visible; it is hidden within the two
    // frames that follow. Code waiting for the panel to be gone has to allow for them.
    EXPECT_TRUE(settings->frame()->isVisible());
    step(2);
    EXPECT_FALSE(settings->frame()->isVisible());
    EXPECT_NEAR(settings->frame()->getPosition().x, -w / 2, 0.01);
    EXPECT_EQ(settings->getOpacity(), 0);
}

// ---- the gate ---------------------------------------------------------------------------------

TEST_F(SettingLayerTest, AccountAndServiceButtonsPassTheGateAndTheCreditsDoNot) {
    // The user and invitation slots open a form. The other two hand over to the host and open
    // nothing, so for them the sign of success is that the panel has its focus back.
    const struct {
        int slot;
        std::function<bool(SettingLayer&)> opened;
        std::vector<std::string> hostCalls;
    } cases[] = {
        {SettingFrame::SlotUser,
         [](SettingLayer& s) { return s.userRegistration()->isShowing(); },
         {}},
        {SettingFrame::SlotInvite,
         [](SettingLayer& s) { return s.invitationRegistration()->isShowing(); },
         {}},
        {SettingFrame::SlotTwitter, [](SettingLayer& s) { return s.hasFocus(); }, {"callTwitter"}},
        {SettingFrame::SlotFacebook,
         [](SettingLayer& s) { return s.hasFocus(); },
         {"closeFacebookSession", "openFacebookSessionWithMessage"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        // Each slot is tried on a fresh panel, first cancelling the gate and then passing it, so
        // nothing opened by one run can satisfy the other.
        for (bool pass : {false, true}) {
            engine::Ptr<SettingLayer> settings = openSettings();
            // Forgets what the host was asked while the panel opened, leaving only the calls
            // caused by the button.
            host.calls.clear();
            settings->frame()->slotItem(c.slot)->activate();
            // The panel gives up its focus as soon as the gate starts, which keeps a second button
            // from being pressed behind it.
            EXPECT_FALSE(settings->hasFocus());
            ASSERT_TRUE(settings->parentalControl()->isShowing());
            EXPECT_EQ(settings->parentalControl()->kind(), c.slot);
            if (!pass) {
                settings->parentalControlCallbackCancel(c.slot);
                step(10);
                EXPECT_FALSE(settings->parentalControl()->isShowing());
                EXPECT_TRUE(settings->hasFocus());
                EXPECT_FALSE(settings->userRegistration()->isShowing());
                EXPECT_FALSE(settings->invitationRegistration()->isShowing());
                EXPECT_FALSE(host.called("callTwitter") || host.called("closeFacebookSession"));
            } else {
                passGate(*settings);
                EXPECT_FALSE(settings->parentalControl()->isShowing());
                EXPECT_TRUE(c.opened(*settings));
                std::vector<std::string> methods;
                for (const auto& call : host.calls) {
                    // These two may be called along the way and say nothing about the service, so
                    // they are left out before the exact comparison.
                    if (call.method != "uuid" && call.method != "isCommValid") {
                        methods.push_back(call.method);
                        EXPECT_EQ(call.text, ""); // connects the account only
                    }
                }
                // The order counts as well: for Facebook the old session is closed before a new
                // one is opened.
                EXPECT_EQ(methods, c.hostCalls);
            }
            // Takes the panel off the stage before the next round puts up its own.
            settings->removeFromParent();
        }
    }
    engine::Ptr<SettingLayer> settings = openSettings();
    settings->frame()->slotItem(SettingFrame::SlotCredit)->activate();
    EXPECT_FALSE(settings->parentalControl()->isShowing());
    EXPECT_TRUE(settings->credit()->isShowing());
    EXPECT_FALSE(settings->hasFocus());
    step(10);
    // Credits are closed through their own button, which also checks that the panel is told and
    // takes the focus back.
    settings->credit()->closeItem()->activate();
    EXPECT_FALSE(settings->credit()->isShowing());
    EXPECT_TRUE(settings->hasFocus());
}

// Runs through the question twice, first with No and then with Yes, and checks that the choice
// reaches the saved setting, the pictures and the string table alike.
TEST_F(SettingLayerTest, SwitchingTheTextModeRebuildsTheFrameAndLaterTexts) {
    engine::Ptr<SettingLayer> settings = openSettings();
    EXPECT_TRUE(
        showsPicture(settings->frame()->slotItem(SettingFrame::SlotChange), "bt_set_change_0.png"));
    // No keeps the mode.
    settings->frame()->slotItem(SettingFrame::SlotChange)->activate();
    EXPECT_EQ(question(*settings), "21 " + text("DISP_JAP_SETTING_CONFIRM_KANA"));
    EXPECT_FALSE(settings->hasFocus());
    settings->yesNoLayerCallbackNo(21);
    EXPECT_FALSE(general::kanjiMode());
    EXPECT_TRUE(settings->hasFocus());
    // Saved while the kana strings are still loaded; after the switch the same key gives another
    // text.
    const std::string kanaName = text("USER_NAME");

    settings->frame()->slotItem(SettingFrame::SlotChange)->activate();
    settings->yesNoLayerCallbackYes(21);
    EXPECT_TRUE(general::kanjiMode());
    EXPECT_TRUE(engine::Settings::instance().getBool(general::kKanjiModeKey));
    EXPECT_TRUE(settings->hasFocus());
    // The frame and its item are asked for again after the switch, because the frame has been
    // rebuilt. Don't keep a pointer to either across it.
    EXPECT_TRUE(showsPicture(settings->frame()->slotItem(SettingFrame::SlotChange),
                             "bt_set_change_0_kn.png"));
    EXPECT_TRUE(
        showsPicture(settings->frame()->slotItem(SettingFrame::SlotUser), "bt_set_user_0_kn.png"));
    EXPECT_EQ(general::localizedStringsFileName(), "Localized_jakn");
    EXPECT_NE(text("USER_NAME"), kanaName);
    // The question offers the way back now.
    step(10);
    settings->frame()->slotItem(SettingFrame::SlotChange)->activate();
    EXPECT_EQ(question(*settings), "21 " + text("DISP_JAP_SETTING_CONFIRM_KANJI"));
}

// ---- the forms' outcomes ----------------------------------------------------------------------

TEST_F(SettingLayerTest, EveryRegistrationOutcomeEndsInItsMessageAndTheFormAgain) {
    // The digit before the key is the message's kind, and it decides what OK does: 1 and 5 lead
    // back to the form, 2 gives the focus back to the panel, and 3 asks the delegate to change to
    // the updating scene.
    const struct {
        std::function<void(SettingLayer&)> callback;
        std::string message; // "kind key"
        bool formAfterOk;    // the form is open again (with the typed input)
    } cases[] = {
        {[](SettingLayer& s) { s.userRegistrationCallbackErrorNullUserName(); },
         "1 USER_REGISTRATION_ERROR_NAME", true},
        {[](SettingLayer& s) { s.userRegistrationCallbackErrorNullUserID(); },
         "1 USER_REGISTRATION_ERROR_ID", true},
        {[](SettingLayer& s) { s.userRegistrationCallbackErrorNullPassword(); },
         "1 USER_REGISTRATION_ERROR_PW", true},
        {[](SettingLayer& s) { s.userRegistrationCallbackFailedNGWord(); },
         "5 USER_REGISTRATION_FAILED_NGWORD", true},
        {[](SettingLayer& s) { s.userRegistrationCallbackFailedAuthentication(); },
         "5 USER_REGISTRATION_FAILED_AUTH", true},
        {[](SettingLayer& s) { s.userRegistrationCallbackFailedOther(); },
         "5 USER_REGISTRATION_FAILED_OTHER", true},
        {[](SettingLayer& s) { s.userRegistrationCallbackFailedOverwriting(); },
         "5 USER_REGISTRATION_FAILED_OTHER", true},
        {[](SettingLayer& s) { s.userRegistrationCallbackFailedPasswordShortage(); },
         "5 USER_REGISTRATION_FAILED_PASSWORD_SHORTAGE", true},
        {[](SettingLayer& s) { s.userRegistrationCallbackFailedPasswordCase(); },
         "5 USER_REGISTRATION_FAILED_PASSWORD_CASE", true},
        {[](SettingLayer& s) { s.userRegistrationCallbackSucceededNew(); },
         "2 USER_REGISTRATION_SUCCEEDED_NEW", false},
        {[](SettingLayer& s) { s.userRegistrationCallbackSucceededAdditional(); },
         "3 USER_REGISTRATION_SUCCEEDED_ADD", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        engine::Ptr<SettingLayer> settings = openSettings();
        // The delegate is shared by the cases of this test, so calls left from the one before have
        // to go.
        delegate.calls.clear();
        settings->frame()->slotItem(SettingFrame::SlotUser)->activate();
        passGate(*settings);
        UserRegistrationLayer* form = settings->userRegistration();
        form->userNameBox()->setText("Taro");
        form->passwordBox()->setText("short");
        // Missing input is caught before any request; the rest come after one.
        if (c.message[0] != '1') {
            // Only starts the connecting display; the outcome is then delivered by hand through
            // the case's callback, which has to stop the display again.
            settings->userRegistrationCallbackRegisterButton();
            EXPECT_TRUE(settings->connecting()->isStarted());
        }
        c.callback(*settings);
        EXPECT_FALSE(settings->connecting()->isStarted());
        step(10);
        // Splits "5 USER_REGISTRATION_FAILED_AUTH" after the space: "5 " stays as it is, and the
        // rest is looked up as a key to give the text the box should show.
        const size_t space = c.message.find(' ');
        EXPECT_EQ(message(*settings),
                  c.message.substr(0, space + 1) + text(c.message.substr(space + 1).c_str()));
        EXPECT_FALSE(form->isShowing());
        // Hands the box's own kind back, as the panel chooses its next step by it.
        settings->errorMessageLayerCallbackOk(settings->errorMessage()->kind());
        step(10);
        EXPECT_FALSE(settings->errorMessage()->isShowing());
        EXPECT_EQ(form->isShowing(), c.formAfterOk);
        if (c.formAfterOk) {
            // The input stays as typed, even the refused password, so the player can correct it
            // instead of starting over.
            EXPECT_EQ(form->userNameBox()->getText(), "Taro");
            EXPECT_EQ(form->passwordBox()->getText(), "short");
            EXPECT_TRUE(form->hasFocus());
        }
        const bool toUpdate = c.message[0] == '3';
        EXPECT_EQ(delegate.calls,
                  toUpdate ? std::vector<std::string>{"updating"} : std::vector<std::string>{});
        // Only kind 2 returns the focus to the panel. With 1 and 5 the form holds it, and with 3
        // the scene is about to change, so the panel stays without it.
        EXPECT_EQ(settings->hasFocus(), c.message[0] == '2');
        settings->removeFromParent();
    }
}

// Plays the outcome that asks back instead of just reporting. No must leave the input untouched;
// Yes sends that same input to the overwrite address, this time with a real answer from the
// loopback server.
TEST_F(SettingLayerTest, TheLimitAsksWhetherToOverwriteAndNoGoesBackToTheForm) {
    server.reply("/server/userOverwrite.cgi", 200, "1\n");
    engine::Ptr<SettingLayer> settings = openSettings();
    settings->frame()->slotItem(SettingFrame::SlotUser)->activate();
    passGate(*settings);
    UserRegistrationLayer* form = settings->userRegistration();
    form->userNameBox()->setText("Taro");
    form->userIDBox()->setText("taro01");
    form->passwordBox()->setText("momo2024");
    // This callback sends nothing itself. That is why the server has seen exactly one request at
    // the end, the one for overwriting.
    settings->userRegistrationCallbackRegisterButton();
    settings->userRegistrationCallbackFailedMax();
    EXPECT_EQ(question(*settings), "4 " + text("USER_REGISTRATION_FAILED_MAX"));
    settings->yesNoLayerCallbackNo(4);
    step(10);
    EXPECT_TRUE(form->isShowing());
    EXPECT_TRUE(form->hasFocus());
    EXPECT_EQ(form->userIDBox()->getText(), "taro01");

    settings->userRegistrationCallbackFailedMax();
    settings->yesNoLayerCallbackYes(4);
    EXPECT_TRUE(settings->connecting()->isStarted());
    // The answer comes over a real connection and takes an unknown number of frames, so the test
    // steps until the box appears and not for a fixed count.
    ASSERT_TRUE(otogi::test::stepUntil([&] { return settings->errorMessage()->isShowing(); }));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/server/userOverwrite.cgi");
    step(10);
    EXPECT_EQ(message(*settings), "3 " + text("USER_REGISTRATION_SUCCEEDED_ADD"));
    // The account is already stored when the message appears, before OK is pressed.
    EXPECT_EQ(general::storedUserID(), "taro01");
    settings->errorMessageLayerCallbackOk(3);
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"updating"}));
}

// Kinds 6, 8 and 12 keep the typed code. Kinds 9, 10 and 11 refuse the code itself, so the form
// comes back empty for another one.
TEST_F(SettingLayerTest, EveryInvitationOutcomeEndsInItsMessageAndTheFormAsTheTableSays) {
    const struct {
        std::function<void(SettingLayer&)> callback;
        std::string message;
        int after; // 0 focus back, 1 the form with the code, 2 the form cleared
    } cases[] = {
        {[](SettingLayer& s) { s.invitationRegistrationCallbackErrorNullCode(); },
         "6 INVITATION_REGISTRATION_ERROR_NULL", 1},
        {[](SettingLayer& s) { s.invitationRegistrationCallbackFailedError(); },
         "8 INVITATION_REGISTRATION_FAILED_OTHER", 1},
        {[](SettingLayer& s) {
             s.invitationRegistrationCallbackRegisterButtonButAlreadyRegisted();
         },
         "12 INVITATION_REGISTRATION_REGISTED", 1},
        {[](SettingLayer& s) { s.invitationRegistrationCallbackFailedUsed(); },
         "9 INVITATION_REGISTRATION_FAILED_USED", 2},
        {[](SettingLayer& s) { s.invitationRegistrationCallbackFailedInvalid(); },
         "10 INVITATION_REGISTRATION_FAILED_INVALID", 2},
        {[](SettingLayer& s) { s.invitationRegistrationCallbackFailedOwn(); },
         "11 INVITATION_REGISTRATION_FAILED_OWN", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        engine::Ptr<SettingLayer> settings = openSettings();
        settings->frame()->slotItem(SettingFrame::SlotInvite)->activate();
        passGate(*settings);
        InvitationRegistrationLayer* form = settings->invitationRegistration();
        form->friendCodeBox()->setText("ABCD2345");
        c.callback(*settings);
        step(10);
        const size_t space = c.message.find(' ');
        EXPECT_EQ(message(*settings),
                  c.message.substr(0, space + 1) + text(c.message.substr(space + 1).c_str()));
        settings->errorMessageLayerCallbackOk(settings->errorMessage()->kind());
        step(10);
        EXPECT_TRUE(form->isShowing());
        EXPECT_EQ(form->friendCodeBox()->getText(), c.after == 1 ? "ABCD2345" : "");
        // The form is open again, so the panel behind it must not take input.
        EXPECT_FALSE(settings->hasFocus());
        settings->removeFromParent();
    }
}

// Follows one success from the connecting display to the saved flag, the message and the state of
// the form when it is next opened.
TEST_F(SettingLayerTest, ASuccessfulInvitationIsRememberedAndShowsThePoints) {
    engine::Ptr<SettingLayer> settings = openSettings();
    settings->frame()->slotItem(SettingFrame::SlotInvite)->activate();
    passGate(*settings);
    settings->invitationRegistrationCallbackRegisterButton();
    EXPECT_TRUE(settings->connecting()->isStarted());
    settings->invitationRegistrationCallbackSucceeded(50);
    EXPECT_FALSE(settings->connecting()->isStarted());
    // The flag is written as soon as the success arrives, not when the message is confirmed, so
    // leaving at the message does not lose it.
    EXPECT_TRUE(engine::Settings::instance().getBool("UDKeyDidInvtationRegistration"));
    step(10);
    std::string expected = text("INVITATION_REGISTRATION_SUCCEEDED");
    // The string holds "%d" where the points go; replacing these two characters with "50" gives
    // the text expected in the box. A string without "%d" would make replace throw, which fails
    // the test.
    expected.replace(expected.find("%d"), 2, "50");
    EXPECT_EQ(message(*settings), "7 " + expected);
    EXPECT_FALSE(settings->invitationRegistration()->isShowing());
    settings->errorMessageLayerCallbackOk(7);
    EXPECT_TRUE(settings->hasFocus());
    // Opened again later: the registered state.
    settings->frame()->slotItem(SettingFrame::SlotInvite)->activate();
    passGate(*settings);
    // With the flag set, the form opens with its box locked and a fixed text in place of a code,
    // so no second code can be typed.
    EXPECT_FALSE(settings->invitationRegistration()->friendCodeBox()->isEnabled());
    EXPECT_EQ(settings->invitationRegistration()->friendCodeBox()->getText(), "とうろくずみ");
}

// Checks the lifetime rule between the panel and its forms: a form may outlive the panel while its
// request is under way, and must then no longer call it.
TEST_F(SettingLayerTest, AnAnswerArrivingAfterThePanelWentAwayTellsNobody) {
    server.reply("/server/userRegist2.cgi", 200, "1\n");
    server.reply("/server/invitation.cgi", 200, "1\n40\n30\n");
    // Held outside the inner block, these references keep both forms alive after the panel is
    // gone, so their requests can still finish.
    engine::Ptr<UserRegistrationLayer> user;
    engine::Ptr<InvitationRegistrationLayer> invitation;
    {
        engine::Ptr<SettingLayer> settings = openSettings();
        user = settings->userRegistration();
        invitation = settings->invitationRegistration();
        user->userNameBox()->setText("Taro");
        user->userIDBox()->setText("taro01");
        user->passwordBox()->setText("momo2024");
        // Sent straight from the form, without the gate or the register button, since only the
        // late answer matters here.
        user->sendRegistrationData();
        invitation->friendCodeBox()->setText("ABCD2345");
        invitation->sendInvitationData();
        // The scene changes while both wait (a new day on return to the foreground).
        settings->removeFromParent();
    }
    // Waits until both forms have dealt with their answers. A call into the removed panel would
    // happen during these frames.
    ASSERT_TRUE(otogi::test::stepUntil(
        [&] { return !user->isWaiting() && !invitation->isWaiting(); }));
    // Shows that both requests did reach the server, so the wait did not end merely because
    // nothing had been sent.
    EXPECT_EQ(server.requests().size(), 2u);
}

// The panel reports the press to its delegate, and the exact comparison makes sure that one press
// gives one call.
TEST_F(SettingLayerTest, BackAsksTheHostToClose) {
    engine::Ptr<SettingLayer> settings = openSettings();
    settings->frame()->backItem()->activate();
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"close"}));
    EXPECT_EQ(effectsPlayed().back(), "sound/sys_cancel.mp3");
}

} // namespace
