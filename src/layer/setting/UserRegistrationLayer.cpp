/*
 * Runs the account form: three edit boxes whose contents are sent to the server and whose answer
 * is turned into one delegate callback. pressRegister() checks the boxes and sends; the completion
 * handler clears waiting_, reads the body and acts on the code in its first line. A "limit
 * reached" answer leaves a token in overwriteToken_, which sendOverwritingData() needs if the user
 * agrees to take a device's place. The typed account is stored only after the server accepted it.
 * registered_, read anew at each start(), decides whether the form can be edited or only closed.
 */
#include "layer/setting/UserRegistrationLayer.h"

#include <optional>

#include "engine/Log.h"
#include "general/General.h"
#include "general/ServerRequest.h"
#include "general/ServerText.h"
#include "general/StoredAccount.h"
#include "layer/setting/TextField.h"
#include "platform/PlatformInterface1.h"

namespace layer {

namespace {

struct FormLayout {
    dialog::Box window; // on the screen; the rest relative to its top-left corner
    dialog::Box userName, userID, password;
    dialog::Box cancel, registerButton, close;
    engine::Size boxSize;
    float fontSize;
};

// Within each layout the edit box is as wide as its rectangle, for example 239 - 13 = 226 or 538 -
// 29 = 509. Keep the two in step when changing one.
std::optional<FormLayout> formLayout(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
    case 1: {
        // The two classes differ only in the window's left edge. In class 0 the name box therefore
        // starts at 114 + 13 = 127 on the screen, in class 1 at 158 + 13 = 171.
        const float x = resolutionClass == 0 ? 114 : 158;
        return FormLayout{{x, 52, x + 255, 254}, {13, 54, 239, 67},     {13, 96, 239, 109},
                          {13, 138, 239, 151},   {10, 167, 102, 193},   {150, 167, 242, 193},
                          {82, 167, 174, 193},   engine::Size(226, 22), 13};
    }
    case 4:
        return FormLayout{{260, 168, 770, 572}, {26, 108, 478, 134},   {26, 192, 478, 218},
                          {26, 276, 478, 320},  {20, 334, 204, 386},   {300, 334, 484, 386},
                          {163, 334, 347, 386}, engine::Size(452, 44), 26};
    case 6:
        return FormLayout{{356, 113, 930, 568}, {29, 121, 538, 151},   {29, 216, 538, 246},
                          {29, 311, 538, 341},  {23, 376, 230, 435},   {338, 376, 545, 435},
                          {188, 376, 395, 435}, engine::Size(509, 30), 14};
    default:
        // An unknown class is no failure: init() falls back to a default box size and leaves the
        // boxes unplaced.
        return std::nullopt;
    }
}

} // namespace

engine::Ptr<UserRegistrationLayer> UserRegistrationLayer::create() {
    return engine::makeInitialized<UserRegistrationLayer>();
}

UserRegistrationLayer::UserRegistrationLayer()
    : RegistrationForm("regist_frame_user.png", kTagMenu, 5) {}

// A box still held elsewhere must not call back into a destroyed form. The pointers are null if
// init() failed early.
UserRegistrationLayer::~UserRegistrationLayer() {
    for (engine::EditBox* box : {userName_.get(), userID_.get(), password_.get()}) {
        if (box) {
            box->setDelegate(nullptr);
        }
    }
}

bool UserRegistrationLayer::init() {
    if (!dialog::initFullScreen(*this, engine::Color4B(255, 255, 255, 0))) {
        return false;
    }
    std::optional<FormLayout> layout = formLayout(PlatformInterface1::resolution());
    const FormLayout* l = layout ? &*layout : nullptr;
    const engine::Size size = l ? l->boxSize : engine::Size(509, 30);
    const float fontSize = l ? l->fontSize : 14;
    userName_ = makeTextField(size, fontSize, kMaxLength, false, this);
    userID_ = makeTextField(size, fontSize, kMaxLength, false, this);
    password_ = makeTextField(size, fontSize, kMaxLength, true, this);
    // setUIByLanguage(), setFocus() and setSpritesVisible() use the boxes without testing them, so
    // init() must stop here if one is missing.
    if (!userName_ || !userID_ || !password_) {
        return false;
    }
    int z = 2;
    for (auto [box, tag] :
         {std::pair{userName_.get(), int(kTagUserName)}, std::pair{userID_.get(), int(kTagUserID)},
          std::pair{password_.get(), int(kTagPassword)}}) {
        addChild(engine::Ptr<engine::Node>(box), z++, tag);
    }
    if (layout) {
        dialog::placeOn(userName_.get(), layout->window.x1, layout->window.y1, layout->userName);
        dialog::placeOn(userID_.get(), layout->window.x1, layout->window.y1, layout->userID);
        dialog::placeOn(password_.get(), layout->window.x1, layout->window.y1, layout->password);
    }
    // Builds the buttons, so it comes before the hiding and locking below, which have to reach
    // them too.
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    setSpritesVisible(false);
    setFocus(false);
    scheduleUpdate();
    return true;
}

void UserRegistrationLayer::setUIByLanguage(int languageId, bool kanjiMode) {
    std::optional<FormLayout> layout = formLayout(PlatformInterface1::resolution());
    // When this returns false, the placeholders stay as they are.
    if (!buildForLanguage(
            languageId, kanjiMode,
            layout ? std::optional(Frame{layout->window, layout->cancel, layout->registerButton})
                   : std::nullopt)) {
        return;
    }
    // The placeholders are looked up in the strings table of the language built for.
    userName_->setPlaceholder(general::localizedString("USER_NAME"));
    userID_->setPlaceholder(general::localizedString("USER_ID"));
    password_->setPlaceholder(general::localizedString("PASSWORD"));
}

dialog::MenuButton UserRegistrationLayer::extraButton(int languageId, bool kanjiMode,
                                                      const std::optional<Frame>& frame) {
    // Kept in close_ as well as returned, because setSpritesVisible() and applyOpacity() address
    // the button directly. It reports through pressCancel(), so the host gets the ordinary close
    // callback.
    close_ = dialog::localizedButton("bt_pre_close_0.png", "bt_pre_close_1.png", languageId,
                                     kanjiMode, general::SystemSECancel, [this] { pressCancel(); });
    if (std::optional<FormLayout> layout = formLayout(PlatformInterface1::resolution());
        layout && frame) {
        // The layout's coordinates are relative to the window: in class 6 the button's left edge
        // is at 356 + 188 = 544 and its top at 113 + 376 = 489.
        dialog::placeOn(close_.get(), frame->window.x1, frame->window.y1, layout->close);
    }
    return {close_, kTagClose};
}

void UserRegistrationLayer::pressCancel() {
    if (delegate_) {
        delegate_->userRegistrationCallbackClose();
    }
}

void UserRegistrationLayer::start(bool reload) {
    startFade();
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    // Must be set before the next two calls, which read it to choose the buttons and to lock the
    // boxes. A stored user name is what counts as registered.
    registered_ = !general::storedUserName().empty();
    setSpritesVisible(true);
    setFocus(true);
    // Without reload the boxes keep what was typed, as wanted after a refusal.
    if (reload) {
        fillFromStoredAccount();
    }
}

void UserRegistrationLayer::fillFromStoredAccount() {
    userName_->setText(general::storedUserName());
    userID_->setText(general::storedUserID());
    password_->setText(general::storedPassword());
}

void UserRegistrationLayer::setFocus(bool focus) {
    focus_ = focus;
    if (engine::Menu* m = menu()) {
        m->setEnabled(focus);
    }
    // A registered account can be viewed but not changed. The menu follows focus alone, so the
    // close button still works then.
    const bool editable = focus && !registered_;
    for (engine::EditBox* box : {userName_.get(), userID_.get(), password_.get()}) {
        box->setEnabled(editable);
    }
}

void UserRegistrationLayer::setSpritesVisible(bool visible) {
    dialog::setNodesVisible(
        {this, getChildByTag(kTagWindow), userName_.get(), userID_.get(), password_.get()},
        visible);
    // Registered: only close; otherwise cancel and register.
    dialog::setNodesVisible({close_.get()}, visible && registered_);
    // The opposite condition to the line above: either close shows, or cancel and register do.
    dialog::setNodesVisible({cancel_.get(), register_.get()}, visible && !registered_);
}

void UserRegistrationLayer::pressRegister() {
    // waiting_ holds back a second press until the answer to the first has come.
    if (!delegate_ || waiting_) {
        return;
    }
    // The first empty box decides.
    if (userName_->getText().empty()) {
        delegate_->userRegistrationCallbackErrorNullUserName();
    } else if (userID_->getText().empty()) {
        delegate_->userRegistrationCallbackErrorNullUserID();
    } else if (password_->getText().empty()) {
        delegate_->userRegistrationCallbackErrorNullPassword();
    } else {
        // Sent first; the callback then makes the settings panel lock this form and start the
        // waiting animation.
        sendRegistrationData();
        delegate_->userRegistrationCallbackRegisterButton();
    }
}

// Each value is encoded on its own, so a "&" or "=" typed by the user cannot be taken for a
// separator: "a&b" is sent as "a%26b".
std::string UserRegistrationLayer::registrationBody(const std::string& deviceID,
                                                    const std::string& name,
                                                    const std::string& userID,
                                                    const std::string& password) {
    return "id=" + general::percentEncode(deviceID) + "&name=" + general::percentEncode(name) +
           "&uid=" + general::percentEncode(userID) + "&ups=" + general::percentEncode(password);
}

std::string UserRegistrationLayer::overwritingBody(const std::string& deviceID,
                                                   const std::string& token) {
    return "id=" + general::percentEncode(deviceID) + "&mid=" + general::percentEncode(token);
}

// Sends body but logs the separate string logged, so callers can mask a secret there. handler is
// the member function that receives the answer.
void UserRegistrationLayer::send(
    const char* path, const std::string& body, const std::string& logged,
    void (UserRegistrationLayer::*handler)(const engine::HttpResponse&)) {
    engine::log("%s", logged.c_str());
    engine::Ptr<engine::HttpRequest> request = general::serverFormRequest(path, body);
    // The form stays alive until its answer came (the request holds it).
    engine::Ptr<UserRegistrationLayer> self(this);
    request->callback = [self, handler](const engine::HttpResponse& response) {
        ((*self).*handler)(response);
    };
    // Set before sending: if the answer came during send(), setting it afterwards would leave the
    // form waiting for good.
    waiting_ = true;
    engine::HttpClient::instance().send(request);
}

void UserRegistrationLayer::sendRegistrationData() {
    const std::string device = PlatformInterface1::uuid();
    const std::string name = userName_->getText(), id = userID_->getText();
    send("/server/userRegist2.cgi", registrationBody(device, name, id, password_->getText()),
         registrationBody(device, name, id, "") + "********",
         &UserRegistrationLayer::onHttpRequestCompletedRegistration);
}

// Needs the token from an earlier "3" answer. waiting_ is already false by then, as the handler
// clears it before the question is asked.
void UserRegistrationLayer::sendOverwritingData() {
    // The token lets a device into the account: it is not written to the log.
    const std::string device = PlatformInterface1::uuid();
    send("/server/userOverwrite.cgi", overwritingBody(device, overwriteToken_),
         overwritingBody(device, "") + "********",
         &UserRegistrationLayer::onHttpRequestCompletedOverwriting);
}

// Returns false for any status but 200 and leaves body untouched; the caller then reports its own
// kind of failure.
bool UserRegistrationLayer::readAnswer(const engine::HttpResponse& response, std::string& body) {
    general::logServerAnswer(response);
    if (response.statusCode != 200) {
        return false;
    }
    body.assign(response.data.begin(), response.data.end());
    // A "limit reached" answer carries the overwrite token on line 2: that stays out of
    // the log.
    const size_t firstLineEnd = body.find('\n');
    // Compares the whole first line, not just its first character: "3\nabc" matches, "30\nabc"
    // does not. A lone "3" without a line break has no second line to mask and is logged as it is.
    if (body.compare(0, firstLineEnd, "3") == 0 && firstLineEnd != std::string::npos) {
        engine::log("%s", "3\n********");
    } else {
        engine::log("%s", body.c_str());
    }
    return true;
}

void UserRegistrationLayer::onHttpRequestCompletedRegistration(
    const engine::HttpResponse& response) {
    // Cleared before any callback, so a form opened again from there can send anew.
    waiting_ = false;
    std::string body;
    if (!readAnswer(response, body)) {
        // The panel may have detached itself while the request was under way.
        if (delegate_) {
            delegate_->userRegistrationCallbackFailedOther();
        }
        return;
    }
    analyzeRegistrationResult(body);
}

void UserRegistrationLayer::onHttpRequestCompletedOverwriting(
    const engine::HttpResponse& response) {
    waiting_ = false;
    std::string body;
    if (!readAnswer(response, body)) {
        if (delegate_) {
            delegate_->userRegistrationCallbackFailedOverwriting();
        }
        return;
    }
    analyzeOverwritingResult(body);
}

// Reads the boxes at the time of the answer, not the values sent. The two agree because the panel
// locks the form while it waits.
void UserRegistrationLayer::storeTypedAccount() {
    general::storeAccount(userName_->getText(), userID_->getText(), password_->getText());
}

void UserRegistrationLayer::analyzeRegistrationResult(const std::string& body) {
    if (!delegate_) {
        return;
    }
    const std::vector<std::vector<std::string>> lines = general::splitServerText(body);
    // A missing or unknown code (and a limit without its token) must not leave the
    // settings screen waiting: it is a failure like any other.
    const std::string code = lines.empty() ? "" : lines[0][0];
    if (code == "1" || code == "2") {
        // Both codes mean acceptance. The account is stored before the delegate hears of it,
        // because the callback may lead away from this screen.
        storeTypedAccount();
        code == "1" ? delegate_->userRegistrationCallbackSucceededNew()
                    : delegate_->userRegistrationCallbackSucceededAdditional();
    } else if (code == "3" && lines.size() >= 2 && !lines[1][0].empty()) {
        // The token is one line: a "|" in it is data, not a field separator.
        overwriteToken_.clear();
        for (size_t i = 0; i < lines[1].size(); ++i) {
            // Puts back the separators that splitting removed: "ab|cd" arrives as "ab" and "cd"
            // and becomes "ab|cd" again.
            overwriteToken_ += (i ? "|" : "") + lines[1][i];
        }
        delegate_->userRegistrationCallbackFailedMax();
    } else if (code == "10") {
        delegate_->userRegistrationCallbackFailedNGWord();
    } else if (code == "11") {
        delegate_->userRegistrationCallbackFailedAuthentication();
    } else if (code == "12") {
        delegate_->userRegistrationCallbackFailedPasswordShortage();
    } else if (code == "13") {
        delegate_->userRegistrationCallbackFailedPasswordCase();
    } else {
        delegate_->userRegistrationCallbackFailedOther();
    }
}

void UserRegistrationLayer::analyzeOverwritingResult(const std::string& body) {
    if (!delegate_) {
        return;
    }
    const std::vector<std::vector<std::string>> lines = general::splitServerText(body);
    // Only "1" counts as success here; an empty body or another code is reported as a failed
    // overwriting.
    if (!lines.empty() && lines[0][0] == "1") {
        storeTypedAccount();
        overwriteToken_.clear(); // good once
        // Taking a device's place also joins an existing account, so it ends like code "2" of a
        // registration.
        delegate_->userRegistrationCallbackSucceededAdditional();
        return;
    }
    delegate_->userRegistrationCallbackFailedOverwriting();
}

// A node added to this form must be listed here to fade with it, and in setSpritesVisible() to be
// hidden with it.
void UserRegistrationLayer::applyOpacity() {
    fade_.apply(*this, dialog::kVeilOpacity,
                {getChildByTag(kTagWindow), userName_.get(), userID_.get(), password_.get(),
                 cancel_.get(), register_.get(), close_.get()});
}

// ---- the edit boxes ----------------------------------------------------------------------

namespace {
// What may be logged of a box: nothing of the password's.
const char* loggable(const engine::EditBox* box, const engine::EditBox* password) {
    return box == password ? "" : box->getText().c_str();
}
} // namespace

// The edit events are only logged; the texts are read from the boxes when the register button is
// pressed.
void UserRegistrationLayer::editBoxEditingDidBegin(engine::EditBox* box) {
    engine::log("editBoxEditingDidBegin %s", loggable(box, password_.get()));
}

// The new text passed in is left unused: logging goes through loggable(), which knows the password
// box by its pointer.
void UserRegistrationLayer::editBoxTextChanged(engine::EditBox* box, const std::string&) {
    engine::log("editBoxTextChanged %s", loggable(box, password_.get()));
}

void UserRegistrationLayer::editBoxEditingDidEnd(engine::EditBox* box) {
    engine::log("editBoxEditingDidEnd %s", loggable(box, password_.get()));
}

// The return key does not submit the form; only the register button does.
void UserRegistrationLayer::editBoxReturn(engine::EditBox* box) {
    engine::log("editBoxReturn %s", loggable(box, password_.get()));
}

} // namespace layer
