#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine/Node.h"

namespace layer::dialog {

// The 0.3 s fade the overlays share: shown (fading in or in), or not (fading out or out),
// and how far into the fade it is. The owner says which of its nodes fade and how far the
// veil goes; the fade only keeps the time and sets the opacities.
class OverlayFade {
public:
    // Starts fading in, or turns a fade-out round from where it is.
    void show() { showing_ = true; }
    // Starts fading out, or turns a fade-in round from where it is.
    void hide() { showing_ = false; }
    // At full strength at once (the next frames keep it there while shown).
    void complete();

    bool isShowing() const { return showing_; }
    // Seconds into the fade, 0..0.3.
    float time() const { return time_; }

    // One frame. Returns true when a fade-out has just run past 0: the pictures are to be
    // hidden.
    bool step(float dt);

    // The opacity now of a node that ends at `full`.
    uint8_t opacity(int full) const;
    // The veil to veilOpacity and each picture to 255 at the current time (nulls skipped).
    void apply(engine::Node& veil, int veilOpacity,
               std::initializer_list<engine::Node*> pictures) const;
    void applyToPictures(std::initializer_list<engine::Node*> pictures) const;

private:
    bool showing_ = false;
    float time_ = 0;
};

// Shows or hides each node (nulls skipped), in the order given.
void setNodesVisible(std::initializer_list<engine::Node*> nodes, bool visible);

} // namespace layer::dialog
