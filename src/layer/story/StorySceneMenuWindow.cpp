/*
 * Builds the "stop reading?" window from a picture, a question and two buttons, placed by a table
 * that depends on the resolution class. The base class runs the fades and calls didOpen and
 * didClose, which pass the news to the delegate. A button press is checked against isOpened(),
 * plays its sound and is reported; the window neither closes itself nor leaves the story, so the
 * delegate has to act on the report.
 */
#include "layer/story/StorySceneMenuWindow.h"

#include <optional>

#include "general/General.h"
#include "layer/dialog/DialogLayout.h"
#include "platform/PlatformInterface1.h"

namespace layer {

namespace {

using dialog::Box;

// The window on the screen; the rest relative to the window's top-left corner.
struct MenuWindowLayout {
    // Left, top, right and bottom edges, with y counted downwards.
    Box window;
    Box label;
    float fontSize;
    Box no;
    Box yes;
};

// In class 6 the window spans x 415 to 865, which centres it on a 1280 wide screen; its two
// buttons are 185 wide with a margin of 22 on either side (22 to 207 and 243 to 428).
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
        // init() still builds the window for such a class, but without positions and with the
        // default text style.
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

    std::optional<engine::Vec2> window, label;
    // Ink on the parchment of the window (white would not show on it).
    dialog::TextStyle style{28, engine::Size(), engine::TextHAlignment::Left,
                            engine::TextVAlignment::Center, dialog::kTextColor};
    if (l) {
        window = dialog::centerOf(l->window);
        // The label box is relative, so the window's corner is added: in class 6 its centre is 415
        // + 225 = 640 across and 135 + 111 = 246 down.
        label = dialog::centerOf(l->window.x1, l->window.y1, l->label);
        style.fontSize = l->fontSize;
        style.dimensions = dialog::sizeOf(l->label);
    }
    dialog::addPicture(*this, dialog::kWindowPicture, window, 1, kTagBackground);
    dialog::addText(*this, general::localizedString("FINISH_TALE_ASK"), style, label, 2, kTagLabel);

    const int language = general::getLocalizedAppLanguageID();
    const bool kanji = general::kanjiMode();
    // The callbacks go through virtual methods, so a subclass that overrides them receives the
    // press.
    noItem_ = dialog::localizedButton("bt_pre_no_0.png", "bt_pre_no_1.png", language, kanji,
                                      [this](engine::MenuItem*) { menuCallbackCancel(); });
    yesItem_ = dialog::localizedButton("bt_pre_yes_0.png", "bt_pre_yes_1.png", language, kanji,
                                       [this](engine::MenuItem*) { menuCallbackFinishTale(); });
    if (l) {
        dialog::placeOn(noItem_.get(), l->window.x1, l->window.y1, l->no);
        dialog::placeOn(yesItem_.get(), l->window.x1, l->window.y1, l->yes);
    }
    // Its opacity cascades to the buttons, so they fade with the window.
    addChild(dialog::buttonMenu({{noItem_, kTagNoItem}, {yesItem_, kTagYesItem}}, true), 3,
             kTagMenu);

    // Matches the base class's initial state, neither shown nor opened; setVisibleAnimation(true)
    // is what brings the window up.
    setOpacity(0);
    setVisible(false);
    return true;
}

engine::Label* StorySceneMenuWindow::label() const {
    // Null when no child has the tag or the child is of another type.
    return dynamic_cast<engine::Label*>(getChildByTag(kTagLabel));
}

engine::Menu* StorySceneMenuWindow::menu() const {
    return dynamic_cast<engine::Menu*>(getChildByTag(kTagMenu));
}

void StorySceneMenuWindow::menuCallbackCancel() {
    // Ignores presses during both fades, as opened_ is set after the opening and cleared when the
    // closing starts.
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

// Runs before the base class sets opened_, so the delegate still sees isOpened() as false during
// this call.
void StorySceneMenuWindow::didOpen() {
    if (delegate_) {
        delegate_->informDidOpenMenuWindow();
    }
}

// The window is already invisible here, but isShown() stays true until the delegate returns.
void StorySceneMenuWindow::didClose() {
    if (delegate_) {
        delegate_->informDidCloseMenuWindow();
    }
}

} // namespace layer
