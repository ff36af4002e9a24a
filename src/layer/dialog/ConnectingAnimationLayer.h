#pragma once

#include "engine/Action.h"
#include "engine/LayerColor.h"
#include "engine/Sprite.h"
#include "layer/dialog/LoadingAnimation.h"
#include "layer/dialog/OverlayFade.h"

namespace layer {

// The "connecting" sign shown in a corner while a network request runs: a three-frame
// picture loop (0.3 s a frame) that fades in over 0.3 s on start and out over 0.3 s
// after finish. A transparent colour layer; it blocks no touches and has no delegate.
class ConnectingAnimationLayer : public engine::LayerColor {
public:
    enum : int { kTagLogo = 1 }; // the sprite (z 1)

    static engine::Ptr<ConnectingAnimationLayer> create();
    // The picture of the current language, hidden, the per-frame fade scheduled.
    bool init() override;

    void start();
    // Stops the loop on the frame it shows and fades out.
    void finish();
    // Replaces the picture (and drops the loop built from the old one) when the language
    // id (1 Japanese, 2 other) or the kanji mode differ from those of the current picture.
    void setUIByLanguage(int languageId, bool kanjiMode);
    // The layer and the picture.
    void setSpritesVisibile(bool visible);
    void setSpritesOpacity(unsigned char opacity);
    // The loop is built on first use from the localized "mc_loading_01.png" to
    // "mc_loading_03.png" and kept for later starts.
    void startLogoAnimation();
    void stopLogoAnimation();

    void update(float dt) override;

    // Between start and finish (Node::isRunning says whether the layer is on stage).
    bool isStarted() const { return fade_.isShowing(); }
    float fadeTime() const { return fade_.time(); }
    bool spritesVisible() const { return spritesVisible_; }
    engine::Sprite* logo() const;

private:
    dialog::OverlayFade fade_;   // shown between start and finish
    bool spritesVisible_ = true; // as last set by setSpritesVisibile
    LoadingCharacter character_; // the picture's language and its loop
};

} // namespace layer
