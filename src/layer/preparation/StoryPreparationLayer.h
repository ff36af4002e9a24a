#pragma once

#include <string>

#include "engine/LayerColor.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/Sprite.h"
#include "layer/dialog/DialogLayout.h"
#include "layer/dialog/OverlayFade.h"

namespace layer {

// Told which button of the preparation dialog was pressed.
class StoryPreparationLayerDelegate {
public:
    virtual ~StoryPreparationLayerDelegate() = default;
    virtual void storyPreparationCallbackClose() = 0;
    virtual void storyPreparationCallbackRead() = 0;
};

// Previews a story before it is read: a framed window with the story's thumbnail, its
// title and the read and cancel buttons, over a light white veil. Created once, hidden;
// start fades it in (or shows it at once), finish fades it out. The buttons only report
// to the delegate: the owner calls finish() itself. Blocks no touches below it.
class StoryPreparationLayer : public engine::LayerColor {
public:
    enum : int {
        kTagWindow = 1,
        kTagTitle = 2,
        kTagThumbnail = 3,
        kTagCancel = 4,
        kTagRead = 5,
        kTagMenu = 15,
    };

    // The value is the owner's (the map passes 14); it changes nothing.
    static engine::Ptr<StoryPreparationLayer> create(int value);
    bool init(int value);

    // Not owned.
    void setDelegate(StoryPreparationLayerDelegate* delegate) { delegate_ = delegate; }

    // Shows the story (packID, storyID) titled title; immediate shows it at full strength
    // at once instead of fading in. The thumbnail is reloaded only when the story changes.
    void start(int packID, int storyID, const std::string& title, bool immediate);
    // Fades out; the buttons stop answering at once.
    void finish();
    // Touches and both buttons on or off.
    void setFocus(bool focus);
    void setAllMenuTouchEnable(bool enable);
    void setSpritesVisible(bool visible);
    // Rebuilds the buttons for a language id (1 Japanese, 2 other) and kanji mode, unless
    // they were last built for the same Japanese language and mode.
    void setUIByLanguage(int languageId, bool kanjiMode);

    void update(float dt) override;

    void menuCallbackRead();
    void menuCallbackClose();

    bool isShowing() const { return fade_.isShowing(); }
    float fadeTime() const { return fade_.time(); }
    int packID() const { return packID_; }
    int storyID() const { return storyID_; }
    bool hasFocus() const { return focus_; }
    // How often a thumbnail was (re)built, a picture or the placeholder.
    int thumbnailLoadCount() const { return thumbnailLoads_; }
    // Whether the thumbnail shown is the placeholder (the file was missing or unreadable).
    bool isThumbnailPlaceholder() const { return thumbnailPlaceholder_; }
    engine::MenuItemImage* cancelItem() const { return cancelItem_.get(); }
    engine::MenuItemImage* readItem() const { return readItem_.get(); }

private:
    void loadThumbnail();
    void applyOpacity();

    StoryPreparationLayerDelegate* delegate_ = nullptr; // not owned
    dialog::OverlayFade fade_;
    int packID_ = 0;
    int storyID_ = 0;
    dialog::BuiltLanguage built_; // the buttons' (never built at first)
    bool focus_ = false;
    int thumbnailLoads_ = 0;
    bool thumbnailPlaceholder_ = false;
    engine::Ptr<engine::MenuItemImage> cancelItem_;
    engine::Ptr<engine::MenuItemImage> readItem_;
};

} // namespace layer
