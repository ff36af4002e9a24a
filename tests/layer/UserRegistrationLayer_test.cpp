/*
 * Drives the registration form against a loopback server: types into its boxes, presses register
 * and checks the delegate callbacks, the fields sent and what is stored. A test sets the reply for
 * a path first, then acts, then steps until the form stops waiting, since the answer is handled
 * while stepping. Names and IDs end up in the settings, passwords in the fixture's host, and both
 * outlast a single form, so tests that loop over answers have to clear them.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "LogCapture.h"
#include "LoopbackFileServer.h"
#include "LoopbackFormServer.h"
#include "engine/Settings.h"
#include "engine/TextInput.h"
#include "general/StoredAccount.h"
#include "layer/setting/UserRegistrationLayer.h"
#include "platform/ServerDomain.h"

namespace {

using layer::UserRegistrationLayer;

// Turns each callback into one word in calls, so a test compares the whole sequence and also
// catches a callback that came twice or should not have come.
class RecordingDelegate : public layer::UserRegistrationLayerDelegate,
                          public otogi::test::CallRecorder {
public:
    using CallRecorder::CallRecorder;
    void userRegistrationCallbackClose() override { note("close"); }
    void userRegistrationCallbackRegisterButton() override { note("register"); }
    void userRegistrationCallbackErrorNullUserName() override { note("null name"); }
    void userRegistrationCallbackErrorNullUserID() override { note("null id"); }
    void userRegistrationCallbackErrorNullPassword() override { note("null password"); }
    void userRegistrationCallbackSucceededNew() override { note("new"); }
    void userRegistrationCallbackSucceededAdditional() override { note("additional"); }
    void userRegistrationCallbackFailedMax() override { note("max"); }
    void userRegistrationCallbackFailedNGWord() override { note("ng word"); }
    void userRegistrationCallbackFailedAuthentication() override { note("auth"); }
    void userRegistrationCallbackFailedOther() override { note("other"); }
    void userRegistrationCallbackFailedOverwriting() override { note("overwriting"); }
    void userRegistrationCallbackFailedPasswordShortage() override { note("shortage"); }
    void userRegistrationCallbackFailedPasswordCase() override { note("case"); }
};

constexpr const char* kRegistration = "/server/userRegist2.cgi";
constexpr const char* kOverwrite = "/server/userOverwrite.cgi";
// The characters &, = and % have a meaning in a form body, so the password arrives whole only if
// it is escaped. Its start, Pa55, is what the log and settings checks search for. At 11 characters
// it fits the boxes' limit of 16.
constexpr const char* kPassword = "Pa55&word=%";

class UserRegistrationLayerTest : public otogi::test::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        // Read before the next line replaces it, as TearDown puts this value back for the tests
        // that follow.
        savedURL_ = serverBaseURL();
        setServerBaseURL(server.baseURL());
    }
    void TearDown() override {
        // TextInput is shared by all tests, so a box whose keyboard was left open, for instance by
        // a failed assertion, must not remain its client.
        engine::TextInput::instance().detach(engine::TextInput::instance().client());
        setServerBaseURL(savedURL_);
        DialogFixture::TearDown();
    }

    // With reload the form reads the stored account into its boxes; without it they keep what they
    // hold.
    engine::Ptr<UserRegistrationLayer> openForm(bool reload = true) {
        engine::Ptr<UserRegistrationLayer> form =
            onStage(UserRegistrationLayer::create(), &delegate, 5);
        form->start(reload);
        step(10);
        return form;
    }
    // Types into a box as the keyboard does.
    static void type(engine::EditBox* box, const std::string& text) {
        // insertText goes to the box whose keyboard is open, so the box has to be opened first.
        // The text is added to what the box already holds, not put in its place.
        box->openKeyboard();
        engine::TextInput::instance().insertText(text);
        box->closeKeyboard();
    }
    void fill(UserRegistrationLayer& form, const std::string& name, const std::string& id,
              const std::string& password) {
        type(form.userNameBox(), name);
        type(form.userIDBox(), id);
        type(form.passwordBox(), password);
    }
    // Presses register and waits for the answer.
    bool registerAndWait(UserRegistrationLayer& form) {
        // Pressing the item takes the same path as a player's tap, including the check for empty
        // boxes. The result is stepUntil's, so tests assert it before they look at the callbacks.
        form.registerItem()->activate();
        return otogi::test::stepUntil([&] { return !form.isWaiting(); });
    }
    // Reads the file from disk instead of asking Settings, so a password saved under any key would
    // be found. A file that cannot be opened gives an empty string.
    static std::string settingsFile() {
        std::ifstream in(engine::Settings::instance().filePath());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The server and the delegate are members, so they outlive the forms, which the tests hold as
    // locals.
    otogi::test::LoopbackFormServer server;
    RecordingDelegate delegate;

private:
    std::string savedURL_;
};

// A row gives the server's status and body, the callback expected after "register", and whether
// the account is kept. The body counts only with status 200: "1\n" registers there but ends in
// "other" with 404 or 500.
TEST_F(UserRegistrationLayerTest, EachAnswerEndsInItsCallbackAndOnlySuccessStoresTheAccount) {
    const struct {
        int status;
        const char* body;
        const char* call;
        bool stored;
    } cases[] = {
        {200, "1\n", "new", true},
        {200, "2\n", "additional", true},
        {200, "3\ntoken-1\n", "max", false},
        {200, "10\n", "ng word", false},
        {200, "11\n", "auth", false},
        {200, "12\n", "shortage", false},
        {200, "13\n", "case", false},
        {200, "0\n", "other", false},
        // Malformed: no code, an unknown one, a limit without its token, a number glued on.
        {200, "", "other", false},
        {200, "\n\n", "other", false},
        {200, "7\n", "other", false},
        {200, "3\n", "other", false},
        {200, "1x\n", "other", false},
        {404, "1\n", "other", false},
        {500, "1\n", "other", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        // A row that succeeded leaves its account behind, and the next openForm would then show it
        // read-only. Clearing the settings and the passwords lets each row start unregistered.
        engine::Settings::instance().setString("UDKeyUserName", "");
        engine::Settings::instance().setString("UDKeyUserID", "");
        host.passwords.clear();
        delegate.calls.clear();
        server.reply(kRegistration, c.status, c.body);
        engine::Ptr<UserRegistrationLayer> form = openForm();
        fill(*form, "Taro", "taro01", kPassword);
        ASSERT_TRUE(registerAndWait(*form));
        EXPECT_EQ(delegate.calls, (std::vector<std::string>{"register", c.call}));
        EXPECT_EQ(general::storedUserName(), c.stored ? "Taro" : "");
        EXPECT_EQ(general::storedUserID(), c.stored ? "taro01" : "");
        // The password was typed in every row, so a count of 0 shows that a refused answer wrote
        // nothing.
        EXPECT_EQ(host.passwords.count("taro01"), c.stored ? 1u : 0u);
        if (c.stored) {
            EXPECT_EQ(host.passwords["taro01"], kPassword);
        }
        // Takes the form off the stage so that it does not lie under the next row's form.
        form->removeFromParent();
    }
}

TEST_F(UserRegistrationLayerTest, TheFirstEmptyBoxIsReportedWithoutARequest) {
    engine::Ptr<UserRegistrationLayer> form = openForm();
    // The boxes are checked in the order name, ID, password. The three presses find none, one and
    // two of them filled, so each reports the next one.
    form->registerItem()->activate();
    type(form->userNameBox(), "Taro");
    form->registerItem()->activate();
    type(form->userIDBox(), "taro01");
    form->registerItem()->activate();
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"null name", "null id", "null password"}));
    // Gives a request sent by mistake the time to reach the server before the list is checked.
    step(5);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UserRegistrationLayerTest, TypedValuesArriveAsOneFieldEachAndThePasswordNeverInTheLog) {
    server.reply(kRegistration, 200, "11\n");
    engine::Ptr<UserRegistrationLayer> form = openForm();
    // Starts before the typing, so it catches the text-changed lines as well as those of the
    // request.
    otogi::test::LogCapture log;
    fill(*form, "たろう&hana=1+2", "id%20x", kPassword);
    ASSERT_TRUE(registerAndWait(*form));
    ASSERT_EQ(server.requests().size(), 1u);
    const auto fields = server.requests()[0].fields;
    // Unescaped, the & in the name would split off a fifth field called hana, and the + would
    // arrive as a space. The field id carries the device's UUID; the typed ID travels as uid.
    EXPECT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields.find("id")->second, host.uuidValue);
    EXPECT_EQ(fields.find("name")->second, "たろう&hana=1+2");
    EXPECT_EQ(fields.find("uid")->second, "id%20x");
    EXPECT_EQ(fields.find("ups")->second, kPassword);
    EXPECT_EQ(server.requests()[0].path, kRegistration);
    bool bodyLogged = false;
    for (const std::string& line : log.lines) {
        // Two checks belong together: no line may hold the start of the password, and some line
        // must hold the masked field. Without the second, a form that logs no request at all would
        // pass too.
        EXPECT_EQ(line.find("Pa55"), std::string::npos) << line;
        bodyLogged = bodyLogged || line.find("&ups=********") != std::string::npos;
    }
    EXPECT_TRUE(bodyLogged);
    EXPECT_TRUE(log.has("status code :200"));
    EXPECT_TRUE(log.has("editBoxTextChanged たろう&hana=1+2"));
    EXPECT_TRUE(log.has("editBoxTextChanged "));
}

TEST_F(UserRegistrationLayerTest, NoBoxTakesASeventeenthCharacter) {
    engine::Ptr<UserRegistrationLayer> form = openForm();
    for (engine::EditBox* box : {form->userNameBox(), form->userIDBox(), form->passwordBox()}) {
        // Seventeen letters, a to q; the q is dropped and the sixteen before it stay.
        type(box, "abcdefghijklmnopq");
        EXPECT_EQ(box->getText(), "abcdefghijklmnop");
        // Typing adds to the box, which is full now, so the second text would not get in without
        // this.
        box->setText("");
        type(box, "ももたろうももたろうももたろうもも");
        // Seventeen characters of three UTF-8 bytes each were typed. The limit counts characters,
        // so 16 of them remain, which are 48 bytes.
        EXPECT_EQ(engine::utf8::length(box->getText()), 16u);
    }
}

TEST_F(UserRegistrationLayerTest, AnInputMethodsCompositionCountsOnceItIsCommitted) {
    engine::Ptr<UserRegistrationLayer> form = openForm();
    engine::EditBox* name = form->userNameBox();
    name->openKeyboard();
    engine::TextInput& input = engine::TextInput::instance();
    input.setComposition("もも");
    EXPECT_EQ(name->getText(), "");
    input.insertText("桃");
    // Ends the composition after the commit; the uncommitted text must not be added to the
    // committed one.
    input.setComposition("");
    EXPECT_EQ(name->getText(), "桃");
    // The limit holds for committed text too: 15 more of 16 fit.
    input.insertText("たろうたろうたろうたろうたろうたろう");
    // One character was in the box and 18 more were offered; the first 15 of them are taken and
    // the rest is cut off.
    EXPECT_EQ(engine::utf8::length(name->getText()), 16u);
    name->closeKeyboard();
}

TEST_F(UserRegistrationLayerTest, TheLimitsTokenIsSentOnceTheParentAgreed) {
    // Code 3 is followed by the token on a line of its own. The bar and the space in it need
    // escaping, so the exact comparison of mid below also tests the encoding.
    server.reply(kRegistration, 200, "3\nab|cd 01\n");
    engine::Ptr<UserRegistrationLayer> form = openForm();
    otogi::test::LogCapture log;
    fill(*form, "Taro", "taro01", kPassword);
    ASSERT_TRUE(registerAndWait(*form));
    EXPECT_EQ(form->overwriteToken(), "ab|cd 01");

    const struct {
        int status;
        const char* body;
        const char* call;
        bool stored;
    } cases[] = {
        {404, "1\n", "overwriting", false},
        {200, "0\n", "overwriting", false},
        {200, "", "overwriting", false},
        {200, "1\n", "additional", true},
    };
    // The same form sends all four times, so a failed answer must leave the token and the typed
    // values in place. The success comes last because it stores the account, which the rows before
    // it expect to be absent.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        delegate.calls.clear();
        server.reply(kOverwrite, c.status, c.body);
        form->sendOverwritingData();
        ASSERT_TRUE(otogi::test::stepUntil([&] { return !form->isWaiting(); }));
        // No "register" here: sendOverwritingData is called directly, without a press of the
        // button.
        EXPECT_EQ(delegate.calls, (std::vector<std::string>{c.call}));
        EXPECT_EQ(general::storedUserID(), c.stored ? "taro01" : "");
        const auto request = server.requests().back();
        EXPECT_EQ(request.path, kOverwrite);
        EXPECT_EQ(request.fields.find("mid")->second, "ab|cd 01");
        EXPECT_EQ(request.fields.find("id")->second, host.uuidValue);
    }
    EXPECT_EQ(host.passwords["taro01"], kPassword);
    // The token lets a device into the account: it stays out of the log.
    for (const std::string& line : log.lines) {
        // The token could show up as received or in its escaped form, where the bar becomes %7C,
        // so both are searched for.
        EXPECT_EQ(line.find("ab|cd"), std::string::npos) << line;
        EXPECT_EQ(line.find("ab%7Ccd"), std::string::npos) << line;
    }
}

TEST_F(UserRegistrationLayerTest, ARegisteredAccountShowsReadOnlyWithOnlyClose) {
    // Stored before the form opens, because the form looks for an account when it starts with
    // reload.
    general::storeAccount("Taro", "taro01", kPassword);
    engine::Ptr<UserRegistrationLayer> form = openForm(true);
    EXPECT_TRUE(form->isRegistered());
    EXPECT_EQ(form->userNameBox()->getText(), "Taro");
    EXPECT_EQ(form->userIDBox()->getText(), "taro01");
    EXPECT_EQ(form->passwordBox()->getText(), kPassword);
    for (engine::EditBox* box : {form->userNameBox(), form->userIDBox(), form->passwordBox()}) {
        EXPECT_FALSE(box->isEnabled());
    }
    EXPECT_TRUE(form->closeItem()->isVisible());
    EXPECT_FALSE(form->cancelItem()->isVisible());
    EXPECT_FALSE(form->registerItem()->isVisible());
    form->closeItem()->activate();
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"close"}));
    // The password box shows dots, not the password.
    ASSERT_NE(form->passwordBox()->getTextLabel(), nullptr);
    EXPECT_EQ(form->passwordBox()->getTextLabel()->getString().find("Pa55"), std::string::npos);
    // Nothing of the password in the settings file.
    EXPECT_EQ(settingsFile().find("Pa55"), std::string::npos);
}

TEST_F(UserRegistrationLayerTest, StartWithoutReloadKeepsWhatWasTyped) {
    engine::Ptr<UserRegistrationLayer> form = openForm();
    fill(*form, "Taro", "taro01", "short");
    form->finish();
    step(10);
    form->start(false);
    EXPECT_EQ(form->userNameBox()->getText(), "Taro");
    EXPECT_EQ(form->passwordBox()->getText(), "short");
    EXPECT_FALSE(form->isRegistered());
    EXPECT_TRUE(form->userNameBox()->isEnabled());
    // Nothing was registered, so a reload finds no account and empties the boxes that start(false)
    // had left alone.
    form->start(true);
    EXPECT_EQ(form->userNameBox()->getText(), "");
}

TEST_F(UserRegistrationLayerTest, APasswordLeftInThePlainKeyMovesIntoProtectedStorage) {
    engine::Settings& settings = engine::Settings::instance();
    settings.setString("UDKeyUserName", "Taro");
    settings.setString("UDKeyUserID", "taro01");
    settings.setString("UDKeyUserPassword", kPassword);
    // Writes the plain password to disk, so the file check below passes only if the form has
    // rewritten the file and not just changed the value in memory.
    settings.flush();
    engine::Ptr<UserRegistrationLayer> form = openForm(true);
    EXPECT_EQ(form->passwordBox()->getText(), kPassword);
    EXPECT_EQ(host.passwords["taro01"], kPassword);
    // The default "x" tells an emptied key from a missing one: the key is expected to be there
    // with an empty value.
    EXPECT_EQ(settings.getString("UDKeyUserPassword", "x"), "");
    EXPECT_EQ(settingsFile().find("Pa55"), std::string::npos);
    // Read again: from the protected storage now.
    form->start(true);
    EXPECT_EQ(form->passwordBox()->getText(), kPassword);
}

} // namespace
