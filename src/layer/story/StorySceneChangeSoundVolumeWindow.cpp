/*
 * Shows the story's volume as a row of ten bars and reports presses on its close, down and up
 * buttons. init() builds all children once for the device's resolution class and leaves the window
 * hidden and transparent. A press goes to the delegate, which works out the new volume and hands
 * it back through setVolume(); no number is stored here, so the visible bars are the only record
 * of the level. The didOpen() and didClose() hooks pass the window's state on to the same
 * delegate.
 */
#include "layer/story/StorySceneChangeSoundVolumeWindow.h"

#include <algorithm>
#include <optional>

#include "engine/Log.h"
#include "general/General.h"
#include "layer/dialog/DialogLayout.h"
#include "platform/PlatformInterface1.h"

namespace layer {

namespace {

using dialog::Box;

// The window on the screen; the rest relative to the window's top-left corner. Bar k is
// `firstBar` moved right by k × `barStep`.
struct VolumeWindowLayout {
    Box window;
    Box label;
    float fontSize;
    Box levelBase;
    Box firstBar;
    // Measured from left edge to left edge. The tenth bar ends exactly at the right edge of
    // levelBase: in the small layout it starts at 14 + 9 × 18 = 176 and ends at 186. A change to
    // the step, the first bar or the base has to keep this.
    float barStep;
    Box close;
    Box down;
    Box up;
};

std::optional<VolumeWindowLayout> volumeWindowLayout(int resolutionClass) {
    // Classes 0 and 1 differ only in where the window stands.
    auto small = [](Box window) {
        return VolumeWindowLayout{window,
                                  {10, 15, 190, 45},
                                  13,
                                  {14, 51, 186, 76},
                                  {14, 51, 24, 76},
                                  18,
                                  {59, 100, 141, 126},
                                  {10, 100, 50, 126},
                                  {150, 100, 190, 126}};
    };
    switch (resolutionClass) {
    case 0:
        return small({140, 60, 340, 200});
    case 1:
        return small({184, 60, 384, 200});
    case 4:
        return VolumeWindowLayout{{312, 184, 712, 464}, {20, 30, 380, 90},   26,
                                  {28, 102, 372, 152},  {28, 102, 48, 152},  36,
                                  {118, 200, 282, 252}, {20, 200, 100, 252}, {300, 200, 380, 252}};
    case 6:
        return VolumeWindowLayout{{415, 135, 865, 450}, {22, 35, 428, 105},  28,
                                  {34, 115, 417, 171},  {34, 115, 57, 171},  40,
                                  {132, 222, 317, 281}, {22, 222, 112, 281}, {338, 222, 428, 281}};
    // For these classes init() still creates every child, but leaves it without a position.
    default:
        return std::nullopt;
    }
}

} // namespace

engine::Ptr<StorySceneChangeSoundVolumeWindow> StorySceneChangeSoundVolumeWindow::create() {
    return engine::makeInitialized<StorySceneChangeSoundVolumeWindow>();
}

bool StorySceneChangeSoundVolumeWindow::init() {
    if (!StorySceneWindow::init()) {
        return false;
    }
    const std::optional<VolumeWindowLayout> l =
        volumeWindowLayout(PlatformInterface1::resolution());
    // Where a box of the layout stands on the screen; nowhere without a layout.
    auto at = [&](const Box& box) -> std::optional<engine::Vec2> {
        if (!l) {
            return std::nullopt;
        }
        // In class 0 the title box {10, 15, 190, 45} in the window at (140, 60) has its centre at
        // x = 240, 90 below the top of the screen.
        return dialog::centerOf(l->window.x1, l->window.y1, box);
    };

    std::optional<engine::Vec2> window, label;
    // Ink on the parchment of the window (white would not show on it); the title keeps to
    // the bottom of its box, clear of the peach at the window's top.
    dialog::TextStyle style{28, engine::Size(), engine::TextHAlignment::Left,
                            engine::TextVAlignment::Bottom, dialog::kTextColor};
    // Without a layout the title keeps font size 28 and no fixed dimensions.
    if (l) {
        window = dialog::centerOf(l->window);
        label = at(l->label);
        style.fontSize = l->fontSize;
        style.dimensions = dialog::sizeOf(l->label);
    }
    dialog::addPicture(*this, dialog::kWindowPicture, window, 1, kTagBackground);
    dialog::addText(*this, general::localizedString("ADJUST_VOLUME"), style, label, 2, kTagLabel);

    // Language and kanji mode are read once. The title and buttons are not rebuilt afterwards, so
    // a change of either needs a new window.
    const int language = general::getLocalizedAppLanguageID();
    const bool kanji = general::kanjiMode();
    closeItem_ = dialog::localizedButton("bt_pre_close_0.png", "bt_pre_close_1.png", language,
                                         kanji, [this](engine::MenuItem*) { menuCallbackClose(); });
    downItem_ = dialog::localizedButton("bt_vol_dwn_0.png", "bt_vol_dwn_1.png", language, kanji,
                                        [this](engine::MenuItem*) { menuCallbackVolumeDown(); });
    upItem_ = dialog::localizedButton("bt_vol_up_0.png", "bt_vol_up_1.png", language, kanji,
                                      [this](engine::MenuItem*) { menuCallbackVolumeUp(); });
    if (l) {
        dialog::placeOn(closeItem_.get(), l->window.x1, l->window.y1, l->close);
        dialog::placeOn(downItem_.get(), l->window.x1, l->window.y1, l->down);
        dialog::placeOn(upItem_.get(), l->window.x1, l->window.y1, l->up);
    }
    // Its opacity cascades to the buttons, so they fade with the window.
    addChild(
        dialog::buttonMenu(
            {{closeItem_, kTagCloseItem}, {downItem_, kTagDownItem}, {upItem_, kTagUpItem}}, true),
        3, kTagMenu);

    // It shares z 1 with the window picture and must be added after it to lie on top; the lit bars
    // follow at z 2.
    dialog::addPicture(*this, "btm_menu_volbase.png", l ? at(l->levelBase) : std::nullopt, 1,
                       kTagLevelBase);
    // Bar k gets tag kTagFirstBar + k, by which setVolume() and bar() find it again.
    for (int k = 0; k < kBarCount; ++k) {
        std::optional<engine::Vec2> position;
        if (l) {
            Box box = l->firstBar;
            // Both edges move together, so the width stays the same: in class 0 bar 3 runs from 14
            // + 54 = 68 to 78.
            box.x1 += float(k) * l->barStep;
            box.x2 += float(k) * l->barStep;
            position = at(box);
        }
        if (engine::Sprite* bar =
                dialog::addPicture(*this, "btm_menu_volon.png", position, 2, kTagFirstBar + k)) {
            // Unlit until the first setVolume(). A bar whose picture is missing is skipped here,
            // and the later lookups allow for the gap.
            bar->setVisible(false);
        }
    }

    setOpacity(0);
    setVisible(false);
    return true;
}

void StorySceneChangeSoundVolumeWindow::setVolume(float v) {
    // Kept within the bars before the conversion, so no stored value can overflow it.
    const double steps = double(v) / 0.099;
    // A volume of 0.7 gives 7.07 steps and 7 bars, 0.05 gives 0.5 steps and none, and 1.0 gives
    // 10.1 steps, cut to 10. A negative volume or a NaN fails the comparison and lights nothing.
    const int n = steps > 0 ? int(std::min(steps, double(kBarCount))) : 0;
    engine::log("volume : %f -> vol : %d", double(v), n);
    // Each bar is set either way, so a lower volume also puts out the bars above it and the
    // previous level does not matter.
    for (int k = 0; k < kBarCount; ++k) {
        if (engine::Node* b = getChildByTag(kTagFirstBar + k)) {
            b->setVisible(k < n);
        }
    }
}

// Counts what is really visible, so a bar that could not be created is not counted even at full
// volume.
int StorySceneChangeSoundVolumeWindow::litBars() const {
    int lit = 0;
    for (int k = 0; k < kBarCount; ++k) {
        if (engine::Sprite* b = bar(k); b && b->isVisible()) {
            ++lit;
        }
    }
    return lit;
}

// Meant for k from 0 to kBarCount - 1; k = 10 would ask for tag 110, which is given to no child
// here, and yields null.
engine::Sprite* StorySceneChangeSoundVolumeWindow::bar(int k) const {
    return dynamic_cast<engine::Sprite*>(getChildByTag(kTagFirstBar + k));
}

engine::Label* StorySceneChangeSoundVolumeWindow::label() const {
    return dynamic_cast<engine::Label*>(getChildByTag(kTagLabel));
}

engine::Menu* StorySceneChangeSoundVolumeWindow::menu() const {
    return dynamic_cast<engine::Menu*>(getChildByTag(kTagMenu));
}

// Reports the press but does not close the window itself; that is left to the delegate.
void StorySceneChangeSoundVolumeWindow::menuCallbackClose() {
    if (!isOpened()) {
        return;
    }
    general::playSystemSE(general::SystemSEDecide);
    if (delegate_) {
        delegate_->informTappedCloseSoundVolumeWindowButton();
    }
}

// Plays no sound and moves no bar, unlike what a press might suggest: the bars change when the
// owner calls setVolume().
void StorySceneChangeSoundVolumeWindow::menuCallbackVolumeDown() {
    if (!isOpened()) {
        return;
    }
    if (delegate_) {
        delegate_->informTappedSoundVolumeDownButton();
    }
}

void StorySceneChangeSoundVolumeWindow::menuCallbackVolumeUp() {
    if (!isOpened()) {
        return;
    }
    if (delegate_) {
        delegate_->informTappedSoundVolumeUpButton();
    }
}

void StorySceneChangeSoundVolumeWindow::didOpen() {
    if (delegate_) {
        delegate_->informDidOpenSoundVolumeWindow();
    }
}

// The owner learns here that the window has closed; menuCallbackClose() tells it only that the
// button was pressed.
void StorySceneChangeSoundVolumeWindow::didClose() {
    if (delegate_) {
        delegate_->informDidCloseSoundVolumeWindow();
    }
}

} // namespace layer
