#pragma once

#include <string>

#include "engine/EditBox.h"
#include "engine/HttpClient.h"
#include "engine/LayerColor.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "layer/dialog/DialogLayout.h"
#include "layer/dialog/OverlayFade.h"

namespace layer {

// Told how an invitation code registration went; the settings screen shows the messages.
class InvitationRegistrationLayerDelegate {
public:
    virtual ~InvitationRegistrationLayerDelegate() = default;
    virtual void invitationRegistrationCallbackClose() = 0;
    virtual void invitationRegistrationCallbackRegisterButton() = 0;
    virtual void invitationRegistrationCallbackRegisterButtonButAlreadyRegisted() = 0;
    virtual void invitationRegistrationCallbackErrorNullCode() = 0;
    virtual void invitationRegistrationCallbackSucceeded(int points) = 0;
    virtual void invitationRegistrationCallbackFailedError() = 0;
    virtual void invitationRegistrationCallbackFailedUsed() = 0;
    virtual void invitationRegistrationCallbackFailedInvalid() = 0;
    virtual void invitationRegistrationCallbackFailedOwn() = 0;
};

// The invitation form: the user's own code (read-only, to pass on) and a box for a
// friend's code, at most 17 characters, sent to "invitation.cgi". After one successful
// registration ("UDKeyDidInvtationRegistration", set by the settings screen) the friend's
// box stays disabled with the registered text, and register only says it was done.
class InvitationRegistrationLayer : public engine::LayerColor, public engine::EditBoxDelegate {
public:
    enum : int {
        kTagWindow = 1,  // "regist_frame_invite.png" (z 1)
        kTagOwnCode = 3, // edit boxes (z 2, 3)
        kTagFriendCode = 4,
        kTagCancel = 5, // in the menu
        kTagRegister = 6,
        kTagMenu = 7, // z 4, at (-0.5, -0.5)
    };
    static constexpr int kMaxLength = 17;
    static constexpr const char* kRegisteredKey = "UDKeyDidInvtationRegistration";

    static engine::Ptr<InvitationRegistrationLayer> create();
    bool init() override;
    ~InvitationRegistrationLayer() override;

    void setDelegate(InvitationRegistrationLayerDelegate* delegate) { delegate_ = delegate; }

    // Opens the form; with clear the friend's code box is emptied.
    void start(bool clear);
    void finish();
    // The friend's code box and both buttons.
    void setFocus(bool focus);

    void sendInvitationData();
    void onHttpRequestCompleted(const engine::HttpResponse& response);
    void analyzeRegistrationResult(const std::string& body);
    static std::string invitationBody(const std::string& deviceID, const std::string& code);
    // The user's own code: the first user row's, or empty.
    static std::string ownInvitationCode();
    // The friend's box once registered: "registered", or 登録済み / とうろくずみ.
    static std::string registeredText(int languageId, bool kanjiMode);

    void update(float dt) override;

    void editBoxEditingDidBegin(engine::EditBox* box) override;
    void editBoxTextChanged(engine::EditBox* box, const std::string& text) override;
    void editBoxEditingDidEnd(engine::EditBox* box) override;
    void editBoxReturn(engine::EditBox* box) override;

    bool isShowing() const { return fade_.isShowing(); }
    bool hasFocus() const { return focus_; }
    bool isWaiting() const { return waiting_; }
    engine::EditBox* ownCodeBox() const { return ownCode_.get(); }
    engine::EditBox* friendCodeBox() const { return friendCode_.get(); }
    engine::Menu* menu() const;
    engine::MenuItemImage* cancelItem() const { return cancel_.get(); }
    engine::MenuItemImage* registerItem() const { return register_.get(); }

private:
    void setUIByLanguage(int languageId, bool kanjiMode);
    void pressRegister();
    void setSpritesVisible(bool visible);
    void applyOpacity();
    static bool isRegistered();

    InvitationRegistrationLayerDelegate* delegate_ = nullptr; // not owned
    dialog::OverlayFade fade_;
    dialog::BuiltLanguage built_;
    bool focus_ = false;
    bool waiting_ = false;
    std::string ownCodeText_; // what the own-code box always shows
    engine::Ptr<engine::EditBox> ownCode_;
    engine::Ptr<engine::EditBox> friendCode_;
    engine::Ptr<engine::MenuItemImage> cancel_;
    engine::Ptr<engine::MenuItemImage> register_;
};

} // namespace layer
