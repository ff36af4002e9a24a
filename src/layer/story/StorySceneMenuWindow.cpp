#include "layer/story/StorySceneMenuWindow.h"

#include <optional>

#include "engine/Sprite.h"
#include "general/General.h"
#include "layer/dialog/DialogLayout.h"
#include "platform/PlatformInterface1.h"

namespace layer {

namespace {

using dialog::Box;

// The window on the screen; the rest relative to the window's top-left corner.
struct MenuWindowLayout {
    Box window;
    Box label;
    float fontSize;
    Box no;
    Box yes;
};

std::optional<MenuWindowLayout> menuWindowLayout(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
        return MenuWindowLayout{
            {140, 60, 340, 200}, {10, 15, 190, 70}, 13, {10, 100, 92, 126}, {108, 100, 190, 126}};
    case 1:
        return MenuWindowLayout{
            {184, 60, 384, 200}, {10, 15, 190, 70}, 13, {10, 100, 92, 126}, {108, 100, 190, 126}};
    case 4:
        return MenuWindowLayout{{312, 184, 712, 464},
                                {20, 30, 380, 140},
                                26,
                                {20, 200, 184, 252},
                                {216, 200, 380, 252}};
    case 6:
        return MenuWindowLayout{{415, 135, 865, 450},
                                {22, 35, 428, 187},
                                28,
                                {22, 222, 207, 281},
                                {243, 222, 428, 281}};
    default:
        return std::nullopt;
    }
}

} // namespace

engine::Ptr<StorySceneMenuWindow> StorySceneMenuWindow::create() {
    return engine::makeInitialized<StorySceneMenuWindow>();
}

bool StorySceneMenuWindow::init() {
    if (!StorySceneWindow::init()) {
        return false;
    }
    const std::optional<MenuWindowLayout> l = menuWindowLayout(PlatformInterface1::resolution());

    if (engine::Ptr<engine::Sprite> background = engine::Sprite::create(dialog::kWindowPicture)) {
        if (l) {
            background->setPosition(dialog::centerOf(l->window));
        }
        addChild(background, 1, kTagBackground);
    }

    engine::Size labelSize =
        l ? engine::Size(l->label.x2 - l->label.x1, l->label.y2 - l->label.y1) : engine::Size();
    engine::Ptr<engine::Label> label = engine::Label::create(
        general::localizedString("FINISH_TALE_ASK"), dialog::kFontName, l ? l->fontSize : 28,
        labelSize, engine::TextHAlignment::Left, engine::TextVAlignment::Center);
    if (label) {
        if (l) {
            label->setPosition(dialog::centerOf(l->window.x1, l->window.y1, l->label));
        }
        // Ink on the parchment of the window (white would not show on it).
        label->setColor(dialog::kTextColor);
        addChild(label, 2, kTagLabel);
    }

    noItem_ = engine::MenuItemImage::create(general::localizedFileName("bt_pre_no_0.png"),
                                            general::localizedFileName("bt_pre_no_1.png"),
                                            [this](engine::MenuItem*) { menuCallbackCancel(); });
    yesItem_ =
        engine::MenuItemImage::create(general::localizedFileName("bt_pre_yes_0.png"),
                                      general::localizedFileName("bt_pre_yes_1.png"),
                                      [this](engine::MenuItem*) { menuCallbackFinishTale(); });
    engine::Ptr<engine::Menu> m = engine::Menu::create();
    m->setPosition(-0.5f, -0.5f);
    m->setCascadeOpacityEnabled(true);
    if (noItem_) {
        if (l) {
            noItem_->setPosition(dialog::centerOf(l->window.x1, l->window.y1, l->no));
        }
        m->addChild(noItem_, 0, kTagNoItem);
    }
    if (yesItem_) {
        if (l) {
            yesItem_->setPosition(dialog::centerOf(l->window.x1, l->window.y1, l->yes));
        }
        m->addChild(yesItem_, 0, kTagYesItem);
    }
    addChild(m, 3, kTagMenu);

    setOpacity(0);
    setVisible(false);
    return true;
}

engine::Label* StorySceneMenuWindow::label() const {
    return dynamic_cast<engine::Label*>(getChildByTag(kTagLabel));
}

engine::Menu* StorySceneMenuWindow::menu() const {
    return dynamic_cast<engine::Menu*>(getChildByTag(kTagMenu));
}

void StorySceneMenuWindow::menuCallbackCancel() {
    if (!isOpened()) {
        return;
    }
    general::playSystemSE(general::SystemSECancel);
    if (delegate_) {
        delegate_->informTappedCancelManuWindowButton();
    }
}

void StorySceneMenuWindow::menuCallbackFinishTale() {
    if (!isOpened()) {
        return;
    }
    general::playSystemSE(general::SystemSEDecide);
    if (delegate_) {
        delegate_->informTappedFinishTaleButton();
    }
}

void StorySceneMenuWindow::didOpen() {
    if (delegate_) {
        delegate_->informDidOpenMenuWindow();
    }
}

void StorySceneMenuWindow::didClose() {
    if (delegate_) {
        delegate_->informDidCloseMenuWindow();
    }
}

} // namespace layer
