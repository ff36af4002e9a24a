#pragma once

#include <string>

#include "engine/LayerColor.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "layer/dialog/DialogLayout.h"
#include "layer/dialog/OverlayFade.h"
#include "layer/parental/ParentalControlLayer.h"

namespace layer {

// Told that the child closed the posting window; the owner calls finish().
class ContributionPreparationLayerDelegate {
public:
    virtual ~ContributionPreparationLayerDelegate() = default;
    virtual void contributionPreparationCallbackClose() = 0;
};

// After a story read to its end: offers to tell others about it on Twitter or Facebook.
// Each service is behind the parental gate (kind 1 Twitter, 2 Facebook); once it is
// passed the host gets a ready message: the localized sentence with the story's title, the
// web address of the book and, for Twitter, the book's hashtag, for Facebook, the story's
// own Facebook text. The window stays open (a parent may post on both) until its close
// button.
//
// Created once and kept hidden; start fades it in over 0.3 s, finish fades it out. It
// blocks no touches below it: the owner takes the focus from its own menus meanwhile.
class ContributionPreparationLayer : public engine::LayerColor,
                                     public ParentalControlLayerDelegate {
public:
    // Children, by tag.
    enum : int {
        kTagWindow = 0,          // "btm_menu_window.png" (z 1)
        kTagLabel = 1,           // the question (z 2)
        kTagTwitterItem = 2,     // in the menu
        kTagFacebookItem = 3,    // in the menu
        kTagCloseItem = 4,       // in the menu
        kTagMenu = 5,            // z 3, at (-0.5, -0.5)
        kTagParentalControl = 6, // the gate (z 4)
    };
    // The gate's kinds.
    enum : int { GateTwitter = 1, GateFacebook = 2 };

    static engine::Ptr<ContributionPreparationLayer> create();
    bool init() override;

    // Not owned.
    void setDelegate(ContributionPreparationLayerDelegate* delegate) { delegate_ = delegate; }

    // Offers to post about the story (packID, storyID).
    void start(int packID, int storyID);
    void finish();
    // The layer's touches and its three buttons.
    void setFocus(bool focus);
    // Rebuilds the text and the buttons for a language id (1 Japanese, 2 other) and kanji
    // mode, unless they were last built for the same.
    void setUIByLanguage(int languageId, bool kanjiMode);

    void parentalControlCallbackCancel(int kind) override;
    void parentalControlCallbackOK(int kind) override;

    void update(float dt) override;

    void menuCallbackTwitter();
    void menuCallbackFacebook();
    void menuCallbackClose();

    // The messages handed to the host for a story title, the book's web address and, for
    // Facebook, the story's Facebook text. The templates come from the strings files: the
    // title takes the place of their first "%s" and nothing else in them is interpreted.
    static std::string twitterMessage(const std::string& title, const std::string& link);
    static std::string facebookMessage(const std::string& title, const std::string& link,
                                       const std::string& preset);
    // The story's Facebook text in the application language; empty without one.
    static std::string facebookPreset(int packID, int storyID);

    bool isShowing() const { return fade_.isShowing(); }
    bool hasFocus() const { return focus_; }
    int packID() const { return packID_; }
    int storyID() const { return storyID_; }
    ParentalControlLayer* parentalControlLayer() const { return gate_.get(); }
    engine::Menu* menu() const;
    engine::MenuItemImage* twitterItem() const { return twitterItem_.get(); }
    engine::MenuItemImage* facebookItem() const { return facebookItem_.get(); }
    engine::MenuItemImage* closeItem() const { return closeItem_.get(); }

public:
    ContributionPreparationLayer() = default;

private:
    void setSpritesVisible(bool visible);
    void applyOpacity();

    ContributionPreparationLayerDelegate* delegate_ = nullptr; // not owned
    dialog::OverlayFade fade_;
    int packID_ = 0; // the story posted about
    int storyID_ = 0;
    bool focus_ = false;
    dialog::BuiltLanguage built_; // the text's and the buttons'
    engine::Ptr<engine::MenuItemImage> twitterItem_;
    engine::Ptr<engine::MenuItemImage> facebookItem_;
    engine::Ptr<engine::MenuItemImage> closeItem_;
    engine::Ptr<ParentalControlLayer> gate_;
};

} // namespace layer
