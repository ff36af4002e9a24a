#pragma once

#include "engine/LayerColor.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "layer/dialog/DialogLayout.h"
#include "layer/dialog/OverlayFade.h"

namespace layer {

// Told that the child closed the credits; the owner calls finish().
class CreditLayerDelegate {
public:
    virtual ~CreditLayerDelegate() = default;
    virtual void creditCallbackClose() = 0;
};

// The credits: one picture naming what the book is made with (its libraries and their
// licences, the fonts, the voices) and a close button. Nothing here leaves the child's
// world, so there is no gate.
//
// Created once and kept hidden; start fades it in over 0.3 s, finish fades it out (the
// close button stops answering at once). It blocks no touches below it: the owner takes
// the focus from its own menus meanwhile.
class CreditLayer : public engine::LayerColor {
public:
    // Children, by tag.
    enum : int {
        kTagPicture = 1,   // the localized "frame_credit.png" (z 1)
        kTagCloseItem = 2, // in the menu
        kTagMenu = 10,     // z 2, at (-0.5, -0.5)
    };

    static engine::Ptr<CreditLayer> create();
    bool init() override;

    // Not owned.
    void setDelegate(CreditLayerDelegate* delegate) { delegate_ = delegate; }

    void start();
    void finish();
    // Rebuilds the picture and the button for a language id (1 Japanese, 2 other) and
    // kanji mode, unless they were last built for the same.
    void setUIByLanguage(int languageId, bool kanjiMode);

    void update(float dt) override;

    void menuCallbackClose();

    bool isShowing() const { return fade_.isShowing(); }
    engine::Menu* menu() const;
    engine::MenuItemImage* closeItem() const { return closeItem_.get(); }

public:
    CreditLayer() = default;

private:
    void setSpritesVisible(bool visible);
    void applyOpacity();

    CreditLayerDelegate* delegate_ = nullptr; // not owned
    dialog::OverlayFade fade_;
    dialog::BuiltLanguage built_; // the picture's and the button's
    engine::Ptr<engine::MenuItemImage> closeItem_;
};

} // namespace layer
