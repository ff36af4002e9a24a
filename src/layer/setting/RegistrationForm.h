#pragma once

#include <optional>

#include "engine/EditBox.h"
#include "engine/LayerColor.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "layer/dialog/DialogLayout.h"
#include "layer/dialog/OverlayFade.h"

namespace layer {

// What the account registration and the invitation forms share: the white veil and the
// window picture in the reader's language, the cancel and register buttons in one menu,
// the 0.3 s fade in and out, the focus, and one request on its way at a time. Each form
// adds its edit boxes, what register sends and what the answer means.
class RegistrationForm : public engine::LayerColor, public engine::EditBoxDelegate {
public:
    // The children both forms have, by tag (the window at z 1; the buttons in the menu).
    enum : int {
        kTagWindow = 1,
        kTagCancel = 5,
        kTagRegister = 6,
    };

    // Fades the form out; it stops taking input at once.
    void finish();
    // The menu and what else of the form takes input.
    virtual void setFocus(bool focus) = 0;
    void update(float dt) override;

    bool isShowing() const { return fade_.isShowing(); }
    bool hasFocus() const { return focus_; }
    bool isWaiting() const { return waiting_; }
    engine::Menu* menu() const;
    engine::MenuItemImage* cancelItem() const { return cancel_.get(); }
    engine::MenuItemImage* registerItem() const { return register_.get(); }

protected:
    // Where the window stands on the screen and the two buttons relative to its top-left
    // corner, in top-down screen coordinates.
    struct Frame {
        dialog::Box window, cancel, registerButton;
    };

    // The window's picture (localized when built), the menu's tag and z-order.
    RegistrationForm(const char* windowPicture, int menuTag, int menuZ)
        : windowPicture_(windowPicture), menuTag_(menuTag), menuZ_(menuZ) {}

    // The veil white and fading in.
    void startFade();
    // Builds the window picture and the buttons for a language, unless they were last
    // built for it: cancel (sounds cancel, then pressCancel), register (sounds decide, then
    // pressRegister) and the form's extra button, in one menu that answers while the form
    // has the focus. With no frame for the resolution class nothing is placed. The pictures
    // join the form in the state it is in. False when nothing was built.
    bool buildForLanguage(int languageId, bool kanjiMode, const std::optional<Frame>& frame);

    virtual void pressCancel() = 0;
    virtual void pressRegister() = 0;
    // A third button for the menu, made anew with the others; none by default.
    virtual dialog::MenuButton extraButton(int languageId, bool kanjiMode,
                                           const std::optional<Frame>& frame);
    virtual void setSpritesVisible(bool visible) = 0;
    // The veil and every picture at the fade's opacity now.
    virtual void applyOpacity() = 0;

    dialog::OverlayFade fade_;
    bool focus_ = false;
    bool waiting_ = false; // a request is on its way
    engine::Ptr<engine::MenuItemImage> cancel_;
    engine::Ptr<engine::MenuItemImage> register_;

private:
    const char* windowPicture_;
    int menuTag_;
    int menuZ_;
    dialog::BuiltLanguage built_;
};

} // namespace layer
