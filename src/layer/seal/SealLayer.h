#pragma once

#include <string>
#include <vector>

#include "engine/LayerColor.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/Sprite.h"
#include "engine/Touch.h"
#include "layer/dialog/DialogLayout.h"
#include "layer/dialog/OverlayFade.h"
#include "layer/seal/SealPastingData.h"
#include "sprite/Seal.h"

namespace layer {

class SealLayer;

// Told when the child is done with the stickers, or wants the sticker list.
class SealLayerDelegate {
public:
    virtual ~SealLayerDelegate() = default;
    virtual void sealLayerCallbackComplete(SealLayer* sender) = 0;
    virtual void sealLayerCallbackSeal(SealLayer* sender) = 0;
};

// The stickers pasted at one place (the title, a region of a map, a story page). Outside
// edit mode it only shows them. In edit mode it takes the touches: a sticker is picked
// (the upper one where two overlap) and comes to the top, dragged by its box or turned by
// a corner of its box; the buttons complete, open the sticker list or delete the selected
// sticker. Complete writes the place's rows anew (priorities 1 … n from the top) and
// reports them to the content server.
//
// Positions are kept in the virtual sticker space: 480 × 320 units over the movable area
// of the screen, origin at its top-left corner, y downwards, so an arrangement keeps its
// relative place on every resolution class.
//
// Invariants: the list's front is the top-most sticker and has the highest z-order
// (n − 1); the selected sticker, when there is one, is the list's front; the target frame
// sits one z step above the stickers and the menu two.
class SealLayer : public engine::LayerColor {
public:
    // Children, by tag.
    enum : int {
        kTagMenu = 1,         // the three buttons, at (-0.5, -0.5)
        kTagCompleteItem = 2, // in the menu
        kTagSealItem = 3,     // in the menu
        kTagDeleteItem = 4,   // in the menu
        kTagTargetFrame = 5,  // "seal_guide.png"
        kTagFirstSeal = 100,  // stickers: 100 + their index when created
    };
    // The places stickers are pasted on (d_seal_pasting.scene).
    enum : int {
        kSceneTitle = 1,
        kScenePackSelection = 2,
        kSceneStorySelection = 3,
        kSceneStory = 4,
    };
    // What the current touch does.
    enum : int {
        kTouchModeNone = 0,
        kTouchModeMove = 1,
        kTouchModeRotate = 2,
    };
    static constexpr float kFadeSeconds = 0.3f;
    static constexpr int kVeilOpacity = 101; // the white veil behind the stickers in edit mode

    static engine::Ptr<SealLayer> create();
    bool init() override;
    ~SealLayer() override;

    // Not owned.
    void setDelegate(SealLayerDelegate* delegate) { delegate_ = delegate; }

    // Remembers the place and shows its stickers from the database.
    void loadArrangement(int scene, int packID, int region, int storyID, int page);
    // Enters edit mode; a sticker id other than 0 pastes a free owned copy of that kind
    // first, at the centre of the movable area and on top of the others.
    void startEditMode(bool dimBackground, int sealID);
    void finishEditMode();
    // Shows or hides the three buttons.
    void setMenuesVisible(bool visible);
    // Builds the buttons anew for a language id (1 Japanese, 2 other) and kanji mode.
    void setUIByLanguage(int languageId, bool kanjiMode);

    void update(float dt) override;
    bool onTouchBegan(engine::Touch* touch) override;
    void onTouchMoved(engine::Touch* touch) override;
    void onTouchEnded(engine::Touch* touch) override;

    // ---- buttons -----------------------------------------------------------------------
    void menuCallbackComplete();
    void menuCallbackSeal();
    void menuCallbackPeel();

    // ---- the database ------------------------------------------------------------------
    // The place's rows, bottom sticker first (descending priority).
    std::vector<engine::Ptr<SealPastingData>> sealPastingDataList() const;
    // An owned copy of the kind that is pasted nowhere; 0 when there is none.
    static int sealHavingIDWithoutPasting(int sealID);
    // Priorities 1, 2, 3 … from the top of the list.
    void updateDBPriority();
    // The place's rows replaced by the list as it stands.
    void updateSealPastingTable();

    // ---- the server ----------------------------------------------------------------------
    // Reports the place's stickers ("registSeal.cgi"); an unanswered report is kept and sent
    // again before the next catalogue request (SealReportOutbox).
    void sendPastingData();
    // The "sealData" of the report: one "having|x|y|rotate|priority\n" line a sticker, from
    // the top.
    std::string pastingDataLines() const;

    // ---- coordinates ---------------------------------------------------------------------
    // The movable area of a resolution class in engine coordinates, and its virtual ratio
    // (480 / its width).
    static engine::Rect movableArea(int resolutionClass);
    engine::Vec2 convertMovablePointVirtualToReal(engine::Vec2 virtualPoint) const;
    engine::Vec2 convertMovablePointRealToVirtual(engine::Vec2 enginePoint) const;
    // The side of the corner squares that turn a sticker: 40, 80 or 90 points by class.
    static float cornerSquareSide(int resolutionClass);

    // ---- state, for the owner and tests ---------------------------------------------------
    const std::vector<engine::Ptr<sprite::Seal>>& sealList() const { return sealList_; }
    sprite::Seal* selectedSeal() const { return selectedSeal_; }
    engine::Sprite* targetFrame() const { return targetFrame_.get(); }
    engine::Menu* menu() const;
    engine::MenuItemImage* completeItem() const { return completeItem_.get(); }
    engine::MenuItemImage* sealItem() const { return sealItem_.get(); }
    engine::MenuItemImage* deleteItem() const { return deleteItem_.get(); }
    bool isEditMode() const { return editMode_; }
    bool isDimBackground() const { return dimBackground_; }
    bool isMenuesVisible() const { return menuesVisible_; }
    int touchMode() const { return touchMode_; }
    float ratioToMovableVirtualArea() const { return ratioToMovableVirtualArea_; }
    engine::Rect movableArea() const { return area_; }
    int scene() const { return scene_; }
    int packID() const { return packID_; }
    int region() const { return region_; }
    int storyID() const { return storyID_; }
    int page() const { return page_; }

public:
    SealLayer() = default;

private:
    void makeSealList();
    void pushFrontNewSeal(int sealID);
    void addButtons();
    // The target frame one z step above the highest sticker, the menu two.
    void setZOrderMin();
    void moveSeal(engine::Vec2 point);
    void rotateSeal(engine::Vec2 point);
    bool storePlacement(const sprite::Seal& seal, int priority) const;
    void clearPlace() const;
    std::string whereClause() const;

    SealLayerDelegate* delegate_ = nullptr; // not owned
    // The place: the key of its d_seal_pasting rows.
    int scene_ = 0;
    int packID_ = 0;
    int region_ = 0;
    int storyID_ = 0;
    int page_ = 0;
    std::vector<engine::Ptr<sprite::Seal>> sealList_; // front = top-most
    sprite::Seal* selectedSeal_ = nullptr;            // the list's front, or none
    engine::Ptr<engine::Sprite> targetFrame_;
    engine::Ptr<engine::MenuItemImage> completeItem_;
    engine::Ptr<engine::MenuItemImage> sealItem_;
    engine::Ptr<engine::MenuItemImage> deleteItem_;
    int touchMode_ = kTouchModeNone;
    engine::Vec2 touchStart_;    // top-left screen coordinates
    engine::Vec2 previousTouch_; // top-left screen coordinates
    bool invalidTouch_ = false;  // the current touch began off the screen
    bool editMode_ = false;
    bool menuesVisible_ = false;
    bool dimBackground_ = false;
    float menuTime_ = 0;  // buttons and veil, 0 … 0.3 s
    float frameTime_ = 0; // target frame, 0 … 0.3 s
    bool restingApplied_ = false; // both fades at rest and their opacities set
    engine::Rect area_;   // the movable area, engine coordinates
    float ratioToMovableVirtualArea_ = 1;
    dialog::BuiltLanguage built_; // the buttons'
};

} // namespace layer
