#pragma once

#include "engine/Action.h"
#include "engine/Node.h"
#include "engine/Ref.h"
#include "engine/Sprite.h"
#include "layer/dialog/DialogLayout.h"

namespace layer {

// The loading character's loop: the localized "mc_loading_01.png" to "mc_loading_03.png",
// 0.3 s a frame, repeating without end; none when the pictures are missing. Shared by the
// connecting sign and the story download.
engine::Ptr<engine::Action> createLoadingAnimation(int languageId, bool kanjiMode);

// The loading character of one overlay: its first picture, placed in the lower right corner
// of the resolution class, and its loop, built on first use and kept until the picture is
// replaced. The sprite is a child of the owner, which decides when it shows and animates.
class LoadingCharacter {
public:
    // Drops the sprite under `tag` in parent (stopping its loop) and the loop with it, and
    // adds the first picture for a language id (1 Japanese, 2 other) and kanji mode under
    // the same tag and z-order, shown or not, looping again if `loop`. Null (nothing added)
    // when the picture is missing.
    engine::Sprite* replace(engine::Node& parent, int tag, int languageId, bool kanjiMode,
                            bool visible, bool loop);
    // Runs the loop on the sprite (once, however often it is called); builds it on first use.
    void start(engine::Sprite* sprite);
    // Stops the loop on the frame it shows.
    void stop(engine::Sprite* sprite);

    // Whether a loop has been built (since the last replace).
    bool hasLoop() const { return static_cast<bool>(animation_); }
    // The picture's language (never built at first).
    const dialog::BuiltLanguage& built() const { return built_; }

private:
    engine::Ptr<engine::Action> animation_; // built once, reused
    dialog::BuiltLanguage built_;
};

} // namespace layer
