#pragma once

#include <string>

#include "engine/LayerColor.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "layer/dialog/DialogLayout.h"
#include "layer/dialog/OverlayFade.h"

namespace layer {

// Told which answer was chosen, with the kind given to start.
class YesNoLayerDelegate {
public:
    virtual ~YesNoLayerDelegate() = default;
    virtual void yesNoLayerCallbackYes(int kind) = 0;
    virtual void yesNoLayerCallbackNo(int kind) = 0;
};

// A yes/no question over a white veil. Created once and kept hidden; start fades it in
// over 0.3 s and finish fades it out. It blocks no touches below it: the owner takes the
// focus from its own menus while the question is up, gives it back in the callback and
// calls finish() itself.
//
// finish() also switches the buttons off, so a second tap during the fade-out cannot
// answer the same question twice.
class YesNoLayer : public engine::LayerColor {
public:
    // Children, by tag.
    enum : int {
        kTagBackground = 1, // the window picture (z 1)
        kTagLabel = 2,      // the text (z 2)
        kTagYesItem = 3,    // in the menu
        kTagNoItem = 4,     // in the menu
        kTagMenu = 5,       // z 3, at (-0.5, -0.5): its items sit at screen positions
    };

    static engine::Ptr<YesNoLayer> create();
    bool init() override;

    // Not owned.
    void setDelegate(YesNoLayerDelegate* delegate) { delegate_ = delegate; }

    // Shows the question. A null text shows an empty window.
    void start(int kind, const char* text);
    void start(int kind, const std::string& text) { start(kind, text.c_str()); }
    void finish();

    // Touch input and the buttons on or off.
    void setFocus(bool focus);
    // The layer, the window, the text and both buttons.
    void setSpritesVisible(bool visible);
    // Rebuilds the buttons for a language id (1 Japanese, 2 other) and kanji mode, unless
    // they were last built for the same language and, in Japanese, the same mode.
    void setUIByLanguage(int languageId, bool kanjiMode);

    void update(float dt) override;

    bool isShowing() const { return fade_.isShowing(); }
    float fadeTime() const { return fade_.time(); }
    int kind() const { return kind_; }
    engine::Menu* menu() const;
    engine::MenuItemImage* yesItem() const { return yesItem_.get(); }
    engine::MenuItemImage* noItem() const { return noItem_.get(); }

private:
    void applyOpacity();

    YesNoLayerDelegate* delegate_ = nullptr; // not owned
    dialog::OverlayFade fade_;
    int kind_ = 0;                // given to start, handed back in the callbacks
    dialog::BuiltLanguage built_; // the buttons' (never built at first)
    bool focus_ = false;          // whether the buttons answer
    engine::Ptr<engine::MenuItemImage> yesItem_;
    engine::Ptr<engine::MenuItemImage> noItem_;
};

} // namespace layer
