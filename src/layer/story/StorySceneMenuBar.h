#pragma once

#include "engine/LayerColor.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/Sprite.h"

namespace layer {

// Told which button of the story's menu bar was pressed; the owner decides what follows.
class StorySceneMenuBarDelegate {
public:
    virtual ~StorySceneMenuBarDelegate() = default;
    virtual void informTappedStopTalePlayButton() = 0;
    virtual void informTappedAutoPlayButton() = 0;
    virtual void informTappedChangeSoundVolumeButton() = 0;
    virtual void informTappedEditSealButton() = 0;
};

// The bar that slides up from the bottom edge of a story page: stop reading, automatic
// reading on/off, volume and stickers, side by side. The owner moves the bar; the bar only
// knows its buttons, whether they answer, and the white cover that dims them while one of
// the owner's windows is open.
//
// The buttons answer only while they are valid. Stop, volume and stickers make them not
// valid before they report, so a second press cannot open a second window; the cover's
// fade-out makes them valid again. The auto button leaves them valid.
class StorySceneMenuBar : public engine::Sprite {
public:
    // Children, by tag.
    enum : int {
        kTagMenu = 1,         // the buttons (z 1), at (-0.5, -0.5)
        kTagAutoDisabled = 2, // the picture that stands in for the auto buttons (z 1)
        kTagCover = 3,        // the white cover over the buttons (z 2)
    };
    // Items of the menu, by tag.
    enum : int {
        kTagStopItem = 1,
        kTagAutoOffItem = 2,
        kTagAutoOnItem = 3,
        kTagVolumeItem = 4,
        kTagSealItem = 5,
    };
    // The cover's full opacity, and how long its fades take.
    static constexpr int kCoverOpacity = 128;
    static constexpr float kCoverFadeSeconds = 0.5f;

    static engine::Ptr<StorySceneMenuBar> create(bool diorama);
    bool init(bool diorama);

    // Not owned.
    void setDelegate(StorySceneMenuBarDelegate* delegate) { delegate_ = delegate; }

    void setValidButton(bool valid) { validButton_ = valid; }
    bool isValidButton() const { return validButton_; }
    // The auto button that matches on (off or on) is shown; a diorama story has no
    // automatic reading, so its status stays false and the disabled picture is shown.
    void setAuotPlayStatus(bool on);
    bool autoPlayStatus() const { return autoPlayStatus_; }
    // Not valid: only the disabled picture (the page is in touch mode). Valid: the button
    // of the stored status again.
    void setValidAutoPlayChangeButton(bool valid);
    // Fades the cover in (the buttons stop answering at once) or out (they answer again
    // once it has gone), over 0.5 s.
    void setVisibleCoverLayer(bool on);

    // The button callbacks.
    void buttonStopTalePlayCallback();
    void buttonAutoPlayCallback();
    void buttonChangeSoundVolumeCallback();
    void buttonEditSealCallback();

    bool isDiorama() const { return diorama_; }
    float fadeTime() const { return fadeTime_; }
    engine::Menu* menu() const { return menu_.get(); }
    engine::MenuItemImage* stopItem() const { return stopItem_.get(); }
    engine::MenuItemImage* autoOffItem() const { return autoOffItem_.get(); }
    engine::MenuItemImage* autoOnItem() const { return autoOnItem_.get(); }
    engine::Sprite* autoDisabledPicture() const { return autoDisabled_.get(); }
    engine::MenuItemImage* volumeItem() const { return volumeItem_.get(); }
    engine::MenuItemImage* sealItem() const { return sealItem_.get(); }
    engine::LayerColor* coverLayer() const { return cover_.get(); }

public:
    StorySceneMenuBar() = default;

private:
    void coverFadeIn(float dt);
    void coverFadeOut(float dt);
    // Shows the auto button of the status, or (disabled) the stand-in picture alone.
    void showAutoButtons(bool enabled, bool on);

    bool validButton_ = false;                      // the buttons answer
    bool diorama_ = false;                          // a diorama story: no automatic reading
    bool autoPlayStatus_ = false;                   // the status the auto button shows
    float fadeTime_ = 0;                            // seconds into the cover's fade
    StorySceneMenuBarDelegate* delegate_ = nullptr; // not owned
    engine::Ptr<engine::Menu> menu_;
    engine::Ptr<engine::MenuItemImage> stopItem_;
    engine::Ptr<engine::MenuItemImage> autoOffItem_;
    engine::Ptr<engine::MenuItemImage> autoOnItem_;
    engine::Ptr<engine::Sprite> autoDisabled_;
    engine::Ptr<engine::MenuItemImage> volumeItem_;
    engine::Ptr<engine::MenuItemImage> sealItem_;
    engine::Ptr<engine::LayerColor> cover_;
};

} // namespace layer
