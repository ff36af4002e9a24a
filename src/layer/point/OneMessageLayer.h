#pragma once

#include <string>

#include "engine/LayerColor.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "layer/dialog/DialogLayout.h"
#include "layer/dialog/OverlayFade.h"

namespace layer {

// What the point notices share: one fixed message (a strings key) in the message window
// "btm_menu_window.png" (tag 1, z 1; the text tag 2, z 2) with one button "bt_pre_yes"
// (in its menu, tag 3, z 3) that plays a sound and tells the notice's delegate. Created
// once and hidden; start fades it in over 0.3 s, finish fades it out. It blocks no touches
// below it: the owner takes the focus from its own layers while the notice is up and calls
// finish() itself.
class OneMessageLayer : public engine::LayerColor {
public:
    enum : int {
        kTagWindow = 1,
        kTagLabel = 2,
        kTagMenu = 3,
    };

    bool init() override;

    // Shows the message in the current language, with focus.
    void start();
    // Fades out; the button stops answering at once.
    void finish();
    void setFocus(bool focus);
    void setUIByLanguage(int languageId, bool kanjiMode);

    void update(float dt) override;

    bool isShowing() const { return fade_.isShowing(); }
    bool hasFocus() const { return focus_; }
    float fadeTime() const { return fade_.time(); }
    engine::MenuItemImage* button() const { return button_.get(); }
    const std::string& messageKey() const { return messageKey_; }

protected:
    // The strings key of the message and the system sound of the button.
    OneMessageLayer(const char* messageKey, int sound) : messageKey_(messageKey), sound_(sound) {}
    // The button was pressed (its sound has played): tell the delegate.
    virtual void pressed() = 0;

private:
    void setSpritesVisible(bool visible);
    void applyOpacity();

    std::string messageKey_;
    int sound_;
    dialog::OverlayFade fade_;
    dialog::BuiltLanguage built_; // the button's and the message's
    bool focus_ = false;
    engine::Ptr<engine::MenuItemImage> button_;
};

} // namespace layer
