// The story scene's life: its making, its set-up, the frame, the return to the foreground,
// the pause while the menu bar is out, and the return to the story selection. The other
// concerns live beside it: StorySceneMenu.cpp (the buttons, the menu bar and its windows),
// StorySceneInput.cpp (touches and keys), StoryScenePages.cpp (page changes and what the
// page asks of the scene), StorySceneSound.cpp (voice, music, effects, volume) and
// StorySceneSuspension.cpp (the story's data and the record of a reading left).
#include "scene/StoryScene.h"

#include <cstdio>

#include "app/GameApp.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/Transition.h"
#include "platform/PlatformInterface2.h"
#include "scene/MovingScene.h"

namespace scene {

namespace {

StoryScene::ReturnSceneFactory& returnSceneFactory() {
    static StoryScene::ReturnSceneFactory factory;
    return factory;
}

} // namespace

// ---- construction ------------------------------------------------------------------------

void StoryScene::setReturnSceneFactory(ReturnSceneFactory factory) {
    returnSceneFactory() = std::move(factory);
}

engine::Ptr<engine::Scene> StoryScene::scene(int packID, int taleID, int regionID, bool passThrough,
                                             bool resume) {
    engine::Director::instance().purgeUnusedTextures();
    engine::Ptr<engine::Scene> s = engine::Scene::create();
    engine::Ptr<StoryScene> layer =
        createWithPackIDAndTaleID(packID, taleID, regionID, passThrough, resume);
    if (!s || !layer) {
        return nullptr;
    }
    s->addChild(layer);
    return s;
}

engine::Ptr<StoryScene> StoryScene::createWithPackIDAndTaleID(int packID, int taleID, int regionID,
                                                              bool passThrough, bool resume) {
    engine::Ptr<StoryScene> layer = adopt(new StoryScene());
    if (!layer->initWithPackIDAndTaleID(packID, taleID, regionID, passThrough, resume)) {
        return nullptr;
    }
    return layer;
}

bool StoryScene::initWithPackIDAndTaleID(int packID, int taleID, int regionID, bool passThrough,
                                         bool resume) {
    if (!engine::Layer::init()) {
        return false;
    }
    // 1. Touches one at a time, before the page; the application hears of us.
    setTouchMode(TouchMode::OneByOne);
    setTouchPriority(0);
    setTouchEnabled(true);
    setKeyboardEnabled(true);
    GameApp::addForegroundObserver(this, SCENE_STORY);
    registered_ = true;
    touchInfo_ = general::MyTouchInfo::create();
    audioEngine().stopBackgroundMusic(true);
    autoPlay_ = false;
    pendingAutoPlay_ = false;
    PlatformInterface2::setAppSleep(true);

    // 2.
    packID_ = packID;
    taleID_ = taleID;
    regionID_ = regionID;
    passThrough_ = passThrough;
    diorama_ = taleID > 899;

    // 3.
    const int startPage = loadTaleData(packID, taleID, resume);
    engine::log("==== startPage is %d", startPage);
    furthestPage_ = startPage > 1 ? startPage : 0;

    // 4.
    pageLayer_ = layer::TalePageLayer::create();
    if (!pageLayer_) {
        return false;
    }
    pageLayer_->setDelegate(this);
    addChild(pageLayer_, 2, kTagPageLayer);
    pageLayer_->setAutoPlayFlg(false);
    pageLayer_->setPageData(packID_, taleID_, startPage);

    // 5. The menu layer, its buttons, the bar and the windows.
    const engine::Size win = engine::Director::instance().getWinSize();
    menuLayer_ =
        engine::LayerColor::create(engine::Color4B(255, 255, 255, 0), win.width, win.height);
    if (!menuLayer_) {
        return false;
    }
    addChild(menuLayer_, 3, kTagMenuLayer);
    pageChangeMode_ = PageChangeNone;
    createButtons();

    menuBar_ = layer::StorySceneMenuBar::create(diorama_);
    if (!menuBar_) {
        return false;
    }
    menuBar_->setDelegate(this);
    menuBar_->setAuotPlayStatus(false);
    if (engine::LayerColor* cover = menuBar_->coverLayer()) {
        cover->setOpacity(0);
        cover->setVisible(false);
    }
    menuLayer_->addChild(menuBar_, 1, kTagMenuBar);

    volumeWindow_ = layer::StorySceneChangeSoundVolumeWindow::create();
    menuWindow_ = layer::StorySceneMenuWindow::create();
    if (!volumeWindow_ || !menuWindow_) {
        return false;
    }
    volumeWindow_->setDelegate(this);
    menuWindow_->setDelegate(this);
    menuLayer_->addChild(volumeWindow_, 1, kTagVolumeWindow);
    menuLayer_->addChild(menuWindow_, 1, kTagMenuWindow);
    setMenuBar(false);

    // 6.
    menuBarState_ = MenuBarClosed;
    paused_ = false;

    // 7. The first story ever opened gives the volume its first value.
    engine::Settings& settings = engine::Settings::instance();
    if (!settings.getBool(kFirstVolumeKey, false)) {
        settings.setBool(kFirstVolumeKey, true);
        settings.setFloat(kVolumeKey, 0.8f);
        settings.flush();
    }
    volume_ = settings.getFloat(kVolumeKey, 0.8f);
    setAllSoundVolume(volume_);

    // 8.
    audioEngine().setDelegate(this);
    scheduleUpdate();
    currentMusicNumber_ = 0;
    currentEffectID_ = 0;
    currentEffectNumber_ = 0;
    currentVoiceTextNumber_ = 0;

    // 9.
    fadeLayer_ = engine::LayerColor::create(engine::Color4B(0, 0, 0, 255), win.width, win.height);
    if (!fadeLayer_) {
        return false;
    }
    fadeLayer_->setVisible(false);
    addChild(fadeLayer_, 4, kTagFadeLayer);

    // 10.
    setDispPage();
    taleEnded_ = false;
    return true;
}

StoryScene::~StoryScene() {
    if (audioEngine().delegate() == this) {
        audioEngine().setDelegate(nullptr);
    }
    if (pageLayer_ && pageLayer_->getDelegate() == this) {
        pageLayer_->setDelegate(nullptr);
    }
    touchInfo_.reset();
    if (registered_) {
        GameApp::removeForegroundObserver(SCENE_STORY);
    }
}

// ---- life --------------------------------------------------------------------------------

void StoryScene::update(float dt) {
    if (!paused_) {
        audioEngine().monitoringProcess(dt);
    }
}

void StoryScene::informForeground() {
    // The application has just resumed every sound; a paused story keeps them paused.
    if (paused_) {
        pauseTale();
    }
    if (autoPlay_) {
        PlatformInterface2::setAppSleep(false);
    }
}

void StoryScene::pauseTale() {
    paused_ = true;
    pageLayer_->pausePage();
    if (currentMusicNumber_ != 0) {
        audioEngine().pauseBackgroundMusic();
    }
    if (pageLayer_->getReatTextVoiceStatus() == 1) {
        audioEngine().pauseVoice();
    }
    requestStopSE();
}

void StoryScene::resumeTale() {
    paused_ = false;
    pageLayer_->resumePage();
    if (currentMusicNumber_ != 0) {
        audioEngine().resumeBackgroundMusic();
    }
    if (pageLayer_->getReatTextVoiceStatus() == 1) {
        audioEngine().resumeVoice();
    }
}

void StoryScene::endTaleAndReturnStorySelection(bool completed) {
    if (returning_) {
        return;
    }
    returning_ = true;
    // 1. Nothing of the story goes on.
    setTouchEnabled(false);
    setKeyboardEnabled(false);
    pageLayer_->stopPage();
    unscheduleUpdate();
    if (audioEngine().delegate() == this) {
        audioEngine().setDelegate(nullptr);
    }
    requestStopReadTextVoice();
    requestStopSE();
    audioEngine().stopBackgroundMusic(true);
    // Automatic reading kept the screen awake; outside the story it may sleep again.
    PlatformInterface2::setAppSleep(true);

    // 2.
    char number[16];
    std::vector<std::string> parameters;
    std::snprintf(number, sizeof number, "%d", packID_);
    parameters.emplace_back(number);
    parameters.emplace_back("1");
    parameters.emplace_back(completed ? "1" : "0");
    parameters.emplace_back(passThrough_ ? "1" : "0");
    std::snprintf(number, sizeof number, "%d", regionID_);
    parameters.emplace_back(number);
    std::snprintf(number, sizeof number, "%d", taleID_);
    parameters.emplace_back(number);

    // 3.
    const ReturnSceneFactory& factory = returnSceneFactory();
    // By default the reader goes back through the moving scene to the story selection.
    engine::Ptr<engine::Scene> next =
        factory ? factory(parameters)
                : MovingScene::scene(SCENE_ID_STORY, SCENE_ID_STORY_SELECTION, parameters);
    if (!next) {
        engine::log("StoryScene: no scene to return to (pack %d, story %d, completed %d)", packID_,
                    taleID_, completed ? 1 : 0);
        return;
    }
    engine::Director::instance().replaceScene(
        engine::TransitionCrossFade::create(engine::TransitionCrossFade::kDefaultDuration, next));
}

} // namespace scene
