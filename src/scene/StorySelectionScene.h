#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/ForegroundObserver.h"
#include "engine/HttpClient.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/SpriteBatchNode.h"
#include "general/Catalogue.h"
#include "layer/dialog/BlackLayer.h"
#include "layer/dialog/ConnectingAnimationLayer.h"
#include "layer/dialog/ErrorMessageLayer.h"
#include "layer/download/StoryDataDownloadingLayer.h"
#include "layer/gesture/XTLayer.h"
#include "layer/guide/GuideLayer.h"
#include "layer/news/NewsLayer.h"
#include "layer/parental/ParentalControlLayer.h"
#include "layer/point/PointPresentLayer.h"
#include "layer/preparation/ResumptionLayer.h"
#include "layer/preparation/StoryPreparationLayer.h"
#include "layer/seal/SealSequenceLayer.h"
#include "layer/setting/SettingLayer.h"
#include "layer/sns/ContributionPreparationLayer.h"
#include "scene/StorySelectionButtons.h"
#include "scene/StorySelectionLayout.h"

namespace scene {

// The illustrated map of a pack. On the whole map the child taps a region; clouds close,
// the region's map is loaded behind them and the clouds open again. On a region map a
// story icon opens the guide's introduction and the preparation dialog, a swipe goes to
// the neighbouring region and back returns to the whole map. The same scene runs the way
// into a story (download, resumption, the buttons sliding out, a fade to black) and the
// way back (the guide's closing words, the reading report, a related story).
class StorySelectionScene : public layer::XTLayer,
                            public layer::GuideLayerDelegate,
                            public layer::StoryPreparationLayerDelegate,
                            public layer::ResumptionLayerDelegate,
                            public layer::StoryDataDownloadingLayerDelegate,
                            public layer::BlackLayerDelegate,
                            public layer::ErrorMessageLayerDelegate,
                            public layer::NewsLayerDelegate,
                            public layer::ContributionPreparationLayerDelegate,
                            public layer::ParentalControlLayerDelegate,
                            public layer::SettingLayerDelegate,
                            public layer::SealSequenceLayerDelegate,
                            public layer::PointPresentLayerDelegate,
                            public ForegroundListener {
public:
    using XTLayer::xtTouchesBegan;

    // Children, by tag.
    enum : int {
        kTagBackground = 1,
        kTagTopBar = 2,
        kTagBottomBar = 3,
        kTagSealSequence = 4,
        kTagPreparation = 5,
        kTagResumption = 6,
        kTagDownloading = 8,
        kTagNews = 9,
        kTagLoginPointPresent = 10,
        kTagInvitationPointPresent = 11,
        kTagReadingPointPresent = 12,
        kTagContribution = 14,
        kTagSetting = 15,
        kTagConnecting = 17,
        kTagGuide = 21,
        kTagBlack = 22,
        kTagMap = 24,
        kTagMenu = 25,
        kTagErrorMessage = 26,
        kTagParentalControl = 27,
        kTagBackButton = 28,
        kTagSettingButton = 29,
        kTagHelpButton = 30,
        kTagSealButton = 31,
        kTagPointButton = 42,
        kTagCloudBatch = 43,
        kTagCloudR = 44,
        kTagCloudL = 45,
    };
    // Animation states.
    enum : int {
        AnimationIdle = 0,
        AnimationCloudIn = 1,
        AnimationCloudCovered = 2,
        AnimationCloudOut = 3,
        AnimationButtonOut = 4,
        AnimationButtonIn = 5,
    };
    // Guide kinds.
    enum : int {
        GuideLoginPoint = 0,
        GuideInvitationPoint = 1,
        GuideReadingPoint = 2,
        GuideRecommendedStory = 4,
        GuideStoryStart = 5,
        GuideStoryEnd = 6,
        GuideRelationalStory = 7,
    };
    // Error message kinds.
    enum : int {
        ErrorDownloadFailed = 0,
        ErrorReadingReportFailed = 3,
    };
    static constexpr int kWholeMap = -1;
    static constexpr float kUpdateCheckDelay = 1.0f;
    static constexpr float kMusicStartAfter = 0.8f;
    static constexpr float kStartingLayerDelay = 0.5f;
    static constexpr float kFocusOnDelay = 1.0f;
    // The duration of each animation state, at which its state time is clamped.
    static float animationDuration(int state);

    static engine::Ptr<engine::Scene> scene(int packID, bool fromStory, bool storyCompleted,
                                            bool passThrough, int region, int storyID);
    static engine::Ptr<StorySelectionScene> create(int packID, bool fromStory, bool storyCompleted,
                                                   bool passThrough, int region, int storyID);
    bool init(int packID, bool fromStory, bool storyCompleted, bool passThrough, int region,
              int storyID);
    ~StorySelectionScene() override;

    // Picks one of count candidates (returns 0 .. count - 1). Unset: uniformly at random.
    // Tests set their own to fix the choice of a related or recommended story.
    using RandomChooser = std::function<size_t(size_t count)>;
    static void setRandomChooser(RandomChooser chooser);

    // ---- life and each frame (StorySelectionScene.cpp) ----------------------------------
    void setInitialLayers();
    void update(float dt) override;
    void backToTitleScene();

    // ---- the map, the regions and the clouds (StorySelectionSceneMap.cpp) ---------------
    void loadMap(int region);
    void setMapSprite(int region);
    void setRegionButton();
    void setStoryButton(int region);
    void makeRegionButtonList();
    void makeRegionRelationList();
    void makeStoryButtonList(int region);
    engine::MenuItemImage* storyButton(int storyID) const;
    void menuCallbackRegionButton(int tag);
    void xtTouchesBegan(engine::Vec2 position) override;
    void xtSwipeGesture(layer::XTTouchDirection direction, float distance, float speed) override;
    void flick(layer::XTTouchDirection direction);
    void setCloudsVisible(bool visible);
    void animationCloudIn();
    void animationCloudCovered();
    void animationCloudOut();
    engine::Vec2 cloudDefaultPositionR() const;
    engine::Vec2 cloudDefaultPositionL() const;
    engine::Vec2 cloudCoverdPosition() const;

    // ---- the frame's buttons and the panels they open (StorySelectionSceneMenu.cpp) -----
    void setFocus(bool focus);
    void setAllMenuTouchEnable(bool enable);
    void setUIByLanguage(int languageID, bool kanjiMode);
    void menuCallbackBack();
    // Escape presses the back button.
    bool onKeyPressed(engine::Key key) override;
    void animationButtonOut();
    void animationButtonIn();
    engine::Vec2 buttonDefaultPosition(int tag) const;
    engine::Vec2 buttonOutPosition(int tag) const;
    void menuCallbackSetting();
    bool addSettingLayer();
    void menuCallbackHelp();
    void menuCallbackSeal();
    // The help's gate (kind 0).
    void parentalControlCallbackOK(int kind) override;
    void parentalControlCallbackCancel(int kind) override;
    // The sticker sequence is done: the map answers again.
    void sealSequenceLayerCallbackComplete() override;
    void settingLayerCallbackClose(layer::SettingLayer* sender) override;
    void settingLayerCallbackChangeSceneToUpdating() override;

    // ---- as the map opens: the update check, the starting layers ------------------------
    // (StorySelectionSceneStart.cpp)
    void changeSceneToUpdatingIfNeed();
    bool requestChangeSceneToUpdating();
    void changeSceneToUpdating();
    void informForeground() override;
    bool displayStartingLayerIfNeeded(bool allowsNews);
    void displayNewsLayer();
    void displayLoginPointPresentLayer();
    void displayInvitationPointPresentLayer();
    void setFocusOnTimer(float dt);
    void newsLayerCallbackClose() override;

    // ---- the reading flow (StorySelectionSceneFlow.cpp) ---------------------------------
    // A story icon: the guide's introduction and the preparation dialog.
    void menuCallbackStoryButton(int tag);
    static void getGuideData(int packID, int storyID, int& face, int& cloth, int& accessory);
    static std::string storyComment(int packID, int storyID, bool start);
    static bool isDownloaded(int packID, int storyID, bool sample);
    static void setStoryDownloadFlag(int packID, int storyID, bool sample);
    void storyPreparationCallbackRead() override;
    void storyPreparationCallbackClose() override;
    void storyDataDownloadingCallbackSucceeded(int packID, int storyID, bool sample) override;
    void storyDataDownloadingCallbackFailed() override;
    void resumptionCallbackResume() override;
    void resumptionCallbackStart() override;
    void startChangingToStorySceneAnimation();
    void blackLayerCallbackDidFinish(layer::BlackLayer::TYPE type) override;
    void changeSceneToStory();
    // The moving scene's parameters towards the story.
    std::vector<std::string> storySceneParameters() const;

    void sendReadingData();
    void onHttpRequestCompleted(const engine::HttpResponse& response);
    // The result code of a report answer (0 when absent); points and total are set only
    // for an accepted answer with both lines, else left at 0.
    static int analyzeReadingResult(const std::string& body, int& points, int& total);
    // "id=%s&pid=%d&tid=%d", the device id percent-encoded.
    static std::string readingReportBody(const std::string& deviceID, int packID, int storyID);

    void pointPresentCallbackDone(int type) override;
    void contributionPreparationCallbackClose() override;
    void returnToStorySelectionFromStoryComplete();
    static int relationalStoryID(int packID, int storyID);
    static int recommendedStoryID(int packID);
    bool displayRecommendedStoryIfNeeded();

    void guideLayerCallbackDidFinish(int kind) override;
    void errorMessageLayerCallbackOk(int kind) override;
    void errorMessageLayerCallbackNo(int kind) override;

    // ---- state, for tests ---------------------------------------------------------------
    int packID() const { return packID_; }
    int region() const { return region_; }
    int targetRegion() const { return targetRegion_; }
    int storyID() const { return storyID_; }
    bool isFromStory() const { return fromStory_; }
    bool isStoryCompleted() const { return storyCompleted_; }
    bool areButtonsIn() const { return buttonsIn_; }
    bool isResume() const { return resume_; }
    bool hasFocus() const { return focus_; }
    int animationState() const { return animationState_; }
    float stateTime() const { return stateTime_; }
    bool isMusicStarted() const { return musicStarted_; }
    float musicTimer() const { return musicTimer_; }
    bool isReportPending() const { return reportPending_; }
    const std::vector<engine::Ptr<RegionButton>>& regionButtons() const { return regionButtons_; }
    const std::vector<engine::Ptr<StoryButton>>& storyButtons() const { return storyButtons_; }
    const std::vector<engine::Ptr<RegionRelation>>& regionRelations() const {
        return regionRelations_;
    }
    const std::vector<general::NewsRecord>& newsList() const { return newsList_; }
    engine::Menu* menu() const;
    // The bonus banner of a type (0 login, 1 invitation, 2 reading), none for others.
    layer::PointPresentLayer* pointPresentLayer(int type) const;
    layer::GuideLayer* guideLayer() const { return guide_.get(); }
    layer::StoryPreparationLayer* preparationLayer() const { return preparation_.get(); }
    layer::ResumptionLayer* resumptionLayer() const { return resumption_.get(); }
    layer::StoryDataDownloadingLayer* downloadingLayer() const { return downloading_.get(); }
    layer::BlackLayer* blackLayer() const { return black_.get(); }
    layer::ErrorMessageLayer* errorMessageLayer() const { return error_.get(); }
    layer::ConnectingAnimationLayer* connectingLayer() const { return connecting_.get(); }
    // None when there was no news to show today.
    layer::NewsLayer* newsLayer() const { return news_.get(); }
    layer::ContributionPreparationLayer* contributionLayer() const { return contribution_.get(); }
    layer::ParentalControlLayer* parentalControlLayer() const { return gate_.get(); }
    layer::SettingLayer* settingLayer() const { return setting_.get(); }

public:
    StorySelectionScene() = default;

private:
    // 0 .. count - 1 by the chooser set, else uniformly at random; 0 for no candidates.
    static size_t chooseIndex(size_t count);
    // A picture centred on a top-down rectangle and stretched to it, so the one picture set
    // fits every resolution class. A missing picture leaves an empty sprite of the size.
    static engine::Ptr<engine::Sprite> makeFittedSprite(const std::string& file,
                                                        const layout::Box& box);
    // The point a of the way from one point to another.
    static engine::Vec2 lerp(engine::Vec2 from, engine::Vec2 to, float a);
    engine::Ptr<engine::MenuItemImage> makeItem(const std::string& normal,
                                                const std::string& selected,
                                                engine::Size fallbackSize,
                                                engine::MenuItem::Callback callback);
    void addClouds();
    void placeClouds(float covered);
    void enterState(int state);
    void removeMapButtons();
    void changeRegion(int target);
    void slideButtons(bool out);
    void placeMenuButtons(bool out);
    engine::Node* slidingButton(int tag) const;
    bool passesUpdateTest();
    void openScene(const engine::Ptr<engine::Scene>& next);
    void startPreparation(int storyID, bool immediate);
    void giveFocusBackAfterStartingLayer();
    void addPointButton();
    // The story's name on a plate under its icon on the region map.
    static void addStoryName(engine::Node& icon, const std::string& title,
                             const layout::SceneLayout& l);
    void reloadPointButton();
    void showSealArrangement(int region);
    // A bonus banner (0 login, 1 invitation, 2 reading) shown without its focus: the guide
    // speaks first.
    void startPointPresentLayer(int type);

    int packID_ = 1;
    int region_ = kWholeMap;
    int shownRegion_ = 0; // the map on screen: 0 none yet, -1 whole map, else the region
    int targetRegion_ = kWholeMap;
    int storyID_ = 0;
    bool fromStory_ = false;
    bool storyCompleted_ = false;
    bool passThrough_ = false;
    bool buttonsIn_ = true;
    bool resume_ = false;
    bool focus_ = false;
    int animationState_ = AnimationIdle;
    float stateTime_ = 0;
    std::array<bool, 5> soundPlayed_{};
    bool touchOutside_ = false;
    float musicTimer_ = 0;
    bool musicStarted_ = false;
    int languageID_ = 0;
    bool kanjiMode_ = false;
    bool registered_ = false;
    bool reportPending_ = false;
    bool leaving_ = false; // a scene change has been asked for

    std::vector<general::NewsRecord> newsList_;
    std::vector<engine::Ptr<RegionButton>> regionButtons_;
    std::vector<engine::Ptr<StoryButton>> storyButtons_;
    std::vector<engine::Ptr<RegionRelation>> regionRelations_;

    engine::Ptr<layer::GuideLayer> guide_;
    engine::Ptr<layer::StoryPreparationLayer> preparation_;
    engine::Ptr<layer::ResumptionLayer> resumption_;
    engine::Ptr<layer::StoryDataDownloadingLayer> downloading_;
    engine::Ptr<layer::BlackLayer> black_;
    engine::Ptr<layer::ErrorMessageLayer> error_;
    engine::Ptr<layer::ConnectingAnimationLayer> connecting_;
    engine::Ptr<engine::HttpRequest> reportRequest_;
    engine::Ptr<layer::NewsLayer> news_;
    engine::Ptr<layer::ContributionPreparationLayer> contribution_;
    engine::Ptr<layer::ParentalControlLayer> gate_;
    engine::Ptr<layer::SettingLayer> setting_;
    engine::Ptr<layer::SealSequenceLayer> sealSequence_;
    engine::Ptr<sprite::PointButton> pointButton_;
    std::array<engine::Ptr<layer::PointPresentLayer>, 3> pointPresents_; // by type
};

} // namespace scene
