/*
 * Connects the settings frame with the dialogs its buttons open. A button takes the focus from the
 * frame and starts a dialog; the callback that dialog sends back decides what opens next. The kind
 * handed to the gate, the question or the message returns with the answer, so this class stores no
 * current step. The forms send their requests themselves, and the handlers here end the waiting
 * animation before they show a result. Independently of that, update() moves t_ between its two
 * ends, and the veil's opacity and the frame's position both follow from it.
 */
#include "layer/setting/SettingLayer.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/Settings.h"
#include "general/FormatFill.h"
#include "general/General.h"
#include "platform/PlatformInterface3.h"

namespace layer {

engine::Ptr<SettingLayer> SettingLayer::create() {
    return engine::makeInitialized<SettingLayer>();
}

bool SettingLayer::init() {
    if (!dialog::initFullScreen(*this, engine::Color4B(255, 255, 255, 0))) {
        return false;
    }
    // The frame gets its delegate on creation. connecting_ gets none below, as this class starts
    // and ends it itself.
    frame_ = SettingFrame::createWidthDelegate(this);
    user_ = UserRegistrationLayer::create();
    connecting_ = ConnectingAnimationLayer::create();
    invitation_ = InvitationRegistrationLayer::create();
    message_ = ErrorMessageLayer::create();
    yesNo_ = YesNoLayer::create();
    gate_ = ParentalControlLayer::create();
    credit_ = CreditLayer::create();
    // Tested before first use: the calls below, setFocus() and placeFrame() use these pointers
    // without a test of their own.
    if (!frame_ || !user_ || !connecting_ || !invitation_ || !message_ || !yesNo_ || !gate_ ||
        !credit_) {
        return false;
    }
    frame_->setVisible(false);
    user_->setDelegate(this);
    invitation_->setDelegate(this);
    message_->setDelegate(this);
    yesNo_->setDelegate(this);
    gate_->setDelegate(this);
    credit_->setDelegate(this);
    addChild(frame_, 0, kTagFrame);
    addChild(user_, 0, kTagUserRegistration);
    addChild(connecting_, 0, kTagConnecting);
    addChild(invitation_, 0, kTagInvitationRegistration);
    addChild(credit_, 0, kTagCredit);
    addChild(message_, 0, kTagErrorMessage);
    addChild(yesNo_, 0, kTagYesNo);
    addChild(gate_, 0, kTagParentalControl);
    // t_ is still 0, so this puts the frame just outside the left edge, where the first slide
    // begins.
    placeFrame();
    setFocus(false);
    scheduleUpdate();
    return true;
}

// The forms are tested for null because init() can fail before it has created them.
SettingLayer::~SettingLayer() {
    // A form waiting for its answer outlives the panel (the request holds it): it must not
    // report to a panel that is gone, as when the scene changes meanwhile.
    if (user_) {
        user_->setDelegate(nullptr);
    }
    if (invitation_) {
        invitation_->setDelegate(nullptr);
    }
}

// t_ is not reset: a panel reopened while it slides out turns round from where it stands.
void SettingLayer::start() {
    showing_ = true;
    setColor(engine::Color3B::white());
    // The master id may have arrived since the panel was made.
    frame_->setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    frame_->setVisible(true);
    spritesVisible_ = true;
    setFocus(true);
}

// Only reverses the direction. The frame stays visible while it slides out, and update() hides it
// at the end.
void SettingLayer::finish() {
    showing_ = false;
    setFocus(false);
}

// Covers the panel and its frame only. A dialog has its own focus, so callers pair this with the
// dialog's start() or finish().
void SettingLayer::setFocus(bool focus) {
    focus_ = focus;
    setTouchEnabled(focus);
    frame_->setFocus(focus);
}

void SettingLayer::update(float dt) {
    if (showing_) {
        t_ = std::min(t_ + dt, kSlideSeconds);
    } else {
        t_ -= dt;
        if (t_ < 0) {
            t_ = 0;
            // While the panel is closed, later frames pass below 0 again and come back here; the
            // flag makes the hiding happen once per slide-out.
            if (spritesVisible_) {
                frame_->setVisible(false);
                spritesVisible_ = false;
            }
        }
    }
    // t_ was clamped above, so the value stays between 0 and kVeilOpacity before the cast. At 0.15
    // s the veil has half its full opacity.
    setOpacity(static_cast<uint8_t>(t_ * float(dialog::kVeilOpacity) / kSlideSeconds));
    placeFrame();
}

void SettingLayer::placeFrame() {
    const engine::Size s = SettingFrame::settingFrameSize();
    // x is the frame's left edge: minus the width when out, 0 when fully in. With a width of 600
    // and t_ = 0.1 it is 200 - 600 = -400, so a third of the frame shows.
    const float x = s.width * t_ / kSlideSeconds - s.width;
    frame_->setPosition(general::center(x, 0, x + s.width, s.height));
}

void SettingLayer::showMessage(int kind, const char* key) {
    message_->start(kind, general::localizedString(key));
}

// ---- the frame ---------------------------------------------------------------------------

void SettingLayer::settingFrameCallbackClose(SettingFrame*) {
    // The panel does not slide out by itself: the host decides and calls finish().
    if (delegate_) {
        delegate_->settingLayerCallbackClose(this);
    }
}

// The form does not open here but in parentalControlCallbackOK(), once the gate returns this kind.
// The next three buttons work the same way.
void SettingLayer::settingFrameCallbackUserRegistration(SettingFrame*) {
    setFocus(false);
    gate_->start(GateUser);
}

void SettingLayer::settingFrameCallbackInvitationRegistration(SettingFrame*) {
    setFocus(false);
    gate_->start(GateInvitation);
}

void SettingLayer::settingFrameCallbackTwitter(SettingFrame*) {
    setFocus(false);
    gate_->start(GateTwitter);
}

void SettingLayer::settingFrameCallbackFacebook(SettingFrame*) {
    setFocus(false);
    gate_->start(GateFacebook);
}

void SettingLayer::settingFrameCallbackCredit(SettingFrame*) {
    // Nothing in the credits leaves the child's world: no gate.
    credit_->start();
    setFocus(false);
}

void SettingLayer::creditCallbackClose() {
    credit_->finish();
    setFocus(true);
}

void SettingLayer::settingFrameCallbackDispJapaneseSetting(SettingFrame*) {
    // The question is worded for the mode in force now; the switch itself waits for
    // yesNoLayerCallbackYes().
    yesNo_->start(QuestionTextMode,
                  general::localizedString(general::kanjiMode() ? "DISP_JAP_SETTING_CONFIRM_KANJI"
                                                                : "DISP_JAP_SETTING_CONFIRM_KANA"));
    setFocus(false);
}

// ---- the gate ------------------------------------------------------------------------------

void SettingLayer::parentalControlCallbackOK(int kind) {
    gate_->finish();
    // The focus goes back first, so the two services and an unknown kind leave the panel usable.
    // The forms take it away again.
    setFocus(true);
    switch (kind) {
    case GateUser:
        setFocus(false);
        user_->start(true);
        break;
    case GateInvitation:
        setFocus(false);
        invitation_->start(true);
        break;
    case GateTwitter:
        PlatformInterface3::callTwitter("");
        break;
    case GateFacebook:
        PlatformInterface3::closeFacebookSession();
        PlatformInterface3::openFacebookSessionWithMessage("");
        break;
    default:
        break;
    }
}

void SettingLayer::parentalControlCallbackCancel(int) {
    gate_->finish();
    setFocus(true);
}

// ---- the question --------------------------------------------------------------------------

void SettingLayer::yesNoLayerCallbackYes(int kind) {
    yesNo_->finish();
    if (kind == QuestionTextMode) {
        engine::Settings& settings = engine::Settings::instance();
        // Stored before the texts are rebuilt, because the rebuilding below asks kanjiMode()
        // again.
        settings.setBool(general::kKanjiModeKey, !general::kanjiMode());
        settings.flush();
        // Every later text comes from the table of the new mode, the panel's own first.
        general::clearLocalizedStrings();
        frame_->setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
        setFocus(true);
    } else if (kind == QuestionOverwrite) {
        // The form was left open and locked by userRegistrationCallbackFailedMax(), so its token
        // and typed text are at hand for this second request.
        connecting_->start();
        user_->sendOverwritingData();
    }
}

void SettingLayer::yesNoLayerCallbackNo(int kind) {
    yesNo_->finish();
    if (kind == QuestionTextMode) {
        setFocus(true);
    } else if (kind == QuestionOverwrite) {
        // Unlocks the form again; false keeps the typed text instead of loading the stored account
        // over it.
        user_->start(false);
    }
}

// ---- the message ---------------------------------------------------------------------------

void SettingLayer::errorMessageLayerCallbackOk(int kind) {
    message_->finish();
    switch (kind) {
    case MessageFormAgain:
    case MessageRegistrationFailed:
        user_->start(false);
        break;
    case MessageRegisteredNew:
    case MessageInvitationDone:
        setFocus(true);
        break;
    case MessageRegisteredAdd:
        // The focus is not given back in this case: the host takes over from here.
        if (delegate_) {
            delegate_->settingLayerCallbackChangeSceneToUpdating();
        }
        break;
    case MessageInvitationNull:
    case MessageInvitationOther:
    case MessageInvitationRegistered:
        invitation_->start(false);
        break;
    case MessageInvitationUsed:
    case MessageInvitationInvalid:
    case MessageInvitationOwn:
        // These three refusals concern the code itself, so the form opens with the same argument
        // as after the gate, not with false as above.
        invitation_->start(true);
        break;
    default:
        break;
    }
}

void SettingLayer::errorMessageLayerCallbackNo(int) {}

// ---- user registration ---------------------------------------------------------------------

void SettingLayer::userRegistrationCallbackClose() {
    user_->finish();
    setFocus(true);
}

void SettingLayer::userRegistrationCallbackRegisterButton() {
    // The request has already been handed over. The form stays open but locked, because its boxes
    // are read again when a successful answer is stored.
    user_->setFocus(false);
    connecting_->start();
}

// Nothing was sent, so there is no waiting animation to end, here and in the next two handlers.
void SettingLayer::userRegistrationCallbackErrorNullUserName() {
    user_->finish();
    showMessage(MessageFormAgain, "USER_REGISTRATION_ERROR_NAME");
}

void SettingLayer::userRegistrationCallbackErrorNullUserID() {
    user_->finish();
    showMessage(MessageFormAgain, "USER_REGISTRATION_ERROR_ID");
}

void SettingLayer::userRegistrationCallbackErrorNullPassword() {
    user_->finish();
    showMessage(MessageFormAgain, "USER_REGISTRATION_ERROR_PW");
}

void SettingLayer::userRegistrationCallbackSucceededNew() {
    connecting_->finish();
    user_->finish();
    showMessage(MessageRegisteredNew, "USER_REGISTRATION_SUCCEEDED_NEW");
}

// Closes like a new registration, but this kind leads on to the host's update instead of back to
// the frame.
void SettingLayer::userRegistrationCallbackSucceededAdditional() {
    connecting_->finish();
    user_->finish();
    showMessage(MessageRegisteredAdd, "USER_REGISTRATION_SUCCEEDED_ADD");
}

void SettingLayer::userRegistrationCallbackFailedMax() {
    // Only the waiting ends. The form stays locked behind the question, since both answers go on
    // with it.
    connecting_->finish();
    yesNo_->start(QuestionOverwrite, general::localizedString("USER_REGISTRATION_FAILED_MAX"));
}

// The refusals below differ only in their text. After OK the form opens again with the typed
// input.
void SettingLayer::registrationFailed(const char* key) {
    connecting_->finish();
    user_->finish();
    showMessage(MessageRegistrationFailed, key);
}

void SettingLayer::userRegistrationCallbackFailedNGWord() {
    registrationFailed("USER_REGISTRATION_FAILED_NGWORD");
}

void SettingLayer::userRegistrationCallbackFailedAuthentication() {
    registrationFailed("USER_REGISTRATION_FAILED_AUTH");
}

void SettingLayer::userRegistrationCallbackFailedOther() {
    registrationFailed("USER_REGISTRATION_FAILED_OTHER");
}

void SettingLayer::userRegistrationCallbackFailedOverwriting() {
    registrationFailed("USER_REGISTRATION_FAILED_OTHER");
}

void SettingLayer::userRegistrationCallbackFailedPasswordShortage() {
    registrationFailed("USER_REGISTRATION_FAILED_PASSWORD_SHORTAGE");
}

void SettingLayer::userRegistrationCallbackFailedPasswordCase() {
    registrationFailed("USER_REGISTRATION_FAILED_PASSWORD_CASE");
}

// ---- invitation ----------------------------------------------------------------------------

void SettingLayer::invitationRegistrationCallbackClose() {
    invitation_->finish();
    setFocus(true);
}

void SettingLayer::invitationRegistrationCallbackRegisterButton() {
    invitation_->setFocus(false);
    connecting_->start();
}

void SettingLayer::invitationRegistrationCallbackRegisterButtonButAlreadyRegisted() {
    // No request is under way, so connecting_ is left alone and the form only loses its focus.
    invitation_->setFocus(false);
    showMessage(MessageInvitationRegistered, "INVITATION_REGISTRATION_REGISTED");
}

void SettingLayer::invitationRegistrationCallbackErrorNullCode() {
    invitation_->finish();
    showMessage(MessageInvitationNull, "INVITATION_REGISTRATION_ERROR_NULL");
}

void SettingLayer::invitationRegistrationCallbackSucceeded(int points) {
    connecting_->finish();
    invitation_->finish();
    engine::Settings& settings = engine::Settings::instance();
    // Stored and flushed before the message shows, so the flag does not depend on the player
    // pressing OK.
    settings.setBool(InvitationRegistrationLayer::kRegisteredKey, true);
    settings.flush();
    // showMessage() takes a plain key, while this text needs the points filled in first.
    message_->start(
        MessageInvitationDone,
        general::fillNumber(general::localizedString("INVITATION_REGISTRATION_SUCCEEDED"), points));
}

// Here and in the next three handlers the form is not finished. It has been locked since its
// button was pressed, and start() revives it after OK.
void SettingLayer::invitationRegistrationCallbackFailedError() {
    connecting_->finish();
    showMessage(MessageInvitationOther, "INVITATION_REGISTRATION_FAILED_OTHER");
}

void SettingLayer::invitationRegistrationCallbackFailedUsed() {
    connecting_->finish();
    showMessage(MessageInvitationUsed, "INVITATION_REGISTRATION_FAILED_USED");
}

void SettingLayer::invitationRegistrationCallbackFailedInvalid() {
    connecting_->finish();
    showMessage(MessageInvitationInvalid, "INVITATION_REGISTRATION_FAILED_INVALID");
}

void SettingLayer::invitationRegistrationCallbackFailedOwn() {
    connecting_->finish();
    showMessage(MessageInvitationOwn, "INVITATION_REGISTRATION_FAILED_OWN");
}

} // namespace layer
