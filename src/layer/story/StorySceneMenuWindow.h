#pragma once

#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "layer/story/StorySceneWindow.h"

namespace layer {

// Told what the reader chose in the finish confirmation, and when it has opened or closed.
class StorySceneMenuWindowDelegate {
public:
    virtual ~StorySceneMenuWindowDelegate() = default;
    virtual void informTappedCancelManuWindowButton() = 0;
    virtual void informTappedFinishTaleButton() = 0;
    virtual void informDidCloseMenuWindow() = 0;
    virtual void informDidOpenMenuWindow() = 0;
};

// The finish confirmation of the story's menu: "stop reading?" with a no and a yes button.
// Laid out in screen coordinates (the window is placed at the origin of a full-screen
// parent); created hidden.
class StorySceneMenuWindow : public StorySceneWindow {
public:
    // Children, by tag.
    enum : int {
        kTagBackground = 1, // the window picture
        kTagLabel = 2,      // the question
        kTagMenu = 3,       // the buttons, at (-0.5, -0.5)
    };
    // Items of the menu, by tag.
    enum : int {
        kTagNoItem = 1,
        kTagYesItem = 2,
    };

    static engine::Ptr<StorySceneMenuWindow> create();
    bool init() override;

    // Not owned.
    void setDelegate(StorySceneMenuWindowDelegate* delegate) { delegate_ = delegate; }

    // The buttons: each does nothing unless the window is opened.
    virtual void menuCallbackCancel();
    virtual void menuCallbackFinishTale();

    engine::Label* label() const;
    engine::Menu* menu() const;
    engine::MenuItemImage* noItem() const { return noItem_.get(); }
    engine::MenuItemImage* yesItem() const { return yesItem_.get(); }

protected:
    void didOpen() override;
    void didClose() override;

private:
    StorySceneMenuWindowDelegate* delegate_ = nullptr; // not owned
    engine::Ptr<engine::MenuItemImage> noItem_;
    engine::Ptr<engine::MenuItemImage> yesItem_;
};

} // namespace layer
