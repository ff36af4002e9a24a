/*
 * Takes a friend's invitation code, posts it with the device id to the server and turns the answer
 * into a delegate callback. init() makes the two edit boxes and builds the language-dependent
 * parts, hidden and without focus; start() refreshes them, fades the form in and gives it the
 * focus. A press on register runs pressRegister(), sendInvitationData(), onHttpRequestCompleted()
 * and analyzeRegistrationResult() in turn, with waiting_ barring a second request meanwhile. The
 * registered flag is only read here: it locks the friend's box and stops further requests.
 */
#include "layer/setting/InvitationRegistrationLayer.h"

#include <optional>

#include "database/Statement.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "general/General.h"
#include "general/ServerRequest.h"
#include "general/ServerText.h"
#include "layer/setting/TextField.h"
#include "platform/PlatformInterface1.h"

namespace layer {

namespace {

struct FormLayout {
    dialog::Box window; // on the screen; the rest relative to its top-left corner
    dialog::Box ownCode, friendCode, cancel, registerButton;
    // Repeats the width of ownCode and friendCode (239 - 13 = 226 in class 0), so change them
    // together. The height equals theirs in classes 0, 1 and 4, but is 30 against 50 in class 6.
    engine::Size boxSize;
    float fontSize;
};

std::optional<FormLayout> formLayout(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
    case 1: {
        // Classes 0 and 1 differ only in the window's left edge: the window spans x 114 to 369 or
        // 158 to 413, and the boxes move with it because they are relative.
        const float x = resolutionClass == 0 ? 114 : 158;
        return FormLayout{{x, 52, x + 255, 254},
                          {13, 58, 239, 80},
                          {13, 115, 239, 137},
                          {10, 167, 102, 193},
                          {150, 167, 242, 193},
                          engine::Size(226, 22),
                          13};
    }
    case 4:
        return FormLayout{{260, 168, 770, 572},
                          {26, 116, 478, 160},
                          {26, 230, 478, 274},
                          {20, 334, 204, 386},
                          {300, 334, 484, 386},
                          engine::Size(452, 44),
                          26};
    case 6:
        return FormLayout{{356, 113, 930, 568},
                          {29, 130, 538, 180},
                          {29, 259, 538, 309},
                          {23, 376, 230, 435},
                          {338, 376, 545, 435},
                          engine::Size(509, 30),
                          16};
    default:
        return std::nullopt;
    }
}

} // namespace

engine::Ptr<InvitationRegistrationLayer> InvitationRegistrationLayer::create() {
    return engine::makeInitialized<InvitationRegistrationLayer>();
}

InvitationRegistrationLayer::InvitationRegistrationLayer()
    : RegistrationForm("regist_frame_invite.png", kTagMenu, 4) {}

// The boxes are counted references and may outlive the form, so they are detached to keep later
// edit events from reaching a destroyed delegate. A box is null when init() failed before making
// it.
InvitationRegistrationLayer::~InvitationRegistrationLayer() {
    for (engine::EditBox* box : {ownCode_.get(), friendCode_.get()}) {
        if (box) {
            box->setDelegate(nullptr);
        }
    }
}

std::string InvitationRegistrationLayer::ownInvitationCode() {
    return database::queryText("SELECT invitaton_code FROM s_user ").value_or("");
}

// Id 1 is Japanese, the one language where kanjiMode matters: (1, true) gives the kanji text, (1,
// false) the kana text, and (2, true) still "registered".
std::string InvitationRegistrationLayer::registeredText(int languageId, bool kanjiMode) {
    if (languageId != 1) {
        return "registered";
    }
    return kanjiMode ? "登録済み" : "とうろくずみ";
}

// Asks Settings afresh on each call, so a flag set while the form exists counts from the next
// start(), setFocus() or pressRegister().
bool InvitationRegistrationLayer::isRegistered() {
    return engine::Settings::instance().getBool(kRegisteredKey, false);
}

bool InvitationRegistrationLayer::init() {
    if (!dialog::initFullScreen(*this, engine::Color4B(255, 255, 255, 0))) {
        return false;
    }
    std::optional<FormLayout> layout = formLayout(PlatformInterface1::resolution());
    // An unknown resolution class gets the box size and font size of class 6, and further down its
    // boxes are left unplaced.
    const engine::Size size = layout ? layout->boxSize : engine::Size(509, 30);
    const float fontSize = layout ? layout->fontSize : 16;
    ownCode_ = makeTextField(size, fontSize, kMaxLength, false, this);
    friendCode_ = makeTextField(size, fontSize, kMaxLength, false, this);
    // The other methods use both boxes without a null check, so init() must fail unless both
    // exist.
    if (!ownCode_ || !friendCode_) {
        return false;
    }
    // Kept beside the box because editBoxTextChanged() compares with it and restores from it;
    // whoever sets the box's text must set this too.
    ownCodeText_ = ownInvitationCode();
    ownCode_->setText(ownCodeText_);
    ownCode_->setEnabled(false);
    addChild(ownCode_, 2, kTagOwnCode);
    addChild(friendCode_, 3, kTagFriendCode);
    if (layout) {
        dialog::placeOn(ownCode_.get(), layout->window.x1, layout->window.y1, layout->ownCode);
        dialog::placeOn(friendCode_.get(), layout->window.x1, layout->window.y1,
                        layout->friendCode);
    }
    // Must follow the making of the boxes: the build ends in setSpritesVisible() and
    // applyOpacity(), which pass both boxes on. It must also precede setFocus(), which looks up
    // the menu built here.
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    setSpritesVisible(false);
    setFocus(false);
    scheduleUpdate();
    return true;
}

// start() can call this every time, since buildForLanguage() returns at once when language and
// kanji mode are unchanged.
void InvitationRegistrationLayer::setUIByLanguage(int languageId, bool kanjiMode) {
    std::optional<FormLayout> layout = formLayout(PlatformInterface1::resolution());
    buildForLanguage(
        languageId, kanjiMode,
        layout ? std::optional(Frame{layout->window, layout->cancel, layout->registerButton})
               : std::nullopt);
}

// Only reports the press; the form does not hide itself here, finish() does that.
void InvitationRegistrationLayer::pressCancel() {
    if (delegate_) {
        delegate_->invitationRegistrationCallbackClose();
    }
}

void InvitationRegistrationLayer::start(bool clear) {
    startFade();
    const int languageId = general::getLocalizedAppLanguageID();
    const bool kanji = general::kanjiMode();
    setUIByLanguage(languageId, kanji);
    // The user row may have arrived since the form was made.
    ownCodeText_ = ownInvitationCode();
    ownCode_->setText(ownCodeText_);
    setSpritesVisible(true);
    // Comes after the build so that a newly made menu is switched on too.
    setFocus(true);
    if (clear) {
        friendCode_->setText("");
    }
    // Comes after the clearing, so a registered user sees the registered text whatever clear was.
    if (isRegistered()) {
        friendCode_->setEnabled(false);
        friendCode_->setText(registeredText(languageId, kanji));
    }
}

// focus_ is stored because buildForLanguage() hands it to a new menu. Once registered, the
// friend's box stays disabled even with focus, while the menu is enabled so that register can
// still report the earlier registration.
void InvitationRegistrationLayer::setFocus(bool focus) {
    focus_ = focus;
    friendCode_->setEnabled(focus && !isRegistered());
    if (engine::Menu* m = menu()) {
        m->setEnabled(focus);
    }
}

// The layer itself is in the list, so isVisible() gives the form's state to update() and
// buildForLanguage().
void InvitationRegistrationLayer::setSpritesVisible(bool visible) {
    dialog::setNodesVisible({this, getChildByTag(kTagWindow), ownCode_.get(), friendCode_.get(),
                             cancel_.get(), register_.get()},
                            visible);
}

void InvitationRegistrationLayer::pressRegister() {
    if (!delegate_ || waiting_) {
        return;
    }
    // Must be tested before the empty text: once registered, the friend's box holds the registered
    // text, which would pass as a code and be sent.
    if (isRegistered()) {
        delegate_->invitationRegistrationCallbackRegisterButtonButAlreadyRegisted();
    } else if (friendCode_->getText().empty()) {
        delegate_->invitationRegistrationCallbackErrorNullCode();
    } else {
        // The delegate hears of the press before sendInvitationData() reads the box and sends the
        // request.
        delegate_->invitationRegistrationCallbackRegisterButton();
        sendInvitationData();
    }
}

// Both values are encoded so that their characters cannot split the form fields: device id "D1"
// and code "A&B" give "id=D1&icd=A%26B".
std::string InvitationRegistrationLayer::invitationBody(const std::string& deviceID,
                                                        const std::string& code) {
    return "id=" + general::percentEncode(deviceID) + "&icd=" + general::percentEncode(code);
}

void InvitationRegistrationLayer::sendInvitationData() {
    const std::string body = invitationBody(PlatformInterface1::uuid(), friendCode_->getText());
    engine::log("%s", body.c_str());
    engine::Ptr<engine::HttpRequest> request =
        general::serverFormRequest("/server/invitation.cgi", body);
    // The callback holds a counted reference, so the form stays alive until the answer comes, even
    // if its parent has let go of it.
    engine::Ptr<InvitationRegistrationLayer> self(this);
    request->callback = [self](const engine::HttpResponse& response) {
        self->onHttpRequestCompleted(response);
    };
    // Set before send(), so that an answer delivered during the call would still leave it false
    // afterwards.
    waiting_ = true;
    engine::HttpClient::instance().send(request);
}

void InvitationRegistrationLayer::onHttpRequestCompleted(const engine::HttpResponse& response) {
    // Cleared before any return, so that after a failure the user can press register again.
    waiting_ = false;
    general::logServerAnswer(response);
    if (response.statusCode != 200) {
        if (delegate_) {
            delegate_->invitationRegistrationCallbackFailedError();
        }
        return;
    }
    const std::string body(response.data.begin(), response.data.end());
    engine::log("%s", body.c_str());
    analyzeRegistrationResult(body);
}

// Reads the first field of up to three lines: result code, the user's points, and the number for
// the success callback. With "1", "120" and "20", updateDBUserPoint() gets 120 and the delegate
// 20. Codes are compared as text, so "01" counts as unknown. Indexing [0] relies on
// splitServerText() giving each line at least one field.
void InvitationRegistrationLayer::analyzeRegistrationResult(const std::string& body) {
    if (!delegate_) {
        return;
    }
    const std::vector<std::vector<std::string>> lines = general::splitServerText(body);
    const std::string code = lines.empty() ? "" : lines[0][0];
    if (code == "1" && lines.size() >= 3) {
        // The points are updated before the callback, so the delegate runs after the database
        // call.
        general::updateDBUserPoint(static_cast<int>(general::serverInt(lines[1][0])));
        delegate_->invitationRegistrationCallbackSucceeded(
            static_cast<int>(general::serverInt(lines[2][0])));
    } else if (code == "2") {
        delegate_->invitationRegistrationCallbackFailedUsed();
    } else if (code == "3") {
        delegate_->invitationRegistrationCallbackFailedInvalid();
    } else if (code == "4") {
        delegate_->invitationRegistrationCallbackFailedOwn();
    } else {
        // No code, an unknown one, or a success without its two numbers.
        delegate_->invitationRegistrationCallbackFailedError();
    }
}

// Runs on every update() and after each build. A child added to the form must be listed here and
// in setSpritesVisible() to fade and hide with the rest.
void InvitationRegistrationLayer::applyOpacity() {
    fade_.apply(*this, dialog::kVeilOpacity,
                {getChildByTag(kTagWindow), ownCode_.get(), friendCode_.get(), cancel_.get(),
                 register_.get()});
}

void InvitationRegistrationLayer::editBoxEditingDidBegin(engine::EditBox* box) {
    engine::log("editBoxEditingDidBegin %s", box->getText().c_str());
}

void InvitationRegistrationLayer::editBoxTextChanged(engine::EditBox* box, const std::string&) {
    // The own code is shown, not edited.
    if (box == ownCode_.get() && box->getText() != ownCodeText_) {
        box->setText(ownCodeText_);
    }
}

void InvitationRegistrationLayer::editBoxEditingDidEnd(engine::EditBox* box) {
    engine::log("editBoxEditingDidEnd %s", box->getText().c_str());
}

void InvitationRegistrationLayer::editBoxReturn(engine::EditBox* box) {
    engine::log("editBoxReturn %s", box->getText().c_str());
}

} // namespace layer
