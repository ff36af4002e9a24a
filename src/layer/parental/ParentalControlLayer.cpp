/*
 * Names a random direction in a full-screen window and lets the user through when the last moment
 * of a swipe goes that way. start draws the direction, shows the nodes and takes the focus; the
 * touch handlers then keep a short path of timed points, and onTouchEnded has the tracker turn its
 * last step into a direction for isAccepted to judge. Pressing back or passing drops the focus
 * before the delegate is told, but leaves the window up. It goes away only after finish, when
 * update has run the fade to its end.
 */
#include "layer/parental/ParentalControlLayer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Touch.h"
#include "general/Language.h"
#include "general/SystemSound.h"
#include "platform/PlatformInterface1.h"

namespace layer {

namespace {

// Boxes hold two corners, not a corner and a size: the first window runs from (69, 78) to (414,
// 228), so it is 345 wide and 150 high.
struct GateLayout {
    dialog::Box window; // on the screen
    dialog::Box label;  // relative to the window's top-left corner
    float fontSize;
    dialog::Box back; // relative to the window's top-left corner
};

std::optional<GateLayout> gateLayout(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
        return GateLayout{{69, 78, 414, 228}, {126, 21, 317, 100}, 12, {176, 113, 268, 139}};
    // The same 345 by 150 window as class 0, moved 44 to the right (113 - 69), so the inner boxes
    // and the font size are the same too.
    case 1:
        return GateLayout{{113, 78, 458, 228}, {126, 21, 317, 100}, 12, {176, 113, 268, 139}};
    case 4:
        return GateLayout{{170, 220, 860, 520}, {252, 42, 634, 200}, 24, {352, 226, 536, 278}};
    case 6:
        return GateLayout{
            {253, 170.5f, 1033, 510.5f}, {286, 49, 716, 225}, 26, {398, 255, 605, 315}};
    default:
        // Callers must cope with no layout: init then passes unset positions and an empty label
        // size, and buildBackButton leaves the button unplaced.
        return std::nullopt;
    }
}

} // namespace

engine::Ptr<ParentalControlLayer> ParentalControlLayer::create() {
    return engine::makeInitialized<ParentalControlLayer>();
}

bool ParentalControlLayer::init() {
    if (!dialog::initFullScreen(*this, engine::Color4B(255, 255, 255, 0))) {
        return false;
    }
    // The touch handlers use the tracker without a null check, so it has to exist before the focus
    // can be turned on.
    touchInfo_ = general::MyTouchInfo::create();
    touchInfo_->setNoMoveDistance(kNoMoveDistance);
    requiredDirection_ = Up;
    setTouchMode(TouchMode::OneByOne);
    setSwallowsTouches(true);

    std::optional<GateLayout> layout = gateLayout(PlatformInterface1::resolution());
    std::optional<engine::Vec2> windowAt;
    std::optional<engine::Vec2> labelAt;
    if (layout) {
        windowAt = dialog::centerOf(layout->window);
        labelAt = dialog::centerOf(layout->window.x1, layout->window.y1, layout->label);
    }
    dialog::addPicture(*this, "frame_parental.png", windowAt, 1, kTagWindow);
    const dialog::TextStyle style{
        layout ? layout->fontSize : 26,
        layout ? dialog::sizeOf(layout->label) : engine::Size(),
        engine::TextHAlignment::Center,
        engine::TextVAlignment::Center,
        dialog::kTextColor,
    };
    // Empty for now; showMessage finds the label by its tag and fills it in on each start.
    dialog::addText(*this, "", style, labelAt, 1, kTagLabel);

    // Built before the next call so that the button is hidden along with the other nodes.
    buildBackButton(general::getLocalizedAppLanguageID(), general::kanjiMode());
    setSpritesVisible(false);
    scheduleUpdate();
    return true;
}

engine::Menu* ParentalControlLayer::menu() const {
    return dynamic_cast<engine::Menu*>(getChildByTag(kTagMenu));
}

// Each diagonal passes for both of its neighbours: DirectionUpRight is accepted when Up or Right
// is required. A tracker value that is not listed, or a required value outside 0-3, is refused.
bool ParentalControlLayer::isAccepted(int requiredDirection, int swipeDirection) {
    using T = general::MyTouchInfo;
    switch (requiredDirection) {
    case Up:
        return swipeDirection == T::DirectionUp || swipeDirection == T::DirectionUpRight ||
               swipeDirection == T::DirectionUpLeft;
    case Down:
        return swipeDirection == T::DirectionDown || swipeDirection == T::DirectionDownRight ||
               swipeDirection == T::DirectionDownLeft;
    case Left:
        return swipeDirection == T::DirectionUpLeft || swipeDirection == T::DirectionDownLeft ||
               swipeDirection == T::DirectionLeft;
    case Right:
        return swipeDirection == T::DirectionUpRight ||
               swipeDirection == T::DirectionDownRight || swipeDirection == T::DirectionRight;
    default:
        return false;
    }
}

std::string ParentalControlLayer::message(int languageId, int requiredDirection) {
    static const char* const kJapaneseWords[] = {"上", "下", "左", "右"};
    static const char* const kEnglishWords[] = {"up", "down", "left", "right"};
    // The word lists follow the order of Direction. A value outside 0-3 takes word 0, which keeps
    // the array read in bounds.
    const int d = requiredDirection >= 0 && requiredDirection < 4 ? requiredDirection : 0;
    // The words are put in by concatenation, never through a format of printf's.
    if (languageId == 1) {
        return std::string("【ペアレンタルコントロール】\n \n先へ進むには[") + kJapaneseWords[d] +
               "]に\nスワイプして下さい。";
    }
    return std::string("【Parental controls】\n \nSwipe to \"") + kEnglishWords[d] +
           "\" with a finger.";
}

// Replaces the button only when the language or the kanji mode differs from the last build, so
// start can call it every time at little cost.
void ParentalControlLayer::buildBackButton(int languageId, bool kanjiMode) {
    if (built_.isSame(languageId, kanjiMode)) {
        return;
    }
    removeChildByTag(kTagMenu);
    backItem_.reset();
    built_ = {languageId, kanjiMode};

    // The sound comes first; the delegate is told last, since it may finish or remove us.
    backItem_ = dialog::localizedButton("bt_menu_back_0.png", "bt_menu_back_1.png", languageId,
                                        kanjiMode, general::SystemSECancel, [this] {
                                            // Off at once, button and all: a second
                                            // press cannot give up twice.
                                            tracking_ = false;
                                            setFocus(false);
                                            if (delegate_) {
                                                delegate_->parentalControlCallbackCancel(kind_);
                                            }
                                        });
    if (std::optional<GateLayout> layout = gateLayout(PlatformInterface1::resolution())) {
        dialog::placeOn(backItem_.get(), layout->window.x1, layout->window.y1, layout->back);
    }
    // A rebuild can happen while the gate is hidden or shown, so the new button takes its
    // visibility from the layer, its menu takes the stored focus_, and applyOpacity gives it the
    // present state of the fade.
    dialog::setNodesVisible({backItem_.get()}, isVisible());
    addChild(dialog::buttonMenu({{backItem_, kTagBackItem}}, focus_), 2, kTagMenu);
    applyOpacity();
}

void ParentalControlLayer::start(int kind) {
    fade_.show();
    setColor(engine::Color3B::white());
    kind_ = kind;

    srand48(long(std::time(nullptr)));
    // lrand48 never returns a negative number, so the remainder is 0-3 and matches Direction.
    requiredDirection_ = int(lrand48() % 4);
    engine::log("ParentalControl / start :: direction is %d", requiredDirection_);

    // The language may have changed since the last build. The message is written afterwards
    // because it needs the direction drawn above.
    buildBackButton(general::getLocalizedAppLanguageID(), general::kanjiMode());
    showMessage();

    // A flag left over from an earlier touch would make onTouchBegan refuse every new one.
    tracking_ = false;
    setSpritesVisible(true);
    setFocus(true);
}

// Rewrites the label as well, so the word on the screen and the direction being judged stay the
// same.
void ParentalControlLayer::setRequiredDirection(int direction) {
    requiredDirection_ = direction;
    showMessage();
}

void ParentalControlLayer::showMessage() {
    const std::string text = message(general::getLocalizedAppLanguageID(), requiredDirection_);
    if (auto* label = dynamic_cast<engine::Label*>(getChildByTag(kTagLabel))) {
        label->setString(text);
    }
    engine::log("****** parentalControl / text is %s", text.c_str());
}

// Only begins the fade-out; the nodes stay visible until update hides them. With tracking_
// cleared, a finger still down can no longer pass the gate when it is lifted.
void ParentalControlLayer::finish() {
    fade_.hide();
    tracking_ = false;
    setFocus(false);
}

// Leaves tracking_ alone: a touch already being followed ends normally, and onTouchEnded checks
// focus_ before judging it. The value is also stored for buildBackButton, which hands it to a new
// menu.
void ParentalControlLayer::setFocus(bool focus) {
    focus_ = focus;
    setTouchEnabled(focus);
    // Keys stop here and do nothing: no key passes the gate, gives up or reaches what is under.
    setKeyboardEnabled(focus);
    if (engine::Menu* m = menu()) {
        m->setEnabled(focus);
    }
}

void ParentalControlLayer::setSpritesVisible(bool visible) {
    dialog::setNodesVisible(
        {this, getChildByTag(kTagWindow), getChildByTag(kTagLabel), backItem_.get()}, visible);
}

bool ParentalControlLayer::onTouchBegan(engine::Touch* touch) {
    // One finger at a time: a second touch is refused while the first is followed, so their points
    // never mix in path_.
    if (!focus_ || tracking_) {
        return false;
    }
    engine::log("ParentalControl / touchStart");
    const engine::Vec2 p = convertToNodeSpace(touch->getLocation());
    touchInfo_->setStartPoint(p);
    path_.clear();
    // The starting point makes sure that path_ is not empty while a touch is followed.
    path_.push_back({engine::Director::instance().clock().now(), p});
    tracking_ = true;
    return true;
}

void ParentalControlLayer::onTouchMoved(engine::Touch* touch) {
    if (!tracking_) {
        return;
    }
    const engine::Vec2 p = convertToNodeSpace(touch->getLocation());
    touchInfo_->setCurrentPoint(p);
    const double now = engine::Director::instance().clock().now();
    path_.push_back({now, p});
    // Only the newest point a step old is needed, and what came after it.
    size_t keep = 0;
    // The front is dropped only if the point after it is also at least a step old, so one point
    // always remains. With points at 0, 0.010, 0.020 and 0.040 s and now at 0.050, the limit is
    // about 0.0167: keep becomes 1 and the path starts at 0.010. The 1e-6 lets a point exactly one
    // step old count despite rounding.
    while (keep + 1 < path_.size() && path_[keep + 1].time <= now - kStepSeconds + 1e-6) {
        ++keep;
    }
    path_.erase(path_.begin(), path_.begin() + long(keep));
}

void ParentalControlLayer::onTouchEnded(engine::Touch* touch) {
    if (!tracking_) {
        return;
    }
    tracking_ = false;
    if (!focus_) {
        return;
    }
    engine::log("ParentalControl / touchEnd");
    // The last step is what the finger moved in the last frame's time before it was lifted.
    // A mouse or a touch screen may report many tiny moves in that time, none of which alone
    // says where the finger is going; a finger that stopped before lifting moved nowhere.
    const double now = engine::Director::instance().clock().now();
    const engine::Vec2 end = convertToNodeSpace(touch->getLocation());
    // A swipe shorter than one step has no point old enough, so it is measured from its oldest
    // point.
    engine::Vec2 before = path_.empty() ? end : path_.front().point;
    // Points are in time order, so the last match is the newest one a step old. For points at
    // 0.010, 0.020 and 0.040 s and a lift at 0.060, the limit is about 0.0267 and the step starts
    // from the point at 0.020.
    for (const PathPoint& p : path_) {
        if (p.time <= now - kStepSeconds + 1e-6) {
            before = p.point;
        }
    }
    path_.clear();
    // The order matters: the step from before to end must be the last movement the tracker hears
    // of when it is asked for the direction.
    touchInfo_->setCurrentPoint(before);
    touchInfo_->setCurrentPoint(end);

    // Input is off while the swipe is judged and stays off if it passes; only a refused swipe
    // turns it on again below.
    setFocus(false);
    const int direction = touchInfo_->getCurrentSwipeDirection();
    engine::log("swipeDirection is %d", direction);
    if (isAccepted(requiredDirection_, direction)) {
        if (delegate_) {
            // No member is used after this call, since the delegate may finish or remove the
            // layer.
            delegate_->parentalControlCallbackOK(kind_);
        }
        return;
    }
    // Another try, with the same direction.
    setFocus(true);
}

void ParentalControlLayer::onTouchCancelled(engine::Touch*) {
    // A touch taken away (the window lost its focus, say) proves nothing.
    tracking_ = false;
    path_.clear();
}

void ParentalControlLayer::update(float dt) {
    // The nodes are hidden once the fade reports its end; the isVisible check keeps this from
    // being repeated on later frames.
    if (fade_.step(dt) && isVisible()) {
        setSpritesVisible(false);
    }
    applyOpacity();
}

void ParentalControlLayer::applyOpacity() {
    fade_.apply(*this, dialog::kVeilOpacity,
                {getChildByTag(kTagWindow), getChildByTag(kTagLabel), backItem_.get()});
}

} // namespace layer
