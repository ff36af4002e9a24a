#pragma once

#include <string>

#include "engine/LayerColor.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "layer/dialog/DialogLayout.h"
#include "layer/dialog/OverlayFade.h"

namespace layer {

// Told which button of the message box was pressed, with the kind given to start.
class ErrorMessageLayerDelegate {
public:
    virtual ~ErrorMessageLayerDelegate() = default;
    virtual void errorMessageLayerCallbackOk(int kind) = 0;
    virtual void errorMessageLayerCallbackNo(int kind) = 0;
};

// A message box over a white veil: the owner's text and either a single OK button
// (start) or a yes/no pair (startConfirmType). Created once and kept hidden; each start
// fades it in over 0.3 s and finish fades it out again. It blocks no touches below it:
// the owner takes the focus from its own menus while the box is up and gives it back in
// the callback, and it calls finish() itself (a callback does not close the box).
class ErrorMessageLayer : public engine::LayerColor {
public:
    // Children, by tag (the tag is also the z-order).
    enum : int {
        kTagBackground = 1, // the window picture
        kTagLabel = 2,      // the text
        kTagYesMenu = 3,    // the yes button, alone as the OK button in mode 1
        kTagNoMenu = 4,
    };
    enum : int {
        kModeOk = 1,    // one OK button
        kModeYesNo = 2, // yes and no
    };

    static engine::Ptr<ErrorMessageLayer> create();
    // The layout of the resolution class, the buttons of the current language, hidden,
    // and the per-frame fade scheduled.
    bool init() override;

    // Not owned.
    void setDelegate(ErrorMessageLayerDelegate* delegate) { delegate_ = delegate; }

    // Shows text with the OK button (mode 1). A null text shows an empty box.
    void start(int kind, const char* text);
    void start(int kind, const std::string& text) { start(kind, text.c_str()); }
    // Shows text with the yes and no buttons (mode 2).
    void startConfirmType(int kind, const char* text);
    void startConfirmType(int kind, const std::string& text) {
        startConfirmType(kind, text.c_str());
    }
    // Fades out; the buttons stop answering at once.
    void finish();

    // Touch input and both buttons on or off.
    void setFocus(bool focus);
    void setAllMenuTouchEnable(bool enable);
    // The layer, the window, the text and the buttons the mode shows.
    void setSpritesVisible(bool visible);
    // Rebuilds the buttons for a language id (1 Japanese, 2 other) and kanji mode, unless
    // they were last built for the same language and, in Japanese, the same mode.
    void setUIByLanguage(int languageId, bool kanjiMode);

    void update(float dt) override;

    bool isShowing() const { return fade_.isShowing(); }
    float fadeTime() const { return fade_.time(); }
    int kind() const { return kind_; }
    int mode() const { return mode_; }
    // The buttons (null before the pictures could be loaded).
    engine::MenuItemImage* yesItem() const { return yesItem_.get(); }
    engine::MenuItemImage* noItem() const { return noItem_.get(); }

private:
    void show(int kind, const char* text, int mode);
    void placeButtons();
    void applyOpacity();
    engine::Menu* menu(int tag) const;

    ErrorMessageLayerDelegate* delegate_ = nullptr; // not owned
    dialog::OverlayFade fade_;
    int kind_ = 0;                // given to start, handed back in the callbacks
    int mode_ = kModeOk;          // kMode*
    dialog::BuiltLanguage built_; // the buttons' (never built at first)
    bool focus_ = false;          // whether the buttons answer
    engine::Ptr<engine::MenuItemImage> yesItem_;
    engine::Ptr<engine::MenuItemImage> noItem_;
};

} // namespace layer
