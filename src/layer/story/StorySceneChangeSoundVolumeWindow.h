#pragma once

#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/Sprite.h"
#include "layer/story/StorySceneWindow.h"

namespace layer {

// Told which button of the volume window was pressed, and when it has opened or closed.
class StorySceneChangeSoundVolumeWindowDelegate {
public:
    virtual ~StorySceneChangeSoundVolumeWindowDelegate() = default;
    virtual void informTappedCloseSoundVolumeWindowButton() = 0;
    virtual void informTappedSoundVolumeDownButton() = 0;
    virtual void informTappedSoundVolumeUpButton() = 0;
    virtual void informDidCloseSoundVolumeWindow() = 0;
    virtual void informDidOpenSoundVolumeWindow() = 0;
};

// The volume window of the story's menu: a ten-step level bar with a down, an up and a
// close button. It only shows a level; the owner keeps the volume and decides the steps.
// Laid out in screen coordinates (placed at the origin of a full-screen parent); created
// hidden.
class StorySceneChangeSoundVolumeWindow : public StorySceneWindow {
public:
    // Children, by tag.
    enum : int {
        kTagBackground = 1, // the window picture
        kTagLabel = 2,      // the title
        kTagCloseItem = 3,  // in the menu
        kTagDownItem = 4,   // in the menu
        kTagUpItem = 5,     // in the menu
        kTagLevelBase = 6,  // the empty level bar
        kTagMenu = 7,       // the buttons, at (-0.5, -0.5)
        kTagFirstBar = 100, // the ten level bars: 100 ... 109
    };
    static constexpr int kBarCount = 10;

    static engine::Ptr<StorySceneChangeSoundVolumeWindow> create();
    bool init() override;

    // Not owned.
    void setDelegate(StorySceneChangeSoundVolumeWindowDelegate* delegate) { delegate_ = delegate; }

    // Lights the first n bars, n = the integer part of v / 0.099 (so that sums of 0.1 steps,
    // which fall a little short of the tenths, still light their bar).
    void setVolume(float v);
    // How many bars are lit.
    int litBars() const;
    engine::Sprite* bar(int k) const;

    // The buttons: each does nothing unless the window is opened.
    virtual void menuCallbackClose();
    virtual void menuCallbackVolumeDown();
    virtual void menuCallbackVolumeUp();

    engine::Label* label() const;
    engine::Menu* menu() const;
    engine::MenuItemImage* closeItem() const { return closeItem_.get(); }
    engine::MenuItemImage* downItem() const { return downItem_.get(); }
    engine::MenuItemImage* upItem() const { return upItem_.get(); }

protected:
    void didOpen() override;
    void didClose() override;

private:
    StorySceneChangeSoundVolumeWindowDelegate* delegate_ = nullptr; // not owned
    engine::Ptr<engine::MenuItemImage> closeItem_;
    engine::Ptr<engine::MenuItemImage> downItem_;
    engine::Ptr<engine::MenuItemImage> upItem_;
};

} // namespace layer
