#pragma once

#include <string>

#include "engine/HttpClient.h"
#include "layer/setting/RegistrationForm.h"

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
class InvitationRegistrationLayer : public RegistrationForm {
public:
    // Children, by tag, besides the window ("regist_frame_invite.png") and the cancel and
    // register buttons.
    enum : int {
        kTagOwnCode = 3, // edit boxes (z 2, 3)
        kTagFriendCode = 4,
        kTagMenu = 7, // z 4, at (-0.5, -0.5)
    };
    static constexpr int kMaxLength = 17;
    static constexpr const char* kRegisteredKey = "UDKeyDidInvtationRegistration";

    static engine::Ptr<InvitationRegistrationLayer> create();
    InvitationRegistrationLayer();
    bool init() override;
    ~InvitationRegistrationLayer() override;

    void setDelegate(InvitationRegistrationLayerDelegate* delegate) { delegate_ = delegate; }

    // Opens the form; with clear the friend's code box is emptied.
    void start(bool clear);
    // The friend's code box and both buttons.
    void setFocus(bool focus) override;

    void sendInvitationData();
    void onHttpRequestCompleted(const engine::HttpResponse& response);
    void analyzeRegistrationResult(const std::string& body);
    static std::string invitationBody(const std::string& deviceID, const std::string& code);
    // The user's own code: the first user row's, or empty.
    static std::string ownInvitationCode();
    // The friend's box once registered: "registered", or 登録済み / とうろくずみ.
    static std::string registeredText(int languageId, bool kanjiMode);

    void editBoxEditingDidBegin(engine::EditBox* box) override;
    void editBoxTextChanged(engine::EditBox* box, const std::string& text) override;
    void editBoxEditingDidEnd(engine::EditBox* box) override;
    void editBoxReturn(engine::EditBox* box) override;

    engine::EditBox* ownCodeBox() const { return ownCode_.get(); }
    engine::EditBox* friendCodeBox() const { return friendCode_.get(); }

private:
    void setUIByLanguage(int languageId, bool kanjiMode);
    void pressCancel() override;
    void pressRegister() override;
    void setSpritesVisible(bool visible) override;
    void applyOpacity() override;
    static bool isRegistered();

    InvitationRegistrationLayerDelegate* delegate_ = nullptr; // not owned
    std::string ownCodeText_; // what the own-code box always shows
    engine::Ptr<engine::EditBox> ownCode_;
    engine::Ptr<engine::EditBox> friendCode_;
};

} // namespace layer
