// The map's life: its making and set-up, the frame (the music's start and the animation
// states) and the scene changes it asks for. The other concerns live beside it:
// StorySelectionSceneMap.cpp (the whole map and the regions, the clouds between them),
// StorySelectionSceneMenu.cpp (the frame's buttons, their sliding and the panels they
// open), StorySelectionSceneStart.cpp (what the map shows as it opens) and
// StorySelectionSceneFlow.cpp (the way into a story and back).
#include "scene/StorySelectionScene.h"

#include <algorithm>
#include <random>

#include "app/GameApp.h"
#include "audio/CustomAudioEngine.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Transition.h"
#include "general/General.h"
#include "platform/PlatformInterface2.h"
#include "scene/MovingScene.h"
#include "scene/StorySelectionLayout.h"

namespace scene {

namespace {

// The chooser is built on first use, so setRandomChooser works however early it is called.
StorySelectionScene::RandomChooser& randomChooser() {
    static StorySelectionScene::RandomChooser chooser;
    return chooser;
}

} // namespace

// ---- creation --------------------------------------------------------------------------------

float StorySelectionScene::animationDuration(int state) {
    // The three cloud states add up to 2.0 s. Any state not listed lasts 0 s, which update treats
    // as finished in its first frame.
    switch (state) {
    case AnimationCloudIn:
        return 0.6f;
    case AnimationCloudCovered:
        return 0.8f;
    case AnimationCloudOut:
        return 0.6f;
    case AnimationButtonOut:
    case AnimationButtonIn:
        return 1.7f;
    default:
        return 0.0f;
    }
}

void StorySelectionScene::setRandomChooser(RandomChooser chooser) {
    randomChooser() = std::move(chooser);
}

// Gives an index below count. For an empty list it gives 0, which is no valid index there, so the
// caller has to check for emptiness itself.
size_t StorySelectionScene::chooseIndex(size_t count) {
    if (count == 0) {
        return 0;
    }
    if (randomChooser()) {
        // A chooser's answer is held inside the list: 7 for a count of 5 becomes 4.
        return std::min(randomChooser()(count), count - 1);
    }
    // Seeded once and kept between calls, so each draw continues the same sequence.
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> distribution(0, count - 1);
    return distribution(generator);
}

engine::Ptr<engine::Scene> StorySelectionScene::scene(int packID, bool fromStory,
                                                      bool storyCompleted, bool passThrough,
                                                      int region, int storyID) {
    // Unused textures are dropped before the new map loads its own pictures, which keeps the two
    // sets from adding up in memory.
    engine::Director::instance().purgeUnusedTextures();
    engine::Ptr<engine::Scene> scene = engine::Scene::create();
    engine::Ptr<StorySelectionScene> layer =
        create(packID, fromStory, storyCompleted, passThrough, region, storyID);
    // Null when either part could not be made. openScene accepts a null scene and stays where it
    // is.
    if (!scene || !layer) {
        return nullptr;
    }
    scene->addChild(layer);
    return scene;
}

engine::Ptr<StorySelectionScene> StorySelectionScene::create(int packID, bool fromStory,
                                                             bool storyCompleted, bool passThrough,
                                                             int region, int storyID) {
    return engine::makeInitialized<StorySelectionScene>(packID, fromStory, storyCompleted,
                                                        passThrough, region, storyID);
}

bool StorySelectionScene::init(int packID, bool fromStory, bool storyCompleted, bool passThrough,
                               int region, int storyID) {
    if (!XTLayer::init()) {
        return false;
    }
    // Registered before the steps below that can fail. With registered_ set, the destructor takes
    // the entry out again even when init returns false.
    GameApp::addForegroundObserver(this, SCENE_STORY_SELECTION);
    registered_ = true;
    setTouchMode(TouchMode::AllAtOnce);

    packID_ = packID;
    fromStory_ = fromStory;
    storyCompleted_ = storyCompleted;
    passThrough_ = passThrough;
    // Any region below 1 means the whole map.
    region_ = region < 1 ? kWholeMap : region;
    targetRegion_ = region_;
    storyID_ = storyID;
    // Has to agree with the placement in setInitialLayers: inside when the map opens directly,
    // outside after a story.
    buttonsIn_ = !fromStory;
    newsList_ = general::newsList();
    makeRegionButtonList();
    makeRegionRelationList();

    const layout::SceneLayout& l = layout::sceneLayout();
    addChild(makeFittedSprite("bg_map.png", {0, 0, l.width, l.height}), 0, kTagBackground);
    addChild(makeFittedSprite("menubar_btm.png", {0, l.bottomBarTop, l.width, l.height}), 0,
             kTagBottomBar);
    addPointButton();
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());

    // All the layers are made first and checked together below, so none is given a delegate or
    // added to the scene while it could still be null.
    preparation_ = layer::StoryPreparationLayer::create(14);
    resumption_ = layer::ResumptionLayer::create();
    downloading_ = layer::StoryDataDownloadingLayer::create();
    connecting_ = layer::ConnectingAnimationLayer::create();
    guide_ = layer::GuideLayer::create();
    error_ = layer::ErrorMessageLayer::create();
    black_ = layer::BlackLayer::create();
    contribution_ = layer::ContributionPreparationLayer::create();
    gate_ = layer::ParentalControlLayer::create();
    sealSequence_ = layer::SealSequenceLayer::create();
    for (int type = 0; type < 3; ++type) {
        pointPresents_[type] = layer::PointPresentLayer::create(type);
    }
    if (!preparation_ || !resumption_ || !downloading_ || !connecting_ || !guide_ || !error_ ||
        !black_ || !contribution_ || !gate_ || !sealSequence_ || !pointPresents_[0] ||
        !pointPresents_[1] || !pointPresents_[2]) {
        engine::log("StorySelectionScene: a layer could not be made");
        return false;
    }
    // The second argument of addChild is the drawing order. Of the layers added directly here, the
    // black one at 35 is the highest, above the parental gate at 34 and the error message at 33,
    // so it can cover them all.
    sealSequence_->setDelegate(this);
    addChild(sealSequence_, 3, kTagSealSequence);
    preparation_->setDelegate(this);
    addChild(preparation_, 14, kTagPreparation);
    resumption_->setDelegate(this);
    addChild(resumption_, 16, kTagResumption);
    downloading_->setDelegate(this);
    addChild(downloading_, 18, kTagDownloading);
    // The news window only when there is news today: it is shown once a day at most.
    if (!newsList_.empty()) {
        // Without news, news_ stays null, so code that uses it has to check first.
        news_ = layer::NewsLayer::create(layer::NewsListData::listFrom(newsList_));
        if (!news_) {
            engine::log("StorySelectionScene: the news window could not be made");
            return false;
        }
        news_->setDelegate(this);
        addChild(news_, 19, kTagNews);
    }
    // The order follows the type numbers: type 0 is the login present at depth 20, type 1 the
    // invitation at 21 and type 2 the reading present at 22.
    const int presentTags[] = {kTagLoginPointPresent, kTagInvitationPointPresent,
                               kTagReadingPointPresent};
    for (int type = 0; type < 3; ++type) {
        pointPresents_[type]->setDelegate(this);
        addChild(pointPresents_[type], 20 + type, presentTags[type]);
    }
    contribution_->setDelegate(this);
    addChild(contribution_, 24, kTagContribution);
    addChild(connecting_, 27, kTagConnecting);
    guide_->setDelegate(this);
    addChild(guide_, 31, kTagGuide);
    addClouds();
    error_->setDelegate(this);
    addChild(error_, 33, kTagErrorMessage);
    gate_->setDelegate(this);
    addChild(gate_, 34, kTagParentalControl);
    black_->setDelegate(this);
    addChild(black_, 35, kTagBlack);
    if (!addSettingLayer()) {
        return false;
    }

    // Needs the layers made above: it sets the black layer and may open the preparation dialog. It
    // also comes before scheduleUpdate, so the first frame finds the map already set up.
    setInitialLayers();
    musicTimer_ = 0;
    musicStarted_ = false;
    scheduleUpdate();
    return true;
}

StorySelectionScene::~StorySelectionScene() {
    // The button is null if init failed before making it. The manager is given a plain pointer, so
    // the removal happens here, while pointButton_ still keeps the button alive.
    if (pointButton_) {
        sprite::PointButton::removeObjectFromUpdateManager(pointButton_.get());
    }
    if (registered_) {
        // Only our own registration: a newer map may already have registered itself.
        const auto observers = GameApp::foregroundObservers();
        // The list is a copy, so removing an entry does not disturb the loop. The search ends at
        // the first entry of this kind, whether or not it belongs to this map.
        for (const auto& observer : observers) {
            if (observer->sceneKind == SCENE_STORY_SELECTION) {
                if (observer->scene == this) {
                    GameApp::removeForegroundObserver(SCENE_STORY_SELECTION);
                }
                break;
            }
        }
    }
}

// Chooses between two openings. Opened directly, the map shows its buttons at once and plans a
// single update check. After a story it skips that check and brings up the dialog of the story
// just left.
void StorySelectionScene::setInitialLayers() {
    loadMap(region_);
    if (!fromStory_) {
        placeMenuButtons(false);
        black_->setOpaque(false);
        setFocus(false);
        scheduleOnce([this](float) { changeSceneToUpdatingIfNeed(); }, "updateCheck",
                     kUpdateCheckDelay);
        return;
    }
    // Back from a story: the buttons wait outside, the story's dialog is already there
    // behind the black, which then clears.
    placeMenuButtons(true);
    startPreparation(storyID_, true);
    // The layer is made opaque before its animation starts, so the map and the dialog are hidden
    // from the beginning.
    black_->setOpaque(true);
    black_->start(layer::BlackLayer::TYPE_FROM_BLACK);
    setFocus(false);
}

// ---- pictures and motion ---------------------------------------------------------------------

engine::Ptr<engine::Sprite> StorySelectionScene::makeFittedSprite(const std::string& file,
                                                                  const layout::Box& box) {
    // The caller always gets a sprite. If the picture is missing, an empty one of the box's size
    // takes its place, so anything placed by that size still fits.
    engine::Ptr<engine::Sprite> sprite = engine::Sprite::create(file);
    const float w = box.x2 - box.x1;
    const float h = box.y2 - box.y1;
    if (!sprite) {
        engine::logWarning("StorySelectionScene: missing picture %s", file.c_str());
        sprite = engine::Sprite::create();
        sprite->setContentSize({w, h});
    } else {
        const engine::Size size = sprite->getContentSize();
        // An empty picture would lead to a division by zero. Width and height are scaled
        // separately, so the picture fills the box even if its proportions differ: 960 x 640 in a
        // 480 x 480 box is scaled by 0.5 and 0.75.
        if (size.width > 0 && size.height > 0) {
            sprite->setScale(w / size.width, h / size.height);
        }
    }
    sprite->setPosition(general::center(box.x1, box.y1, box.x2, box.y2));
    return sprite;
}

// At a = 0 this gives exactly from, at a = 1 exactly to. Between 10 and 30, a = 0.25 gives 15. The
// value of a is not limited, so one outside 0 to 1 goes past the ends.
engine::Vec2 StorySelectionScene::lerp(engine::Vec2 from, engine::Vec2 to, float a) {
    return {a * to.x + (1 - a) * from.x, a * to.y + (1 - a) * from.y};
}

// ---- each frame: the music and the animations -----------------------------------------------

void StorySelectionScene::enterState(int state) {
    // State and time change together. If the old time stayed, update would count it towards the
    // new state and cut that state short.
    animationState_ = state;
    stateTime_ = 0;
}

void StorySelectionScene::update(float dt) {
    audio::CustomAudioEngine::sharedCustomAudioEngine()->monitoringProcess(dt);
    musicTimer_ += dt;
    // "More than" 0.8 s: the frame that lands on 0.8 by rounding does not count.
    if (!musicStarted_ && musicTimer_ > kMusicStartAfter + 1e-4f) {
        // Set before the call, so the music is started once in the life of this map.
        musicStarted_ = true;
        // Fades in over 0.3 s to a volume of 0.8.
        audio::CustomAudioEngine::sharedCustomAudioEngine()->fadeinBGM("sound/main_theme_inst.mp3",
                                                                       0.3f, 0.8f);
    }
    // The music above runs on in every state. Only the animation part is skipped when idle.
    if (animationState_ == AnimationIdle) {
        return;
    }
    const float duration = animationDuration(animationState_);
    stateTime_ += dt;
    // Sums of frame times miss a round duration by a rounding step; they count as there.
    if (stateTime_ >= duration - 1e-4f) {
        // Time beyond the end is dropped, so a step never sees more than the full duration. With
        // 0.6 s, 0.58 + 0.05 becomes 0.6 instead of 0.63.
        stateTime_ = duration;
    }
    switch (animationState_) {
    case AnimationCloudIn:
        animationCloudIn();
        break;
    case AnimationCloudCovered:
        animationCloudCovered();
        break;
    case AnimationCloudOut:
        animationCloudOut();
        break;
    case AnimationButtonOut:
        animationButtonOut();
        break;
    case AnimationButtonIn:
        animationButtonIn();
        break;
    default:
        break;
    }
}

void StorySelectionScene::openScene(const engine::Ptr<engine::Scene>& next) {
    // A failed scene leaves the map running with leaving_ still false, so the reader can try
    // again.
    if (!next) {
        engine::log("StorySelectionScene: the next scene could not be made");
        return;
    }
    // Marks the map as on its way out. During the cross fade it is still alive, and
    // backToTitleScene checks this flag so as not to start a second change.
    leaving_ = true;
    engine::Director::instance().replaceScene(
        engine::TransitionCrossFade::create(engine::TransitionCrossFade::kDefaultDuration, next));
}

void StorySelectionScene::backToTitleScene() {
    if (leaving_) {
        return;
    }
    openScene(MovingScene::scene(SCENE_ID_STORY_SELECTION, SCENE_ID_TITLE, {}));
}

} // namespace scene
