/*
 * Offers to tell others about one story on Twitter or Facebook, with the parental gate between the
 * button and the post. start() remembers the story's ids and opens the window; a service button
 * gives up the focus and starts the gate with a kind, and the gate's answer comes back through the
 * two parentalControl callbacks. On OK the message is built from the remembered ids and handed to
 * the host. The fade in fade_ is advanced by update(), which also hides the window at the end of
 * finish(). The close button only tells the delegate, so the window stays until its owner calls
 * finish().
 */
#include "layer/sns/ContributionPreparationLayer.h"

#include <optional>

#include "database/Statement.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "general/FormatFill.h"
#include "general/General.h"
#include "platform/PlatformInterface1.h"
#include "platform/PlatformInterface3.h"
#include "platform/ServerDomain.h"

namespace layer {

namespace {

// Every post about the book carries it.
constexpr const char* kHashtag = "#plumexfolk";

// Boxes are given by their edges (left, top, right, bottom), not by sizes: {10, 61, 92, 87} is a
// button 82 wide and 26 high.
struct ContributionLayout {
    dialog::Box window; // on the screen; its top-left corner is the origin of the rest
    dialog::Box message;
    float fontSize;
    dialog::Box twitter;
    dialog::Box facebook;
    dialog::Box close;
};

// The question stands under the window picture's peach and its corner blossoms (the top
// fifth of the window), between them and the buttons.
std::optional<ContributionLayout> contributionLayout(int resolutionClass) {
    // Classes 0 and 1 share one 200 by 140 window and differ in its left edge: 140 makes it reach
    // from 140 to 340, 184 from 184 to 384.
    auto small = [](float x) {
        return ContributionLayout{{x, 80, x + 200, 220}, {8, 30, 192, 58},   10,
                                  {10, 61, 92, 87},      {108, 61, 190, 87}, {59, 99, 141, 125}};
    };
    switch (resolutionClass) {
    case 0:
        return small(140);
    case 1:
        return small(184);
    case 4:
        return ContributionLayout{{312, 224, 712, 504}, {16, 60, 384, 117},   20,
                                  {20, 122, 184, 174},  {216, 122, 380, 174}, {118, 198, 282, 250}};
    case 6:
        return ContributionLayout{{414, 180, 864, 495}, {32, 66, 432, 130},   23,
                                  {22, 137, 207, 196},  {243, 137, 428, 196}, {132, 222, 318, 281}};
    // For such a class the children are still created, but they are given no position and the text
    // keeps font size 23 without fixed dimensions.
    default:
        return std::nullopt;
    }
}

} // namespace

engine::Ptr<ContributionPreparationLayer> ContributionPreparationLayer::create() {
    return engine::makeInitialized<ContributionPreparationLayer>();
}

bool ContributionPreparationLayer::init() {
    // The layer itself is the white veil behind the window; it starts with alpha 0 and gets its
    // opacity from applyOpacity().
    if (!dialog::initFullScreen(*this, engine::Color4B(255, 255, 255, 0))) {
        return false;
    }
    std::optional<ContributionLayout> l = contributionLayout(PlatformInterface1::resolution());
    std::optional<engine::Vec2> window, message;
    dialog::TextStyle style{23, engine::Size(), engine::TextHAlignment::Left,
                            engine::TextVAlignment::Center, dialog::kTextColor};
    if (l) {
        window = dialog::centerOf(l->window);
        message = dialog::centerOf(l->window.x1, l->window.y1, l->message);
        style.fontSize = l->fontSize;
        style.dimensions = dialog::sizeOf(l->message);
    }
    // A missing picture is only logged; init goes on with the text and the buttons.
    if (!dialog::addPicture(*this, dialog::kWindowPicture, window, 1, kTagWindow)) {
        engine::log("ContributionPreparationLayer: no picture %s", dialog::kWindowPicture);
    }
    // Created empty, since setUIByLanguage() below fills it. The label has to exist before that
    // call, which looks it up by tag.
    dialog::addText(*this, "", style, message, 2, kTagLabel);
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());

    gate_ = ParentalControlLayer::create();
    // Both service buttons use gate_ without a check, so a layer without its gate must not come
    // into use.
    if (!gate_) {
        return false;
    }
    gate_->setDelegate(this);
    addChild(gate_, 4, kTagParentalControl);

    // Everything was built on a visible layer, so it is hidden here until the first start().
    // finish() does not unschedule the update, because the fade-out depends on it.
    setSpritesVisible(false);
    applyOpacity();
    scheduleUpdate();
    return true;
}

// Looked up each time because setUIByLanguage() replaces the menu; a pointer kept across a rebuild
// would go stale.
engine::Menu* ContributionPreparationLayer::menu() const {
    return dynamic_cast<engine::Menu*>(getChildByTag(kTagMenu));
}

void ContributionPreparationLayer::setUIByLanguage(int languageId, bool kanjiMode) {
    if (built_.isSame(languageId, kanjiMode)) {
        return;
    }
    // The old menu has to go before a new one is added under the same tag, or menu() could find
    // the old one.
    removeChildByTag(kTagMenu);
    twitterItem_.reset();
    facebookItem_.reset();
    closeItem_.reset();
    built_ = {languageId, kanjiMode};

    if (auto* label = dynamic_cast<engine::Label*>(getChildByTag(kTagLabel))) {
        label->setString(general::localizedString("CONTRIBUTION_PREPARATION"));
    }
    // The sound first, the delegate or the gate last.
    twitterItem_ =
        dialog::localizedButton("bt_sns_twitter_0.png", "bt_sns_twitter_1.png", languageId,
                                kanjiMode, [this](engine::MenuItem*) { menuCallbackTwitter(); });
    facebookItem_ =
        dialog::localizedButton("bt_sns_fb_0.png", "bt_sns_fb_1.png", languageId, kanjiMode,
                                [this](engine::MenuItem*) { menuCallbackFacebook(); });
    closeItem_ =
        dialog::localizedButton("bt_pre_close_0.png", "bt_pre_close_1.png", languageId, kanjiMode,
                                [this](engine::MenuItem*) { menuCallbackClose(); });
    // The boxes count from the window's corner. In class 4 the Twitter box {20, 122, 184, 174} in
    // a window at (312, 224) covers 332 to 496 across and 346 to 398 down the screen.
    if (std::optional<ContributionLayout> l =
            contributionLayout(PlatformInterface1::resolution())) {
        dialog::placeOn(twitterItem_.get(), l->window.x1, l->window.y1, l->twitter);
        dialog::placeOn(facebookItem_.get(), l->window.x1, l->window.y1, l->facebook);
        dialog::placeOn(closeItem_.get(), l->window.x1, l->window.y1, l->close);
    }
    // The current focus_ is passed along because setFocus() reached only the menu that was just
    // removed.
    addChild(dialog::buttonMenu({{twitterItem_, kTagTwitterItem},
                                 {facebookItem_, kTagFacebookItem},
                                 {closeItem_, kTagCloseItem}},
                                focus_),
             3, kTagMenu);
    // New buttons join the window in the state it is in.
    dialog::setNodesVisible({twitterItem_.get(), facebookItem_.get(), closeItem_.get()},
                            isVisible());
    // The new pictures have not taken part in the fade so far; this gives them its present opacity
    // without waiting for the next update().
    applyOpacity();
}

// The ids are kept because the gate answers long after this call. The rebuild comes before
// setSpritesVisible() and setFocus(), which then work on the new buttons and menu instead of the
// ones it replaced.
void ContributionPreparationLayer::start(int packID, int storyID) {
    fade_.show();
    setColor(engine::Color3B::white());
    packID_ = packID;
    storyID_ = storyID;
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    setSpritesVisible(true);
    setFocus(true);
}

// The focus goes at once, so no button can be pressed while the window is still fading out.
void ContributionPreparationLayer::finish() {
    fade_.hide();
    setFocus(false);
}

void ContributionPreparationLayer::setFocus(bool focus) {
    focus_ = focus;
    setTouchEnabled(focus);
    if (engine::Menu* m = menu()) {
        m->setEnabled(focus);
    }
}

// The gate is not in the list: this layer opens and closes it through the gate's own start() and
// finish().
void ContributionPreparationLayer::setSpritesVisible(bool visible) {
    dialog::setNodesVisible({this, getChildByTag(kTagWindow), getChildByTag(kTagLabel),
                             twitterItem_.get(), facebookItem_.get(), closeItem_.get()},
                            visible);
}

void ContributionPreparationLayer::update(float dt) {
    // The isVisible() test keeps the hiding from being repeated on the frames after the fade-out.
    if (fade_.step(dt) && isVisible()) {
        setSpritesVisible(false);
    }
    applyOpacity();
}

void ContributionPreparationLayer::applyOpacity() {
    fade_.apply(*this, dialog::kVeilOpacity,
                {getChildByTag(kTagWindow), getChildByTag(kTagLabel), twitterItem_.get(),
                 facebookItem_.get(), closeItem_.get()});
}

// The focus is dropped before the gate opens, so the buttons beneath it stay dead; either answer
// of the gate brings it back. The kind passed here returns in parentalControlCallbackOK() and
// picks the service.
void ContributionPreparationLayer::menuCallbackTwitter() {
    general::playSystemSE(general::SystemSEDecide);
    setFocus(false);
    gate_->start(GateTwitter);
}

void ContributionPreparationLayer::menuCallbackFacebook() {
    general::playSystemSE(general::SystemSEDecide);
    setFocus(false);
    gate_->start(GateFacebook);
}

void ContributionPreparationLayer::menuCallbackClose() {
    general::playSystemSE(general::SystemSECancel);
    if (delegate_) {
        delegate_->contributionPreparationCallbackClose();
    }
}

// The kind does not matter here: both services lead back to the same open window.
void ContributionPreparationLayer::parentalControlCallbackCancel(int) {
    gate_->finish();
    setFocus(true);
}

void ContributionPreparationLayer::parentalControlCallbackOK(int kind) {
    gate_->finish();
    setFocus(true);
    // A story without a title still gets its post, with nothing in the title's place.
    const std::string title = general::storyTitle(packID_, storyID_).value_or("");
    if (kind == GateTwitter) {
        PlatformInterface3::callTwitter(twitterMessage(title, snsLinkURL()));
    } else if (kind == GateFacebook) {
        const std::string message =
            facebookMessage(title, snsLinkURL(), facebookPreset(packID_, storyID_));
        engine::log("facebook message is %s", message.c_str());
        PlatformInterface3::openFacebookSessionWithMessage(message);
    }
}

std::string ContributionPreparationLayer::twitterMessage(const std::string& title,
                                                         const std::string& link) {
    return general::fillText(general::localizedString("TWITTER_MESSAGE_TEMPLATE"), title) + " " +
           link + " " + kHashtag;
}

// The preset is joined on after the filling, so a "%s" inside a story's own text is not replaced.
std::string ContributionPreparationLayer::facebookMessage(const std::string& title,
                                                          const std::string& link,
                                                          const std::string& preset) {
    return general::fillText(general::localizedString("FACEBOOK_MESSAGE_TEMPLATE"), title) + " " +
           link + " " + preset;
}

std::string ContributionPreparationLayer::facebookPreset(int packID, int storyID) {
    // All three values are integers written through %d, so nothing in the statement needs quoting.
    const std::string sql = database::formatSql(
        "SELECT facebook_preset FROM s_story_contents WHERE pack_id=%d AND story_id=%d AND "
        "language_id=%d ",
        packID, storyID, general::getLocalizedAppLanguageID());
    engine::log("%s", sql.c_str());
    // No text found means an empty preset; the post then carries just the sentence and the link.
    return database::queryText(sql).value_or("");
}

} // namespace layer
