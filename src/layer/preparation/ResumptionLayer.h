#pragma once

#include "engine/LayerColor.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "layer/dialog/DialogLayout.h"
#include "layer/dialog/OverlayFade.h"

namespace layer {

// Told whether the child chose to resume a suspended story or to start it again.
class ResumptionLayerDelegate {
public:
    virtual ~ResumptionLayerDelegate() = default;
    virtual void resumptionCallbackResume() = 0;
    virtual void resumptionCallbackStart() = 0;
};

// Asks, for a story whose reading was suspended, whether to go on where the child stopped
// or to start from the beginning. Created once, hidden; start fades it in, finish fades
// it out. The buttons only report to the delegate; the owner calls finish() itself.
class ResumptionLayer : public engine::LayerColor {
public:
    enum : int {
        kTagWindow = 1,
        kTagMessage = 2,
        kTagStart = 3,
        kTagResume = 4,
        kTagMenu = 5,
    };

    static engine::Ptr<ResumptionLayer> create();
    bool init() override;

    // Not owned.
    void setDelegate(ResumptionLayerDelegate* delegate) { delegate_ = delegate; }

    void start();
    // Fades out; the buttons stop answering at once.
    void finish();
    void setFocus(bool focus);
    void setAllMenuTouchEnable(bool enable);
    void setSpritesVisible(bool visible);
    // Rebuilds the buttons and the message for a language id and kanji mode, unless they
    // were last built for the same Japanese language and mode.
    void setUIByLanguage(int languageId, bool kanjiMode);

    void update(float dt) override;

    void menuCallbackResume();
    void menuCallbackStart();

    bool isShowing() const { return fade_.isShowing(); }
    float fadeTime() const { return fade_.time(); }
    bool hasFocus() const { return focus_; }
    bool areSpritesVisible() const { return spritesVisible_; }
    engine::MenuItemImage* resumeItem() const { return resumeItem_.get(); }
    engine::MenuItemImage* startItem() const { return startItem_.get(); }

private:
    void applyOpacity();

    ResumptionLayerDelegate* delegate_ = nullptr; // not owned
    dialog::OverlayFade fade_;
    bool spritesVisible_ = false;
    dialog::BuiltLanguage built_; // the buttons' and the message's
    bool focus_ = false;
    engine::Ptr<engine::MenuItemImage> resumeItem_;
    engine::Ptr<engine::MenuItemImage> startItem_;
};

} // namespace layer
