#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/ForegroundObserver.h"
#include "audio/CustomAudioEngine.h"
#include "engine/Layer.h"
#include "engine/LayerColor.h"
#include "engine/Menu.h"
#include "engine/Scene.h"
#include "general/MyTouchInfo.h"
#include "layer/page/TalePageLayer.h"
#include "layer/story/StorySceneChangeSoundVolumeWindow.h"
#include "layer/story/StorySceneMenuBar.h"
#include "layer/story/StorySceneMenuWindow.h"

namespace scene {

// The reading screen of one story (a pack id and a story id).
//
// The scene hosts the page layer, which runs the current page, and owns everything around
// it: the move from page to page (a fade through black), automatic reading, the narration
// voice, music and effects the page script asks for, the story flags all pages share, the
// buttons over the page, the sliding menu bar with its two windows, the suspension record
// that lets a reader continue later, and the return to the story selection.
//
// The scene receives every touch first and sorts it: the bottom strip (the menu bar's
// swipes), the menu area (everything else while the bar is out) or the page, and only page
// touches reach the page layer. Buttons answer only while no fade covers the screen.
//
// Children (tag, z-order): the page layer (1, 2); the menu layer (3, 3), a white veil
// that also holds every button, the menu bar (3) and the windows (menu 4, volume 5); the
// black fade layer (4, 4).
class StoryScene : public engine::Layer,
                   public layer::TalePageLayerDelegate,
                   public layer::StorySceneMenuBarDelegate,
                   public audio::CustomAudioEngineDelegate,
                   public layer::StorySceneChangeSoundVolumeWindowDelegate,
                   public layer::StorySceneMenuWindowDelegate,
                   public ForegroundListener {
public:
    // Children, by tag.
    enum : int {
        kTagPageLayer = 1,
        kTagMenuLayer = 3,
        kTagFadeLayer = 4,
    };
    // Children of the menu layer, by tag. Each button is a menu of one item.
    enum : int {
        kTagBackButton = 1,
        kTagNextButton = 2,
        kTagMenuBar = 3,
        kTagMenuWindow = 4,
        kTagVolumeWindow = 5,
        kTagTouchModeEndButton = 6,
        kTagSkipButton = 7,
        kTagDioramaEndButton = 8,
        kTagMenuOpenButton = 9,
        kTagMenuCloseButton = 10,
    };
    // Menu bar states.
    enum : int {
        MenuBarClosed = 1,
        MenuBarOpening = 2,
        MenuBarOpen = 3,
        MenuBarClosing = 4,
        MenuBarHiddenForSealEdit = 5,
        MenuBarHidingForSealEdit = 6,
        MenuBarReturningFromSealEdit = 7,
    };
    // Touch targets.
    enum : int {
        TouchTargetNone = 0,
        TouchTargetMenuBarStrip = 1,
        TouchTargetMenuArea = 2,
        TouchTargetPage = 3,
    };
    // Page change modes.
    enum : int {
        PageChangeNone = 0,
        PageChangeFade = 3,
    };
    static constexpr int kTaleFlagCount = 256;
    // The white veil over the page while the menu bar is out.
    static constexpr int kMenuVeilOpacity = 204;
    // Each half of a page change (to black, back from black).
    static constexpr float kPageFadeSeconds = 0.5f;
    // The settings keys of the common volume.
    static constexpr const char* kVolumeKey = "kUDKeyBGMVolume";
    static constexpr const char* kFirstVolumeKey = "UDKeyFirstSettingBGMVolume";

    // Builds the scene the reader goes back to, from the return parameters: pack id, "1",
    // completed ("1"/"0"), pass-through ("1"/"0"), region id, story id. With none set (the
    // application) the reader goes back through the moving scene to the story selection;
    // tests set their own. A factory that gives no scene leaves the story where it is.
    using ReturnSceneFactory =
        std::function<engine::Ptr<engine::Scene>(const std::vector<std::string>& parameters)>;
    static void setReturnSceneFactory(ReturnSceneFactory factory);

    // A new engine scene holding a new story scene (after dropping the textures no node
    // uses); none when the story scene cannot be made.
    static engine::Ptr<engine::Scene> scene(int packID, int taleID, int regionID, bool passThrough,
                                            bool resume);
    static engine::Ptr<StoryScene> createWithPackIDAndTaleID(int packID, int taleID, int regionID,
                                                             bool passThrough, bool resume);
    bool initWithPackIDAndTaleID(int packID, int taleID, int regionID, bool passThrough,
                                 bool resume);
    ~StoryScene() override;

    // ---- life (StoryScene.cpp) ----------------------------------------------------------
    void informForeground() override;
    void update(float dt) override;

    // ---- touches and keys (StorySceneInput.cpp) -----------------------------------------
    bool ccTouchBegan(engine::Touch* touch);
    void ccTouchMoved(engine::Touch* touch);
    void ccTouchEnded(engine::Touch* touch);
    // Escape: closes the open window, or asks whether to leave (as the stop button does);
    // Enter and Space: the window's default button, else what a tap on the text does; Left
    // and Right: the back and next buttons, while they show.
    bool onKeyPressed(engine::Key key) override;
    bool onTouchBegan(engine::Touch* touch) override { return ccTouchBegan(touch); }
    void onTouchMoved(engine::Touch* touch) override { ccTouchMoved(touch); }
    void onTouchEnded(engine::Touch* touch) override { ccTouchEnded(touch); }
    int getTouchTarget(engine::Vec2 point) const;
    void touchControlMenuBar(general::MyTouchInfo* touchInfo);
    // A touch on the open volume window's level bar sets the volume (StorySceneSound.cpp).
    void touchVolumeWindow(engine::Vec2 point);

    // ---- pages (StoryScenePages.cpp) ----------------------------------------------------
    // The page buttons.
    void menuNextPageCallback();
    void menuBackPageCallback();
    void menuSkipPageCallback();
    void menuTouchModeEndCallback();
    void menuDioramaEndCallback();
    // The only way pages change: 0.5 s to black, the page set up, 0.5 s back, then it
    // starts.
    void startChangePageFadeAnimation(int page);
    // No fade layer over the screen and no page change running: touches and buttons count.
    bool nowTouchValid() const;
    // What the page layer asks of the scene: its buttons, the black layer, the story flags.
    void informTalePageLayerSetWaitNextPage() override;
    void requestDispTouchModeEndButton(bool show) override;
    void requestDispTypeTouchModeEndButton(int type) override;
    void requestFadeLayerSet(int kind) override;
    void requestFadeLayerSetOpacity(float opacity) override;
    void requestFadeLayerRemove() override;
    void requestCheckTaleFlg(int eventID, int flagID, const layer::TaleCommand& command) override;
    void requestCheckTaleFlgAnd(int eventID, const layer::TaleCommand& command) override;
    void requestCheckTaleFlgOr(int eventID, const layer::TaleCommand& command) override;
    void requestSetTaleFlg(int flagID, bool value) override;

    // ---- page layer and audio engine delegates: sound (StorySceneSound.cpp) -------------
    void requestPlayReadTextVoice(int pageID, int textNumber) override;
    void requestStopReadTextVoice() override;
    void requestPlayBGM(int number, bool loop, float fadeSeconds, bool restart,
                        double loopTime) override;
    void requestStopBGM(float fadeSeconds) override;
    void requestPlaySE(int number) override;
    void requestStopSE() override;
    void finishedVoice() override;
    // The volume window.
    void informTappedCloseSoundVolumeWindowButton() override;
    void informTappedSoundVolumeDownButton() override;
    void informTappedSoundVolumeUpButton() override;
    void informDidCloseSoundVolumeWindow() override;
    void informDidOpenSoundVolumeWindow() override;
    // Music, effects and voice at v, stored as the common volume.
    void setAllSoundVolume(float v);

    // ---- menu bar, menu window and page layer delegates: the menu (StorySceneMenu.cpp) --
    void informSealEditFinished() override;
    void requestSetValidAutoPlayButton(bool valid) override;
    void informTappedStopTalePlayButton() override;
    void informTappedAutoPlayButton() override;
    void informTappedChangeSoundVolumeButton() override;
    void informTappedEditSealButton() override;
    void informTappedCancelManuWindowButton() override;
    void informTappedFinishTaleButton() override;
    void informDidCloseMenuWindow() override;
    void informDidOpenMenuWindow() override;
    void requestOpenMenuBar();
    void requestCloseMenuBar();
    void requestCloseMenuBarInSealEditMode();
    void requestOpenMenuBarInSealEditMode();
    // The buttons that open and close the menu bar.
    void menuMenuBarOpenCallback();
    void menuMenuBarCloseCallback();

    // ---- the pause and the return (StoryScene.cpp) --------------------------------------
    void pauseTale();
    void resumeTale();
    void endTaleAndReturnStorySelection(bool completed);

    // ---- suspension (StorySceneSuspension.cpp) ------------------------------------------
    // Whether a reading of the story was left and can be resumed.
    static bool isStorySuspendedData(int packID, int taleID);
    // Writes the page and the set flags so the reading can be resumed (nothing on page 1).
    // True when every write succeeded.
    bool recordStorySuspended();

    // ---- state, for the owner's checks and for tests ------------------------------------
    int packID() const { return packID_; }
    int taleID() const { return taleID_; }
    int regionID() const { return regionID_; }
    bool isDiorama() const { return diorama_; }
    bool isPassThrough() const { return passThrough_; }
    int pageCount() const { return pageCount_; }
    int furthestPage() const { return furthestPage_; }
    int pageChangeMode() const { return pageChangeMode_; }
    int targetPage() const { return targetPage_; }
    bool isAutoPlay() const { return autoPlay_; }
    bool isPendingAutoPlay() const { return pendingAutoPlay_; }
    float volume() const { return volume_; }
    int currentMusicNumber() const { return currentMusicNumber_; }
    unsigned currentEffectID() const { return currentEffectID_; }
    int currentEffectNumber() const { return currentEffectNumber_; }
    int currentVoiceTextNumber() const { return currentVoiceTextNumber_; }
    // Story flags 1-256; any other id reads false.
    bool taleFlag(int flagID) const;
    int menuBarState() const { return menuBarState_; }
    bool isPaused() const { return paused_; }
    bool isTaleEnded() const { return taleEnded_; }
    int touchTarget() const { return touchTarget_; }
    bool isSkipButtonValid() const;
    // The page shown (the page layer's page number).
    int currentPage() const;

    layer::TalePageLayer* pageLayer() const { return pageLayer_.get(); }
    engine::LayerColor* menuLayer() const { return menuLayer_.get(); }
    engine::LayerColor* fadeLayer() const { return fadeLayer_.get(); }
    layer::StorySceneMenuBar* menuBar() const { return menuBar_.get(); }
    layer::StorySceneMenuWindow* menuWindow() const { return menuWindow_.get(); }
    layer::StorySceneChangeSoundVolumeWindow* volumeWindow() const { return volumeWindow_.get(); }
    // A button of the menu layer by its tag (the menu that holds its one item).
    engine::Menu* button(int tag) const;

    // The story's sound files, in the writable directory.
    static std::string voiceFileName(int packID, int taleID, int pageID, int textNumber,
                                     int languageID);
    static std::string musicFileName(int packID, int taleID, int number);
    static std::string effectFileName(int packID, int taleID, int number, int languageID);

public:
    StoryScene() = default;

private:
    // Loading (StorySceneSuspension.cpp).
    int loadTaleData(int packID, int taleID, bool resume);
    int loadTalePageMax(int packID, int taleID);
    int loadStorySuspendedData(int packID, int taleID);
    void clearTaleFlags();

    // Buttons (StorySceneMenu.cpp).
    void createButtons();
    // The one button of a page button's menu, or none.
    static engine::MenuItem* firstItem(engine::Menu* menu);
    void setButtonVisible(int tag, bool visible);
    // Hides the page buttons (back, next, touch-mode end, diorama end, skip, menu open and
    // close) and forgets which of them were to be shown.
    void hidePageButtonsAndForget();

    // Pages (StoryScenePages.cpp).
    void setDispPage();
    void changePageFadeOut(float dt);
    void changePageFadeIn(float dt);
    void setFadeLayerOpacity(float opacity);

    // The menu bar's slides (StorySceneMenu.cpp).
    void openingMenuBar(float dt);
    void closingMenuBar(float dt);
    void closingMenuBarInSealEditMode(float dt);
    void openingMenuBarInSealEditMode(float dt);
    void setMenuBar(bool open);
    void setMenuBarInSealEditMode(bool open);
    // Places the bar at height y (its centre) with the veil that goes with that height.
    void placeMenuBar(float y);
    // Moves the bar by step points (up when positive); true, and the bar left where it
    // was, once the step would take it to or past its end (open or away).
    bool slideMenuBar(float step);
    // The bar at its end, open or away, its buttons answering only when open, with its veil.
    void settleMenuBar(bool open);
    // The menu window or the volume window is open or opening.
    bool isMenuBarWindowShown() const;

    // Sound (StorySceneSound.cpp).
    // The one audio engine the story plays through.
    static audio::CustomAudioEngine& audioEngine();
    static std::string storyFilePath(const std::string& name);
    // The voice that played is over: its file is unloaded and the page told.
    void forgetVoice();

    bool sealEditFinishedEarly_ = false; // the stickers were done while the bar was leaving
    int packID_ = 0;
    int taleID_ = 0;
    int regionID_ = 0;         // only handed back on return
    bool passThrough_ = false; // handed back unchanged on return
    bool diorama_ = false;     // story id above 899: ends only with its end button

    int pageCount_ = 1;    // pages of the story, at least 1
    int furthestPage_ = 0; // where the skip button leads; 0 = none
    int pageChangeMode_ = PageChangeNone;
    int targetPage_ = 0; // of the running page change
    float fadeTime_ = 0; // seconds into the running half of the page change

    bool autoPlay_ = false;        // automatic reading in force
    bool pendingAutoPlay_ = false; // the menu bar's choice, applied when the bar closes

    float volume_ = 0.8f;                              // music, effects and voice, 0..1
    int currentMusicNumber_ = 0;                       // story music last started; 0 none
    unsigned currentEffectID_ = 0;                     // engine id of the story effect last started
    int currentEffectNumber_ = 0;                      // its number; 0 none
    int currentVoiceTextNumber_ = 0;                   // text block whose voice plays; 0 none
    std::array<bool, kTaleFlagCount + 1> taleFlags_{}; // 1-256; index 0 is not a flag

    int menuBarState_ = MenuBarClosed;
    bool paused_ = false;    // menu bar out
    bool taleEnded_ = false; // the last page has been finished
    bool returning_ = false; // the return has been asked for: nothing more happens
    int touchTarget_ = TouchTargetNone;
    engine::Ptr<general::MyTouchInfo> touchInfo_;

    // Remembered visibility of the page buttons, restored when the menu bar closes.
    bool backAllowed_ = false;
    bool nextShown_ = false;
    bool dioramaEndShown_ = false;
    bool touchModeEndWanted_ = false;

    bool registered_ = false; // with the application's foreground registry

    engine::Ptr<layer::TalePageLayer> pageLayer_;
    engine::Ptr<engine::LayerColor> menuLayer_;
    engine::Ptr<engine::LayerColor> fadeLayer_;
    engine::Ptr<layer::StorySceneMenuBar> menuBar_;
    engine::Ptr<layer::StorySceneMenuWindow> menuWindow_;
    engine::Ptr<layer::StorySceneChangeSoundVolumeWindow> volumeWindow_;
};

} // namespace scene
