#pragma once

#include "engine/LayerColor.h"
#include "layer/credit/CreditLayer.h"
#include "layer/dialog/ConnectingAnimationLayer.h"
#include "layer/dialog/ErrorMessageLayer.h"
#include "layer/dialog/YesNoLayer.h"
#include "layer/parental/ParentalControlLayer.h"
#include "layer/setting/InvitationRegistrationLayer.h"
#include "layer/setting/SettingFrame.h"
#include "layer/setting/UserRegistrationLayer.h"

namespace layer {

class SettingLayer;

// The host of the settings screen (the story selection scene).
class SettingLayerDelegate {
public:
    virtual ~SettingLayerDelegate() = default;
    virtual void settingLayerCallbackClose(SettingLayer* sender) = 0;
    // A device joined an account: the host fetches the account's data.
    virtual void settingLayerCallbackChangeSceneToUpdating() = 0;
};

// The settings panel: it slides in from the left edge over a white veil and owns every
// dialog its buttons open. The account and service buttons pass the parental gate first
// (kinds 1-4); the credits do not. Every outcome of the registration and invitation forms
// ends here in a message for the parents, after which the form opens again (with or
// without what was typed) or the panel takes the focus back. At most one of the frame,
// the gate, the forms, the credits, the message and the question has the focus at a time.
class SettingLayer : public engine::LayerColor,
                     public SettingFrameDelegate,
                     public UserRegistrationLayerDelegate,
                     public InvitationRegistrationLayerDelegate,
                     public ErrorMessageLayerDelegate,
                     public YesNoLayerDelegate,
                     public ParentalControlLayerDelegate,
                     public CreditLayerDelegate {
public:
    enum : int {
        kTagFrame = 1,
        kTagUserRegistration = 3,
        kTagConnecting = 4,
        kTagInvitationRegistration = 5,
        kTagCredit = 6,
        kTagErrorMessage = 7,
        kTagYesNo = 8,
        kTagParentalControl = 9,
    };
    // The kinds of the messages and questions it shows.
    enum : int {
        MessageFormAgain = 1,     // back to the registration form, typed input kept
        MessageRegisteredNew = 2, // focus back to the frame
        MessageRegisteredAdd = 3, // on to the catalogue update
        QuestionOverwrite = 4,    // yes/no: take a device's place
        MessageRegistrationFailed = 5,
        MessageInvitationNull = 6,
        MessageInvitationDone = 7,
        MessageInvitationOther = 8,
        MessageInvitationUsed = 9,
        MessageInvitationInvalid = 10,
        MessageInvitationOwn = 11,
        MessageInvitationRegistered = 12,
        QuestionTextMode = 21,
    };
    // The gate's kinds.
    enum : int { GateUser = 1, GateInvitation = 2, GateTwitter = 3, GateFacebook = 4 };
    static constexpr float kSlideSeconds = 0.3f;

    static engine::Ptr<SettingLayer> create();
    bool init() override;
    ~SettingLayer() override;

    void setDelegate(SettingLayerDelegate* delegate) { delegate_ = delegate; }

    // Slides the panel in (frame visible and focused) or out; the host handles its focus.
    void start();
    void finish();
    // The layer's touches and the frame's buttons.
    void setFocus(bool focus);

    void update(float dt) override;

    // SettingFrameDelegate
    void settingFrameCallbackClose(SettingFrame* sender) override;
    void settingFrameCallbackUserRegistration(SettingFrame* sender) override;
    void settingFrameCallbackInvitationRegistration(SettingFrame* sender) override;
    void settingFrameCallbackTwitter(SettingFrame* sender) override;
    void settingFrameCallbackFacebook(SettingFrame* sender) override;
    void settingFrameCallbackCredit(SettingFrame* sender) override;
    void settingFrameCallbackDispJapaneseSetting(SettingFrame* sender) override;
    // ParentalControlLayerDelegate
    void parentalControlCallbackCancel(int kind) override;
    void parentalControlCallbackOK(int kind) override;
    // YesNoLayerDelegate
    void yesNoLayerCallbackYes(int kind) override;
    void yesNoLayerCallbackNo(int kind) override;
    // ErrorMessageLayerDelegate
    void errorMessageLayerCallbackOk(int kind) override;
    void errorMessageLayerCallbackNo(int kind) override;
    // UserRegistrationLayerDelegate
    void userRegistrationCallbackClose() override;
    void userRegistrationCallbackRegisterButton() override;
    void userRegistrationCallbackErrorNullUserName() override;
    void userRegistrationCallbackErrorNullUserID() override;
    void userRegistrationCallbackErrorNullPassword() override;
    void userRegistrationCallbackSucceededNew() override;
    void userRegistrationCallbackSucceededAdditional() override;
    void userRegistrationCallbackFailedMax() override;
    void userRegistrationCallbackFailedNGWord() override;
    void userRegistrationCallbackFailedAuthentication() override;
    void userRegistrationCallbackFailedOther() override;
    void userRegistrationCallbackFailedOverwriting() override;
    void userRegistrationCallbackFailedPasswordShortage() override;
    void userRegistrationCallbackFailedPasswordCase() override;
    // InvitationRegistrationLayerDelegate
    void invitationRegistrationCallbackClose() override;
    void invitationRegistrationCallbackRegisterButton() override;
    void invitationRegistrationCallbackRegisterButtonButAlreadyRegisted() override;
    void invitationRegistrationCallbackErrorNullCode() override;
    void invitationRegistrationCallbackSucceeded(int points) override;
    void invitationRegistrationCallbackFailedError() override;
    void invitationRegistrationCallbackFailedUsed() override;
    void invitationRegistrationCallbackFailedInvalid() override;
    void invitationRegistrationCallbackFailedOwn() override;
    // CreditLayerDelegate
    void creditCallbackClose() override;

    bool isShowing() const { return showing_; }
    float slideTime() const { return t_; }
    bool hasFocus() const { return focus_; }
    SettingFrame* frame() const { return frame_.get(); }
    UserRegistrationLayer* userRegistration() const { return user_.get(); }
    InvitationRegistrationLayer* invitationRegistration() const { return invitation_.get(); }
    ConnectingAnimationLayer* connecting() const { return connecting_.get(); }
    ErrorMessageLayer* errorMessage() const { return message_.get(); }
    YesNoLayer* yesNo() const { return yesNo_.get(); }
    ParentalControlLayer* parentalControl() const { return gate_.get(); }
    CreditLayer* credit() const { return credit_.get(); }

private:
    void placeFrame();
    void showMessage(int kind, const char* key);
    // A registration refusal: the waiting ends, the form closes, the message shows.
    void registrationFailed(const char* key);

    SettingLayerDelegate* delegate_ = nullptr; // not owned
    bool showing_ = false;
    float t_ = 0;                 // 0 .. kSlideSeconds: how far the panel is in
    bool spritesVisible_ = false; // the frame shows
    bool focus_ = false;
    engine::Ptr<SettingFrame> frame_;
    engine::Ptr<UserRegistrationLayer> user_;
    engine::Ptr<ConnectingAnimationLayer> connecting_;
    engine::Ptr<InvitationRegistrationLayer> invitation_;
    engine::Ptr<ErrorMessageLayer> message_;
    engine::Ptr<YesNoLayer> yesNo_;
    engine::Ptr<ParentalControlLayer> gate_;
    engine::Ptr<CreditLayer> credit_;
};

} // namespace layer
