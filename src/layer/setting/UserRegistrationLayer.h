#pragma once

#include <string>

#include "engine/HttpClient.h"
#include "layer/setting/RegistrationForm.h"

namespace layer {

// Told how a registration went. The settings screen turns each into its message.
class UserRegistrationLayerDelegate {
public:
    virtual ~UserRegistrationLayerDelegate() = default;
    virtual void userRegistrationCallbackClose() = 0;
    virtual void userRegistrationCallbackRegisterButton() = 0;
    virtual void userRegistrationCallbackErrorNullUserName() = 0;
    virtual void userRegistrationCallbackErrorNullUserID() = 0;
    virtual void userRegistrationCallbackErrorNullPassword() = 0;
    virtual void userRegistrationCallbackSucceededNew() = 0;
    virtual void userRegistrationCallbackSucceededAdditional() = 0;
    virtual void userRegistrationCallbackFailedMax() = 0;
    virtual void userRegistrationCallbackFailedNGWord() = 0;
    virtual void userRegistrationCallbackFailedAuthentication() = 0;
    virtual void userRegistrationCallbackFailedOther() = 0;
    virtual void userRegistrationCallbackFailedOverwriting() = 0;
    virtual void userRegistrationCallbackFailedPasswordShortage() = 0;
    virtual void userRegistrationCallbackFailedPasswordCase() = 0;
};

// The form that ties the device to an account on the content server: user name, user id
// and password (hidden), at most 16 characters each. Once registered it shows the stored
// account read-only with a close button only. The register button sends "userRegist2.cgi";
// a full account answers with a token the settings screen may use (sendOverwritingData)
// after asking the parent. The account is stored only after the server accepted it, the
// password in protected storage; the password never reaches the log.
//
// Created once by the settings screen and kept hidden; start fades it in over 0.3 s and
// finish fades it out.
class UserRegistrationLayer : public RegistrationForm {
public:
    // Children, by tag, besides the window ("regist_frame_user.png") and the cancel and
    // register buttons.
    enum : int {
        kTagUserName = 2, // edit boxes (z 2, 3, 4)
        kTagUserID = 3,
        kTagPassword = 4,
        kTagClose = 7, // in the menu
        kTagMenu = 8,  // z 5, at (-0.5, -0.5)
    };
    static constexpr int kMaxLength = 16;

    static engine::Ptr<UserRegistrationLayer> create();
    UserRegistrationLayer();
    bool init() override;
    ~UserRegistrationLayer() override;

    // Not owned.
    void setDelegate(UserRegistrationLayerDelegate* delegate) { delegate_ = delegate; }

    // Opens the form; with reload the boxes are filled from the stored account.
    void start(bool reload);
    void setFocus(bool focus) override;
    void setSpritesVisible(bool visible) override;

    void sendRegistrationData();
    void sendOverwritingData();
    void onHttpRequestCompletedRegistration(const engine::HttpResponse& response);
    void onHttpRequestCompletedOverwriting(const engine::HttpResponse& response);
    // Reads a status-200 body and reports its outcome to the delegate.
    void analyzeRegistrationResult(const std::string& body);
    void analyzeOverwritingResult(const std::string& body);

    // The request bodies: every value percent-encoded as a form value.
    static std::string registrationBody(const std::string& deviceID, const std::string& name,
                                        const std::string& userID, const std::string& password);
    static std::string overwritingBody(const std::string& deviceID, const std::string& token);

    // EditBoxDelegate: each event is logged with the box's text, never the password's.
    void editBoxEditingDidBegin(engine::EditBox* box) override;
    void editBoxTextChanged(engine::EditBox* box, const std::string& text) override;
    void editBoxEditingDidEnd(engine::EditBox* box) override;
    void editBoxReturn(engine::EditBox* box) override;

    bool isRegistered() const { return registered_; }
    const std::string& overwriteToken() const { return overwriteToken_; }
    engine::EditBox* userNameBox() const { return userName_.get(); }
    engine::EditBox* userIDBox() const { return userID_.get(); }
    engine::EditBox* passwordBox() const { return password_.get(); }
    engine::MenuItemImage* closeItem() const { return close_.get(); }

private:
    void setUIByLanguage(int languageId, bool kanjiMode);
    void fillFromStoredAccount();
    void storeTypedAccount();
    void pressCancel() override;
    void pressRegister() override;
    // The close button, shown instead of cancel and register once registered.
    dialog::MenuButton extraButton(int languageId, bool kanjiMode,
                                   const std::optional<Frame>& frame) override;
    void send(const char* path, const std::string& body, const std::string& logged,
              void (UserRegistrationLayer::*handler)(const engine::HttpResponse&));
    // What the completion handlers share: the log lines, and the body of a 200 answer.
    static bool readAnswer(const engine::HttpResponse& response, std::string& body);
    void applyOpacity() override;

    UserRegistrationLayerDelegate* delegate_ = nullptr; // not owned
    bool registered_ = false;                           // a user name was stored at the last start
    std::string overwriteToken_; // line 2 of a "limit reached" answer
    engine::Ptr<engine::EditBox> userName_;
    engine::Ptr<engine::EditBox> userID_;
    engine::Ptr<engine::EditBox> password_;
    engine::Ptr<engine::MenuItemImage> close_;
};

} // namespace layer
