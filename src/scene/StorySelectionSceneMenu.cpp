// The map's frame: the top bar in the reader's language, the menu buttons (back, settings,
// help, stickers) and the point counter, their sliding out and in around a story, the focus
// that lets them answer, and the panels they open (settings, the help's gate, stickers).
#include "scene/StorySelectionScene.h"

#include "engine/Log.h"
#include "general/General.h"
#include "platform/PlatformInterface1.h"
#include "scene/StorySelectionLayout.h"

namespace scene {

namespace {

// The animated buttons in slide-out order (point, stickers, help, settings, back).
constexpr std::array<int, 5> kSlideOrder = {
    StorySelectionScene::kTagPointButton, StorySelectionScene::kTagSealButton,
    StorySelectionScene::kTagHelpButton, StorySelectionScene::kTagSettingButton,
    StorySelectionScene::kTagBackButton};

} // namespace

// ---- the frame's buttons ---------------------------------------------------------------------

engine::Menu* StorySelectionScene::menu() const {
    // The menu is looked up by tag on every call because setUIByLanguage replaces it; a stored
    // pointer would go stale. The result is nullptr before the first menu exists, and callers test
    // for that.
    return dynamic_cast<engine::Menu*>(getChildByTag(kTagMenu));
}

engine::Ptr<engine::MenuItemImage>
StorySelectionScene::makeItem(const std::string& normal, const std::string& selected,
                              engine::Size fallbackSize, engine::MenuItem::Callback callback) {
    engine::Ptr<engine::MenuItemImage> item =
        engine::MenuItemImage::create(normal, selected, callback);
    // A missing picture must not cost the button: an empty sprite of the fallback size takes its
    // place with the same callback, so the spot can still be tapped though nothing is drawn.
    if (!item) {
        engine::logWarning("StorySelectionScene: missing picture %s", normal.c_str());
        engine::Ptr<engine::Sprite> empty = engine::Sprite::create();
        empty->setContentSize(fallbackSize);
        item = engine::MenuItemImage::createWithSprites(empty, nullptr, nullptr, callback);
    }
    return item;
}

// Rebuilds the top bar and the whole menu in the given language, then restores what the old menu
// held: where the buttons stood, the map's buttons and the focus.
void StorySelectionScene::setUIByLanguage(int languageID, bool kanjiMode) {
    // Only an unchanged Japanese setting returns early. With any other language number the frame
    // is rebuilt on each call, even if nothing differs.
    if (languageID == 1 && languageID == languageID_ && kanjiMode == kanjiMode_) {
        return;
    }
    languageID_ = languageID;
    kanjiMode_ = kanjiMode;
    // Number 1 selects the Japanese pictures and every other number the English ones.
    const engine::LanguageType language =
        languageID == 1 ? engine::LanguageType::Japanese : engine::LanguageType::English;
    auto localized = [&](const char* name) {
        return general::localizedFileNameByLocalizedInfo(name, language, kanjiMode);
    };

    removeChildByTag(kTagTopBar);
    // The region plates or story icons go with the old menu, which is why they are added again
    // further down.
    removeChildByTag(kTagMenu);
    const layout::SceneLayout& l = layout::sceneLayout();
    addChild(makeFittedSprite(localized("menubar_story.png"), {0, 0, l.width, l.topBarHeight}), 0,
             kTagTopBar);

    engine::Ptr<engine::Menu> menu = engine::Menu::create();
    menu->setPosition(-0.5f, -0.5f);
    struct ButtonFiles {
        int tag;
        std::string normal;
        std::string selected;
        void (StorySelectionScene::*action)();
    };
    const ButtonFiles buttons[] = {
        {kTagBackButton, localized("bt_menu_back_0.png"), localized("bt_menu_back_1.png"),
         &StorySelectionScene::menuCallbackBack},
        {kTagSettingButton, "bt_menu_setting_0.png", "bt_menu_setting_1.png",
         &StorySelectionScene::menuCallbackSetting},
        {kTagHelpButton, "bt_menu_help_0.png", "bt_menu_help_1.png",
         &StorySelectionScene::menuCallbackHelp},
        {kTagSealButton, localized("bt_menu_seal_0.png"), localized("bt_menu_seal_1.png"),
         &StorySelectionScene::menuCallbackSeal},
    };
    for (const ButtonFiles& b : buttons) {
        const layout::Box box = layout::menuButtonBox(b.tag, false);
        // The callback outlives the local table, so it takes a copy of the method pointer and not
        // a reference to the table's entry.
        auto action = b.action;
        engine::Ptr<engine::MenuItemImage> item =
            makeItem(b.normal, b.selected, {box.x2 - box.x1, box.y2 - box.y1},
                     [this, action](engine::MenuItem*) { (this->*action)(); });
        menu->addChild(item, 0, b.tag);
    }
    addChild(menu, 1, kTagMenu);
    // The new buttons go where the old ones stood: if they had slid out, they must not reappear in
    // the bar because the menu was rebuilt.
    placeMenuButtons(!buttonsIn_);
    // The map's own buttons live in the same menu.
    if (shownRegion_ == kWholeMap) {
        setRegionButton();
    } else if (shownRegion_ > 0) {
        // This reads the stories from the database again, so the names under the icons follow the
        // language too. If shownRegion_ is neither the whole map nor a region, no map buttons are
        // added.
        setStoryButton(shownRegion_);
    }
    // The frame's buttons were made without regard to the focus; this brings them into line with
    // focus_, as the map's buttons already are.
    setAllMenuTouchEnable(focus_);
}

// Puts the buttons at one end of their slide at once, without animation or sound.
void StorySelectionScene::placeMenuButtons(bool out) {
    for (int tag : kSlideOrder) {
        engine::Node* button = slidingButton(tag);
        if (button) {
            button->setPosition(out ? buttonOutPosition(tag) : buttonDefaultPosition(tag));
        }
    }
}

// The point counter is a child of the scene and the other four belong to the menu, so they are
// found in two places. The result may be nullptr, and callers skip such a button.
engine::Node* StorySelectionScene::slidingButton(int tag) const {
    if (tag == kTagPointButton) {
        return getChildByTag(kTagPointButton);
    }
    engine::Menu* m = menu();
    return m ? m->getChildByTag(tag) : nullptr;
}

void StorySelectionScene::setFocus(bool focus) {
    engine::log("setFocus:%d", focus ? 1 : 0);
    // The value is kept as well as applied, because buttons created later take their enabled state
    // from focus_.
    focus_ = focus;
    setTouchEnabled(focus);
    setKeyboardEnabled(focus);
    setAllMenuTouchEnable(focus);
}

// The key is refused while the focus is off or an animation runs, so it cannot get past a panel or
// the clouds when the button on the screen could not.
bool StorySelectionScene::onKeyPressed(engine::Key key) {
    // Back as the back button: a region returns to the whole map, the whole map to the title.
    if (key != engine::Key::Back || !focus_ || animationState_ != AnimationIdle) {
        return false;
    }
    engine::Menu* m = menu();
    return m && pressButton(dynamic_cast<engine::MenuItem*>(m->getChildByTag(kTagBackButton)));
}

void StorySelectionScene::setAllMenuTouchEnable(bool enable) {
    engine::Menu* m = menu();
    if (!m) {
        return;
    }
    // The menu and its items are switched separately. New items can be added between two calls, so
    // setRegionButton and setStoryButton set theirs from focus_ themselves.
    m->setEnabled(enable);
    for (const engine::Ptr<engine::Node>& child : m->getChildren()) {
        if (auto* item = dynamic_cast<engine::MenuItem*>(child.get())) {
            item->setEnabled(enable);
        }
    }
}

void StorySelectionScene::menuCallbackBack() {
    general::playSystemSE(general::SystemSECancel);
    // The focus goes off before either way out. Going back to the whole map returns it once the
    // clouds have opened; on the way to the title nothing here turns it on again.
    setFocus(false);
    if (region_ == kWholeMap) {
        backToTitleScene();
    } else {
        changeRegion(kWholeMap);
    }
}

// ---- the buttons sliding ---------------------------------------------------------------------

engine::Vec2 StorySelectionScene::buttonDefaultPosition(int tag) const {
    const layout::Box box = layout::menuButtonBox(tag, false);
    return general::center(box.x1, box.y1, box.x2, box.y2);
}

engine::Vec2 StorySelectionScene::buttonOutPosition(int tag) const {
    const layout::Box box = layout::menuButtonBox(tag, true);
    return general::center(box.x1, box.y1, box.x2, box.y2);
}

// Places every sliding button for the current stateTime_. Positions depend on the time alone, so a
// skipped frame does no harm: a button whose time has passed is simply put at its end.
void StorySelectionScene::slideButtons(bool out) {
    for (size_t k = 0; k < kSlideOrder.size(); ++k) {
        // Sliding in runs the order backwards: back first, the point counter last.
        const size_t slot = out ? k : kSlideOrder.size() - 1 - k;
        // Sliding in, k = 0 gives slot 4, the back button, and k = 4 gives slot 0, the point
        // counter.
        const int tag = kSlideOrder[slot];
        // Each button starts 0.3 after the one before and moves for 0.5, so neighbours overlap by
        // 0.2. The fifth starts at 1.2 and arrives at 1.7.
        const float start = 0.3f * k;
        const engine::Vec2 from = out ? buttonDefaultPosition(tag) : buttonOutPosition(tag);
        const engine::Vec2 to = out ? buttonOutPosition(tag) : buttonDefaultPosition(tag);
        engine::Node* button = slidingButton(tag);
        if (!button) {
            continue; // the point counter's slot stays empty until it exists
        }
        if (stateTime_ < start) {
            button->setPosition(from);
        } else if (stateTime_ < start + 0.5f) {
            // Doubling turns the 0.5 of movement into a share from 0 to 1: 0.25 after the start
            // the button is halfway.
            button->setPosition(lerp(from, to, (stateTime_ - start) * 2));
            // The flag belongs to the slot and not to the step, and limits the sound to once per
            // button, though this branch runs on every frame of the movement. It must be cleared
            // before another slide can be heard.
            if (!soundPlayed_[slot]) {
                soundPlayed_[slot] = true;
                general::playSystemSE(general::SystemSEInOut);
            }
        } else {
            button->setPosition(to);
        }
    }
}

void StorySelectionScene::animationButtonOut() {
    slideButtons(true);
    // The state has to last at least 1.7, the arrival of the fifth button, or the last one would
    // stop short of its end.
    if (stateTime_ >= animationDuration(AnimationButtonOut)) {
        enterState(AnimationIdle);
        // The darkening starts only when the buttons have gone. The focus is not given back here,
        // so the map stays quiet under it.
        black_->start(layer::BlackLayer::TYPE_TO_BLACK);
    }
}

void StorySelectionScene::animationButtonIn() {
    slideButtons(false);
    if (stateTime_ >= animationDuration(AnimationButtonIn)) {
        enterState(AnimationIdle);
        // A dialog still up keeps the focus; the map answers once it is closed.
        setFocus(!preparation_->isShowing());
    }
}

// ---- the panels the buttons open -------------------------------------------------------------

bool StorySelectionScene::addSettingLayer() {
    setting_ = layer::SettingLayer::create();
    // The opening and closing of the settings use setting_ without testing it, so the caller has
    // to heed a false from here.
    if (!setting_) {
        engine::log("StorySelectionScene: the settings could not be made");
        return false;
    }
    setting_->setDelegate(this);
    addChild(setting_, 25, kTagSetting);
    return true;
}

void StorySelectionScene::menuCallbackSetting() {
    general::playSystemSE(general::SystemSEDecide);
    setting_->start();
    // The focus returns in settingLayerCallbackClose, after the map has been drawn again.
    setFocus(false);
}

void StorySelectionScene::menuCallbackHelp() {
    general::playSystemSE(general::SystemSEDecide);
    // The help opens outside the book: a grown-up's swipe first.
    setFocus(false);
    // Both answers of the gate, OK and cancel, give the focus back; the help itself opens only on
    // OK.
    gate_->start(0);
}

void StorySelectionScene::menuCallbackSeal() {
    general::playSystemSE(general::SystemSEDecide);
    sealSequence_->startEditMode(0, true);
    // The focus stays away until the sticker layer reports its end through
    // sealSequenceLayerCallbackComplete.
    setFocus(false);
}

void StorySelectionScene::sealSequenceLayerCallbackComplete() {
    setFocus(true);
}

void StorySelectionScene::settingLayerCallbackClose(layer::SettingLayer*) {
    engine::log("closeSetting");
    setting_->finish();
    // The language or the kanji setting may have changed in the panel, so the frame is renewed
    // before the map is loaded again.
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    placeMenuButtons(false);
    // Needed even when the frame was left as it was, and harmless after a rebuild: loadMap first
    // removes the map buttons that setUIByLanguage has just added, so none appear twice.
    loadMap(region_);
    reloadPointButton();
    setFocus(true);
}

void StorySelectionScene::settingLayerCallbackChangeSceneToUpdating() {
    changeSceneToUpdating();
}

// The gate is closed and the focus restored before the help opens, so the map is already usable
// when the reader comes back to it.
void StorySelectionScene::parentalControlCallbackOK(int) {
    gate_->finish();
    setFocus(true);
    PlatformInterface1::displayHelpView();
}

void StorySelectionScene::parentalControlCallbackCancel(int) {
    gate_->finish();
    setFocus(true);
}

// ---- the point counter -----------------------------------------------------------------------

void StorySelectionScene::addPointButton() {
    // The point counter (tag 42, z 2): it slides with the menu buttons, and every change of
    // the balance reaches it through the registry.
    pointButton_ = sprite::PointButton::create();
    // The map works without the counter: slideButtons and placeMenuButtons skip a missing button,
    // and reloadPointButton tests the pointer.
    if (!pointButton_) {
        return;
    }
    sprite::PointButton::addObjectToUpdateManager(pointButton_.get());
    pointButton_->setPosition(buttonDefaultPosition(kTagPointButton));
    // As a child of the scene and not of the menu, the counter survives the menu's rebuilding in
    // setUIByLanguage, and setAllMenuTouchEnable does not reach it.
    addChild(pointButton_, 2, kTagPointButton);
}

void StorySelectionScene::reloadPointButton() {
    if (pointButton_) {
        pointButton_->loadPoint();
    }
}

} // namespace scene
