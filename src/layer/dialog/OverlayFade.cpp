/*
 * Applies the shared fade arithmetic to one overlay's own time and direction: step moves the time
 * each frame, and apply turns it into opacities for the nodes the owner passes in.
 */
#include "layer/dialog/OverlayFade.h"

#include "layer/dialog/DialogLayout.h"

namespace layer::dialog {

void OverlayFade::complete() {
    // Leaves the direction alone: if the overlay is not shown, the next step begins fading out
    // from here.
    time_ = kFadeSeconds;
}

bool OverlayFade::step(float dt) {
    return stepFade(time_, dt, showing_);
}

uint8_t OverlayFade::opacity(int full) const {
    return fadeOpacity(time_, full);
}

void OverlayFade::apply(engine::Node& veil, int veilOpacity,
                        std::initializer_list<engine::Node*> pictures) const {
    veil.setOpacity(opacity(veilOpacity));
    applyToPictures(pictures);
}

void OverlayFade::applyToPictures(std::initializer_list<engine::Node*> pictures) const {
    const uint8_t value = opacity(255);
    for (engine::Node* picture : pictures) {
        if (picture) {
            picture->setOpacity(value);
        }
    }
}

void setNodesVisible(std::initializer_list<engine::Node*> nodes, bool visible) {
    for (engine::Node* node : nodes) {
        if (node) {
            node->setVisible(visible);
        }
    }
}

} // namespace layer::dialog
