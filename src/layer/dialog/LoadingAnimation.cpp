/*
 * Builds and runs the frame loop of a loading picture. replace puts a fresh sprite in the parent
 * and notes its language; start creates the loop from that noted language the first time it is
 * needed, and stop halts it but keeps it for the next start. The loop is thus tied to the current
 * picture and is dropped when replace swaps it.
 */
#include "layer/dialog/LoadingAnimation.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/Actions.h"
#include "engine/Animation.h"
#include "general/Language.h"
#include "layer/dialog/DialogLayout.h"
#include "platform/PlatformInterface1.h"

namespace layer {

namespace {

std::optional<dialog::Box> characterBox(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
        return dialog::Box{333, 279, 468, 308};
    case 1:
        return dialog::Box{417, 279, 552, 308};
    case 4:
        return dialog::Box{712, 686, 982, 744};
    case 6:
        return dialog::Box{939, 626, 1243, 692};
    default:
        return std::nullopt;
    }
}

} // namespace

engine::Ptr<engine::Action> createLoadingAnimation(int languageId, bool kanjiMode) {
    constexpr int kFrameCount = 3;
    constexpr float kFrameSeconds = 0.3f;
    const engine::LanguageType language = dialog::languageType(languageId);
    std::vector<std::string> files;
    for (int i = 1; i <= kFrameCount; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "mc_loading_%02d.png", i);
        files.push_back(general::localizedFileNameByLocalizedInfo(name, language, kanjiMode));
    }
    engine::Ptr<engine::Animation> frames =
        engine::Animation::createWithFiles(files, kFrameSeconds);
    // Without frames there is nothing to repeat; the null tells start to leave the sprite still.
    if (!frames || frames->getFrames().empty()) {
        return nullptr;
    }
    // Off, so that a stopped sprite stays on the frame it shows.
    frames->setRestoreOriginalFrame(false);
    return engine::RepeatForever::create(engine::Animate::create(frames));
}

engine::Sprite* LoadingCharacter::replace(engine::Node& parent, int tag, int languageId,
                                          bool kanjiMode, bool visible, bool loop) {
    // Must come before the reset, because stop needs animation_ to tell which action to halt. A
    // missing child casts to null, which stop ignores.
    stop(dynamic_cast<engine::Sprite*>(parent.getChildByTag(tag)));
    animation_.reset();
    parent.removeChildByTag(tag);
    // Set before start can run, since the loop is built from it.
    built_ = {languageId, kanjiMode};

    engine::Ptr<engine::Sprite> sprite =
        engine::Sprite::create(general::localizedFileNameByLocalizedInfo(
            "mc_loading_01.png", dialog::languageType(languageId), kanjiMode));
    if (!sprite) {
        return nullptr;
    }
    if (std::optional<dialog::Box> box = characterBox(PlatformInterface1::resolution())) {
        sprite->setPosition(dialog::centerOf(*box));
    }
    sprite->setVisible(visible);
    parent.addChild(sprite, tag, tag);
    if (loop) {
        start(sprite.get());
    }
    return sprite.get();
}

void LoadingCharacter::start(engine::Sprite* sprite) {
    if (!sprite) {
        return;
    }
    if (!animation_) {
        animation_ = createLoadingAnimation(built_.languageId, built_.kanjiMode);
        // A failed build leaves animation_ null, so the next start tries again.
        if (!animation_) {
            return;
        }
    }
    // A second start must not run the loop twice over.
    sprite->stopAction(animation_.get());
    sprite->runAction(animation_);
}

void LoadingCharacter::stop(engine::Sprite* sprite) {
    if (sprite && animation_) {
        sprite->stopAction(animation_.get());
    }
}

} // namespace layer
