#pragma once

#include <vector>

#include "engine/LayerColor.h"
#include "layer/dialog/DialogLayout.h"
#include "layer/dialog/OverlayFade.h"

namespace layer {

class PointPresentLayerDelegate {
public:
    // The banner's kinds.
    enum TYPE : int { Login = 0, Invitation = 1, Reading = 2 };
    virtual ~PointPresentLayerDelegate() = default;
    virtual void pointPresentCallbackDone(int type) = 0;
};

// The bonus banner that announces points: the kind's picture ("bonus_login.png",
// "bonus_invite.png", "bonus_read.png"; tag 1, z 1) over the main picture "bonus_main.png"
// (tag 2, z 2), both localized, over a white veil. Its host starts it without focus, lets
// the guide speak beside it, then gives it the focus: the first touch that begins anywhere
// then reports pointPresentCallbackDone once, and the host finishes it.
class PointPresentLayer : public engine::LayerColor {
public:
    enum : int {
        kTagKindPicture = 1,
        kTagMainPicture = 2,
    };

    static engine::Ptr<PointPresentLayer> create(int type);
    bool init(int type);

    // Not owned.
    void setDelegate(PointPresentLayerDelegate* delegate) { delegate_ = delegate; }

    // Shows the banner; immediate: at full strength in the first frame, else over 0.3 s.
    // Focus is left as it was (hosts give it once the guide has spoken).
    void start(bool immediate);
    void finish();
    void setFocus(bool focus);
    void setUIByLanguage(int languageId, bool kanjiMode);

    void onTouchesBegan(const std::vector<engine::Touch*>& touches) override;
    void update(float dt) override;

    int type() const { return type_; }
    bool isShowing() const { return fade_.isShowing(); }
    bool hasFocus() const { return focus_; }
    float fadeTime() const { return fade_.time(); }

    // The kind's picture name.
    static const char* kindPicture(int type);

private:
    void setSpritesVisible(bool visible);
    void applyOpacity();

    PointPresentLayerDelegate* delegate_ = nullptr; // not owned
    int type_ = 0;
    dialog::OverlayFade fade_;
    dialog::BuiltLanguage built_;
    bool focus_ = false;
    bool reported_ = false; // the touch of this showing has been reported
};

} // namespace layer
