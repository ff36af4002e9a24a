/*
 * Fades a two-picture bonus banner in over a white veil and reports the first touch that begins
 * while it has the focus. init builds the pictures hidden; start rearms the report, rebuilds the
 * pictures if the language changed and shows them; finish drops the focus and begins the fade-out.
 * update moves the fade on frame by frame and hides the nodes at its end. Layer and pictures share
 * fade_, so whatever replaces a picture has to reapply the opacity.
 */
#include "layer/point/PointPresentLayer.h"

#include <optional>

#include "engine/Log.h"
#include "engine/Sprite.h"
#include "general/General.h"
#include "platform/PlatformInterface1.h"

namespace layer {

namespace {

struct BannerLayout {
    dialog::Box kind;
    dialog::Box main;
};

// In each row both boxes have the same x range and meet at one edge, so the pictures join without
// a gap: class 0 joins them at y 91. Another class gives no layout, and the pictures are then
// added without a position.
std::optional<BannerLayout> bannerLayout(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
        return BannerLayout{{85, 43, 394, 91}, {85, 91, 394, 251}};
    case 1:
        return BannerLayout{{129, 43, 438, 91}, {129, 91, 438, 251}};
    case 4:
        return BannerLayout{{202, 150, 820, 246}, {202, 246, 820, 566}};
    case 6:
        return BannerLayout{{293, 97, 987, 205}, {293, 205, 987, 563}};
    default:
        return std::nullopt;
    }
}

} // namespace

// Login has no case of its own: it and an unknown type, such as 7, take the login picture.
const char* PointPresentLayer::kindPicture(int type) {
    switch (type) {
    case PointPresentLayerDelegate::Invitation:
        return "bonus_invite.png";
    case PointPresentLayerDelegate::Reading:
        return "bonus_read.png";
    default:
        return "bonus_login.png";
    }
}

engine::Ptr<PointPresentLayer> PointPresentLayer::create(int type) {
    return engine::makeInitialized<PointPresentLayer>(type);
}

bool PointPresentLayer::init(int type) {
    if (!dialog::initFullScreen(*this, engine::Color4B(255, 255, 255, 0))) {
        return false;
    }
    // Set before the pictures are built, since setUIByLanguage picks the kind's picture from it.
    type_ = type;
    setTouchMode(TouchMode::AllAtOnce);
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    setSpritesVisible(false);
    scheduleUpdate();
    return true;
}

void PointPresentLayer::setUIByLanguage(int languageId, bool kanjiMode) {
    if (built_.isSame(languageId, kanjiMode)) {
        return;
    }
    built_ = {languageId, kanjiMode};
    removeChildByTag(kTagKindPicture);
    removeChildByTag(kTagMainPicture);
    const engine::LanguageType language = dialog::languageType(languageId);
    std::optional<BannerLayout> layout = bannerLayout(PlatformInterface1::resolution());
    const auto add = [&](const char* name, std::optional<dialog::Box> box, int tag) {
        const std::string file =
            general::localizedFileNameByLocalizedInfo(name, language, kanjiMode);
        engine::Ptr<engine::Sprite> picture = engine::Sprite::create(file);
        if (!picture) {
            engine::log("PointPresentLayer: no picture %s", file.c_str());
            return;
        }
        if (box) {
            picture->setPosition(dialog::centerOf(*box));
        }
        // The language can change while the banner shows, so a new picture takes the layer's
        // current visibility.
        picture->setVisible(isVisible());
        addChild(picture, tag, tag);
    };
    add(kindPicture(type_), layout ? std::optional(layout->kind) : std::nullopt, kTagKindPicture);
    add("bonus_main.png", layout ? std::optional(layout->main) : std::nullopt, kTagMainPicture);
    applyOpacity();
}

void PointPresentLayer::start(bool immediate) {
    fade_.show();
    if (immediate) {
        fade_.complete();
    }
    reported_ = false;
    setColor(engine::Color3B::white());
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    setSpritesVisible(true);
    applyOpacity();
}

void PointPresentLayer::finish() {
    fade_.hide();
    setFocus(false);
}

void PointPresentLayer::setFocus(bool focus) {
    focus_ = focus;
    setTouchEnabled(focus);
}

void PointPresentLayer::onTouchesBegan(const std::vector<engine::Touch*>& touches) {
    if (!focus_ || reported_ || touches.empty()) {
        return;
    }
    // Set before the delegate is called, so that a touch arriving during the callback is not
    // reported again; start clears it.
    reported_ = true;
    if (delegate_) {
        delegate_->pointPresentCallbackDone(type_);
    }
}

void PointPresentLayer::setSpritesVisible(bool visible) {
    dialog::setNodesVisible({this, getChildByTag(kTagKindPicture), getChildByTag(kTagMainPicture)},
                            visible);
}

void PointPresentLayer::update(float dt) {
    // The isVisible check keeps the hiding to once after the fade has ended.
    if (fade_.step(dt) && isVisible()) {
        setSpritesVisible(false);
    }
    applyOpacity();
}

void PointPresentLayer::applyOpacity() {
    fade_.apply(*this, dialog::kVeilOpacity,
                {getChildByTag(kTagKindPicture), getChildByTag(kTagMainPicture)});
}

} // namespace layer
