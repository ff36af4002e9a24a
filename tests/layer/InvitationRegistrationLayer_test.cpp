/*
 * Drives the invitation form from typed text to final callback against a loopback server that
 * answers with a scripted status and body. The fixture creates the database tables and points the
 * server base URL at that server, so a test can compare three records: the callbacks noted by the
 * delegate, the requests the server received and the balance kept in s_user. Tests that need a
 * user row insert it themselves before opening the form.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DatabaseFixture.h"
#include "DialogTestSupport.h"
#include "LoopbackFileServer.h"
#include "LoopbackFormServer.h"
#include "engine/Settings.h"
#include "engine/TextInput.h"
#include "layer/setting/InvitationRegistrationLayer.h"
#include "platform/ServerDomain.h"

namespace {

using layer::InvitationRegistrationLayer;

// Turns each callback into one short word, so a test compares the whole sequence with a list. The
// success callback adds its points to the word, so a wrong award fails the same comparison.
class RecordingDelegate : public layer::InvitationRegistrationLayerDelegate,
                          public otogi::test::CallRecorder {
public:
    void invitationRegistrationCallbackClose() override { note("close"); }
    void invitationRegistrationCallbackRegisterButton() override { note("register"); }
    void invitationRegistrationCallbackRegisterButtonButAlreadyRegisted() override {
        note("already");
    }
    void invitationRegistrationCallbackErrorNullCode() override { note("null"); }
    void invitationRegistrationCallbackSucceeded(int points) override {
        note("succeeded " + std::to_string(points));
    }
    void invitationRegistrationCallbackFailedError() override { note("error"); }
    void invitationRegistrationCallbackFailedUsed() override { note("used"); }
    void invitationRegistrationCallbackFailedInvalid() override { note("invalid"); }
    void invitationRegistrationCallbackFailedOwn() override { note("own"); }
};

constexpr const char* kInvitation = "/server/invitation.cgi";

// The overlays' fixture with the application's tables.
class InvitationRegistrationLayerTest : public otogi::test::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        database::createDatabaseTables();
        // The old URL has to be read before the next line replaces it. Without restoring it, later
        // tests would be left pointing at a server that ends with this fixture.
        savedURL_ = serverBaseURL();
        setServerBaseURL(server.baseURL());
    }
    // Undoes SetUp in reverse order: the URL, then the database, then the base fixture.
    void TearDown() override {
        setServerBaseURL(savedURL_);
        database::Database::closeSharedDatabase();
        DialogFixture::TearDown();
    }
    // A failed ASSERT_TRUE here returns from this helper only; the calling test is marked as
    // failed but goes on.
    static void addUser(const std::string& code, int points) {
        ASSERT_TRUE(database::execute(
            "INSERT INTO s_user (master_id, user_name, invitaton_code, song_having, point, "
            "login_point, present_point) VALUES (123456789012, '', ?1, 0, ?2, 0, 0)",
            {code, std::to_string(points)}));
    }
    // With clear set, start() empties the friend code box; with false it keeps what is there. The
    // ten steps let the form run before a test touches it.
    engine::Ptr<InvitationRegistrationLayer> openForm(bool clear = true) {
        engine::Ptr<InvitationRegistrationLayer> form =
            onStage(InvitationRegistrationLayer::create(), &delegate, 5);
        form->start(clear);
        step(10);
        return form;
    }
    // The text goes to whichever box has the keyboard open, so the box must be opened first. It is
    // inserted after what the box already holds and does not replace it.
    static void type(engine::EditBox* box, const std::string& text) {
        box->openKeyboard();
        engine::TextInput::instance().insertText(text);
        box->closeKeyboard();
    }

    // A new fixture object is made for each test, so the request list starts empty and an empty
    // list at the end means that this test sent nothing.
    otogi::test::LoopbackFormServer server;
    RecordingDelegate delegate;

private:
    std::string savedURL_;
};

TEST_F(InvitationRegistrationLayerTest, EachAnswerEndsInItsCallbackAndOnlySuccessStoresTheBalance) {
    addUser("OWNCODE1", 20);
    // The first line of the body chooses the outcome. After a 1 come the new balance and the
    // points awarded, so "1\n350\n50\n" stores 350 and reports 50. If the third line is missing,
    // the answer counts as an error and the balance stays 20, as it does when a complete success
    // body arrives with status 404.
    const struct {
        int status;
        const char* body;
        const char* call;
        int balance;
    } cases[] = {
        {200, "1\n350\n50\n", "succeeded 50", 350},
        {200, "2\n", "used", 20},
        {200, "3\n", "invalid", 20},
        {200, "4\n", "own", 20},
        {200, "0\n", "error", 20},
        {200, "1\n350\n", "error", 20},
        {200, "", "error", 20},
        {200, "9\n", "error", 20},
        {404, "1\n350\n50\n", "error", 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        // The success case leaves 350 behind, so the balance is put back to 20 before each round.
        ASSERT_TRUE(database::execute("UPDATE s_user SET point = 20"));
        delegate.calls.clear();
        server.reply(kInvitation, c.status, c.body);
        engine::Ptr<InvitationRegistrationLayer> form = openForm();
        // Sent unescaped, this code would split at the ampersand and arrive as icd plus a third
        // field x. The checks on the icd value and on the field count below rule that out.
        type(form->friendCodeBox(), "friend-code&x=1");
        form->registerItem()->activate();
        ASSERT_TRUE(otogi::test::stepUntil([&] { return !form->isWaiting(); }));
        EXPECT_EQ(delegate.calls, (std::vector<std::string>{"register", c.call}));
        EXPECT_EQ(database::queryInt("SELECT point FROM s_user "), c.balance);
        // The server keeps the requests of earlier rounds too, so the last one belongs to this
        // round.
        const auto request = server.requests().back();
        EXPECT_EQ(request.fields.find("icd")->second, "friend-code&x=1");
        EXPECT_EQ(request.fields.find("id")->second, host.uuidValue);
        EXPECT_EQ(request.fields.size(), 2u);
        form->removeFromParent();
    }
}

TEST_F(InvitationRegistrationLayerTest, TheOwnCodeIsShownAndCannotBeChanged) {
    engine::Ptr<InvitationRegistrationLayer> form = openForm();
    // Without a user row the box is empty.
    EXPECT_EQ(form->ownCodeBox()->getText(), "");
    form->removeFromParent();
    addUser("OWNCODE1", 0);
    form = openForm();
    EXPECT_EQ(form->ownCodeBox()->getText(), "OWNCODE1");
    EXPECT_FALSE(form->ownCodeBox()->isEnabled());
    // Asking a disabled box for the keyboard must not start an edit.
    form->ownCodeBox()->openKeyboard();
    EXPECT_FALSE(form->ownCodeBox()->isEditing());
    // Were it edited, it would be set back.
    form->editBoxTextChanged(form->ownCodeBox(), "X");
    EXPECT_EQ(form->ownCodeBox()->getText(), "OWNCODE1");
}

TEST_F(InvitationRegistrationLayerTest, AnEmptyCodeIsReportedWithoutARequest) {
    engine::Ptr<InvitationRegistrationLayer> form = openForm();
    form->registerItem()->activate();
    // Gives a request sent by mistake some time to reach the server before the list is checked.
    step(5);
    // The list holds no "register", so the empty code is caught before that callback is made.
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"null"}));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(InvitationRegistrationLayerTest, SeventeenCharactersFitAndAnEighteenthDoesNot) {
    engine::Ptr<InvitationRegistrationLayer> form = openForm();
    type(form->friendCodeBox(), "ABCDEFGHIJKLMNOPQ");
    EXPECT_EQ(form->friendCodeBox()->getText(), "ABCDEFGHIJKLMNOPQ");
    // The box is full at A to Q, seventeen letters, so the R is dropped and the text stays as it
    // was.
    type(form->friendCodeBox(), "R");
    EXPECT_EQ(form->friendCodeBox()->getText(), "ABCDEFGHIJKLMNOPQ");
}

TEST_F(InvitationRegistrationLayerTest, OnceRegisteredTheCodeBoxIsDisabledForGood) {
    // The flag is set directly, without a registration. The key must match the form's letter for
    // letter, or the box would stay enabled.
    engine::Settings::instance().setBool("UDKeyDidInvtationRegistration", true);
    const struct {
        engine::LanguageType language;
        bool kanji;
        const char* text;
    } cases[] = {
        {engine::LanguageType::Japanese, true, "登録済み"},
        {engine::LanguageType::Japanese, false, "とうろくずみ"},
        {engine::LanguageType::English, false, "registered"},
    };
    for (const auto& c : cases) {
        setLanguage(c.language, c.kanji);
        engine::Ptr<InvitationRegistrationLayer> form = openForm(false);
        EXPECT_EQ(form->friendCodeBox()->getText(), c.text);
        EXPECT_FALSE(form->friendCodeBox()->isEnabled());
        // Gaining focus must not switch the box back on.
        form->setFocus(true);
        EXPECT_FALSE(form->friendCodeBox()->isEnabled());
        delegate.calls.clear();
        // Only "already" is noted, without "register" before it, and the callback comes within
        // activate() itself, so no step is needed.
        form->registerItem()->activate();
        EXPECT_EQ(delegate.calls, (std::vector<std::string>{"already"}));
        form->removeFromParent();
    }
    step(5);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(InvitationRegistrationLayerTest, StartKeepsOrClearsTheTypedCode) {
    engine::Ptr<InvitationRegistrationLayer> form = openForm();
    type(form->friendCodeBox(), "ABC");
    // The form is started a second time without being rebuilt, so the argument alone decides
    // whether the typed text survives.
    form->start(false);
    EXPECT_EQ(form->friendCodeBox()->getText(), "ABC");
    form->start(true);
    EXPECT_EQ(form->friendCodeBox()->getText(), "");
}

} // namespace
