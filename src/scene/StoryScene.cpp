#include "scene/StoryScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/GameApp.h"
#include "database/Statement.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/Transition.h"
#include "general/General.h"
#include "general/StoryDataFile.h"
#include "platform/PlatformInterface1.h"
#include "platform/PlatformInterface2.h"
#include "scene/MovingScene.h"

namespace scene {

namespace {

StoryScene::ReturnSceneFactory& returnSceneFactory() {
    static StoryScene::ReturnSceneFactory factory;
    return factory;
}

audio::CustomAudioEngine& audioEngine() {
    return *audio::CustomAudioEngine::sharedCustomAudioEngine();
}

std::string format(const char* fmt, int a, int b, int c, int d = 0, int e = 0) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, fmt, a, b, c, d, e);
    return buffer;
}

// Where the buttons over the page stand, in menu layer coordinates (origin bottom left).
struct ButtonLayout {
    engine::Vec2 back;
    engine::Vec2 next; // also the touch-mode end button
    engine::Vec2 skip;
    engine::Vec2 dioramaEnd;
    engine::Vec2 menuOpen;
    engine::Vec2 menuClose;
};

ButtonLayout buttonLayout(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
        return {general::center(0, 130, 60, 190),
                general::center(420, 130, 480, 190),
                {450, 300},
                {450, 30},
                {26, 14},
                {26, 60}};
    case 1:
        return {general::center(0, 130, 60, 190),
                general::center(508, 130, 568, 190),
                {538, 300},
                {538, 30},
                {26, 14},
                {26, 60}};
    case 4:
        return {general::center(0, 324, 120, 444),
                general::center(904, 324, 1024, 444),
                {964, 728},
                {964, 60},
                {52, 28},
                {52, 120}};
    default:
        return {general::center(0, 292, 135, 427),
                general::center(1145, 292, 1280, 427),
                {1212.5f, 675},
                {1212.5f, 67.5f},
                {59, 31.5f},
                {59, 135.5f}};
    }
}

// The strip along the bottom edge that takes the menu bar's swipes.
struct StripLayout {
    float width, closedHeight, openHeight;
};

StripLayout stripLayout(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
        return {480, 30, 46};
    case 1:
        return {568, 30, 46};
    case 4:
        return {1024, 60, 92};
    default:
        return {1024, 66, 104};
    }
}

// The eleven touch rectangles over the volume window's level bar (top-down): rectangle i
// is (x0 + i × width, y; width, height). Rectangle 0 lies left of the first bar.
struct VolumeTouchLayout {
    float x0, y, width, height;
};

std::optional<VolumeTouchLayout> volumeTouchLayout(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
        return VolumeTouchLayout{136, 111, 18, 25};
    case 1:
        return VolumeTouchLayout{180, 111, 18, 25};
    case 4:
        return VolumeTouchLayout{304, 286, 36, 50};
    case 6:
        return VolumeTouchLayout{409, 250, 40, 56};
    default:
        return std::nullopt;
    }
}

constexpr float kSwipeDistance = 10;    // points a bar swipe must cover vertically
constexpr float kSealEditSlideStep = 4; // points per frame, whatever the class
constexpr float kFadeLayerFull = 255;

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

void StoryScene::createButtons() {
    const ButtonLayout l = buttonLayout(PlatformInterface1::resolution());
    auto add = [this](const std::string& picture, engine::Vec2 position, int tag,
                      void (StoryScene::*callback)()) {
        engine::Ptr<engine::MenuItemImage> item = engine::MenuItemImage::create(
            picture, picture, [this, callback](engine::MenuItem*) { (this->*callback)(); });
        if (!item) {
            return;
        }
        item->setPosition(position);
        engine::Ptr<engine::Menu> menu = engine::Menu::create();
        menu->setPosition(-0.5f, -0.5f);
        menu->addChild(item);
        menu->setVisible(false);
        menuLayer_->addChild(menu, 1, tag);
    };
    add("bt_text_finish.png", l.next, kTagTouchModeEndButton,
        &StoryScene::menuTouchModeEndCallback);
    add(general::localizedFileName("bt_text_end.png"), l.dioramaEnd, kTagDioramaEndButton,
        &StoryScene::menuDioramaEndCallback);
    add("bt_text_left.png", l.back, kTagBackButton, &StoryScene::menuBackPageCallback);
    add("bt_text_right.png", l.next, kTagNextButton, &StoryScene::menuNextPageCallback);
    add(general::localizedFileName("bt_text_back.png"), l.skip, kTagSkipButton,
        &StoryScene::menuSkipPageCallback);
    add(general::localizedFileName("bt_menu_up.png"), l.menuOpen, kTagMenuOpenButton,
        &StoryScene::menuMenuBarOpenCallback);
    add(general::localizedFileName("bt_menu_close.png"), l.menuClose, kTagMenuCloseButton,
        &StoryScene::menuMenuBarCloseCallback);
}

engine::Menu* StoryScene::button(int tag) const {
    if (!menuLayer_) {
        return nullptr;
    }
    switch (tag) {
    case kTagMenuBar:
    case kTagMenuWindow:
    case kTagVolumeWindow:
        return nullptr;
    default:
        return dynamic_cast<engine::Menu*>(menuLayer_->getChildByTag(tag));
    }
}

void StoryScene::setButtonVisible(int tag, bool visible) {
    if (engine::Menu* b = button(tag)) {
        b->setVisible(visible);
    }
}

void StoryScene::hidePageButtonsAndForget() {
    for (int tag : {int(kTagBackButton), int(kTagNextButton), int(kTagTouchModeEndButton),
                    int(kTagDioramaEndButton), int(kTagSkipButton), int(kTagMenuOpenButton),
                    int(kTagMenuCloseButton)}) {
        setButtonVisible(tag, false);
    }
    backAllowed_ = false;
    nextShown_ = false;
    dioramaEndShown_ = false;
    touchModeEndWanted_ = false;
}

// ---- story data --------------------------------------------------------------------------

bool StoryScene::isStorySuspendedData(int packID, int taleID) {
    return database::queryInt(database::formatSql(
               "SELECT COUNT(story_id) as count FROM d_story_suspended_data WHERE pack_id=%d "
               "AND story_id=%d ",
               packID, taleID)) >= 1;
}

int StoryScene::loadTaleData(int packID, int taleID, bool resume) {
    pageCount_ = loadTalePageMax(packID, taleID);
    int page = 1;
    if (resume) {
        page = loadStorySuspendedData(packID, taleID);
    } else {
        clearTaleFlags();
    }
    // A record is used once: reading on writes a new one if the reader leaves again.
    database::execute(database::formatSql(
        "DELETE FROM d_story_suspended_data WHERE pack_id=%d AND story_id=%d ", packID, taleID));
    database::execute(database::formatSql(
        "DELETE FROM d_suspended_storyflg WHERE pack_id=%d AND story_id=%d ", packID, taleID));
    return page;
}

int StoryScene::loadTalePageMax(int packID, int taleID) {
    const std::vector<int> rows = database::queryIntList(database::formatSql(
        "SELECT total_pages FROM s_story WHERE pack_id=%d AND story_id=%d ", packID, taleID));
    if (rows.empty() || rows.back() < 1) {
        return 1;
    }
    // The catalogue's count, within what page file names can number.
    return std::min(rows.back(), general::StoryDataFile::kMaxFileNumber);
}

int StoryScene::loadStorySuspendedData(int packID, int taleID) {
    const std::vector<int> rows = database::queryIntList(database::formatSql(
        "SELECT page FROM d_story_suspended_data WHERE pack_id=%d AND story_id=%d ", packID,
        taleID));
    const int page = rows.empty() || rows.back() < 1 ? 1 : rows.back();
    clearTaleFlags();
    for (int flag : database::queryIntList(database::formatSql(
             "SELECT flg_id FROM d_suspended_storyflg WHERE pack_id=%d AND story_id=%d ", packID,
             taleID))) {
        if (flag >= 1 && flag <= kTaleFlagCount) {
            taleFlags_[size_t(flag)] = true;
        }
    }
    return page;
}

void StoryScene::clearTaleFlags() {
    taleFlags_.fill(false);
}

bool StoryScene::recordStorySuspended() {
    const int page = currentPage();
    if (page == 1) {
        return true;
    }
    bool ok = database::execute(database::formatSql(
        "INSERT OR REPLACE INTO d_story_suspended_data (pack_id, story_id, page) values (%d, %d, "
        "%d)",
        packID_, taleID_, page));
    for (int flag = 1; flag <= kTaleFlagCount; ++flag) {
        if (taleFlags_[size_t(flag)]) {
            ok = database::execute(database::formatSql(
                     "INSERT OR REPLACE INTO d_suspended_storyflg (pack_id, story_id, flg_id) "
                     "values (%d, %d, %d)",
                     packID_, taleID_, flag)) &&
                 ok;
        }
    }
    return ok;
}

bool StoryScene::taleFlag(int flagID) const {
    return flagID >= 1 && flagID <= kTaleFlagCount && taleFlags_[size_t(flagID)];
}

int StoryScene::currentPage() const {
    return pageLayer_ ? pageLayer_->getNowSetPageID() : 0;
}

// ---- file names --------------------------------------------------------------------------

std::string StoryScene::voiceFileName(int packID, int taleID, int pageID, int textNumber,
                                      int languageID) {
    return format("Story_%02d_%03d_%02d_%02d_Voice_%02d.mp3", packID, taleID, pageID, textNumber,
                  languageID);
}

std::string StoryScene::musicFileName(int packID, int taleID, int number) {
    return format("Story_%02d_%03d_%02d_BGM.mp3", packID, taleID, number);
}

std::string StoryScene::effectFileName(int packID, int taleID, int number, int languageID) {
    return format("Story_%02d_%03d_%02d_SE_%02d.mp3", packID, taleID, number, languageID);
}

std::string StoryScene::storyFilePath(const std::string& name) {
    return engine::FileUtils::instance().writablePath() + name;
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

// ---- pages -------------------------------------------------------------------------------

bool StoryScene::isSkipButtonValid() const {
    return !autoPlay_ && furthestPage_ != 0 && currentPage() < furthestPage_;
}

void StoryScene::setDispPage() {
    pageLayer_->setPosition(0, 0);
    reorderChild(pageLayer_.get(), 2);
    pageLayer_->setVisible(true);
    if (currentPage() > 1) {
        backAllowed_ = true;
        if (!autoPlay_) {
            setButtonVisible(kTagBackButton, true);
        }
    }
    if (isSkipButtonValid()) {
        setButtonVisible(kTagSkipButton, true);
    }
    pageLayer_->startPage();
    setButtonVisible(kTagMenuOpenButton, true);
    setButtonVisible(kTagMenuCloseButton, false);
}

void StoryScene::startChangePageFadeAnimation(int page) {
    engine::log("StoryScene: page %d to page %d", currentPage(), page);
    targetPage_ = page;
    fadeTime_ = 0;
    pageChangeMode_ = PageChangeFade;
    setFadeLayerOpacity(0);
    fadeLayer_->setVisible(true);
    schedule([this](float dt) { changePageFadeOut(dt); }, "changePageFadeOut");
}

void StoryScene::changePageFadeOut(float dt) {
    fadeTime_ += dt;
    setFadeLayerOpacity(std::min(fadeTime_ * 2 * kFadeLayerFull, kFadeLayerFull));
    if (fadeTime_ > kPageFadeSeconds) {
        unschedule("changePageFadeOut");
        // The new page is set up while the screen is black.
        pageLayer_->stopPage();
        pageLayer_->clearPageStatus();
        pageLayer_->setPageData(packID_, taleID_, targetPage_);
        fadeTime_ = 0;
        setFadeLayerOpacity(kFadeLayerFull);
        schedule([this](float dt) { changePageFadeIn(dt); }, "changePageFadeIn");
    }
}

void StoryScene::changePageFadeIn(float dt) {
    fadeTime_ += dt;
    setFadeLayerOpacity(std::max(kFadeLayerFull - fadeTime_ * 2 * kFadeLayerFull, 0.0f));
    if (fadeTime_ > kPageFadeSeconds) {
        unschedule("changePageFadeIn");
        targetPage_ = 0;
        pageChangeMode_ = PageChangeNone;
        fadeLayer_->setVisible(false);
        setDispPage();
    }
}

void StoryScene::setFadeLayerOpacity(float opacity) {
    // Rounded, so that the steps of a fade do not depend on how a sum of frame times
    // happens to round (a third of the way is 85, not 84).
    fadeLayer_->setOpacity(uint8_t(std::lround(std::clamp(opacity, 0.0f, kFadeLayerFull))));
}

bool StoryScene::nowTouchValid() const {
    return !fadeLayer_->isVisible() && pageChangeMode_ == PageChangeNone;
}

void StoryScene::informTalePageLayerSetWaitNextPage() {
    const int page = currentPage();
    if (page < pageCount_) {
        if (!autoPlay_) {
            nextShown_ = true;
            setButtonVisible(kTagNextButton, true);
        } else {
            furthestPage_ = std::max(furthestPage_, page + 1);
            startChangePageFadeAnimation(page + 1);
            for (int tag :
                 {int(kTagBackButton), int(kTagNextButton), int(kTagTouchModeEndButton),
                  int(kTagSkipButton), int(kTagMenuOpenButton), int(kTagMenuCloseButton)}) {
                setButtonVisible(tag, false);
            }
            backAllowed_ = false;
            nextShown_ = false;
            touchModeEndWanted_ = false;
        }
        return;
    }
    if (diorama_) {
        // A diorama story stays on its last page until the reader leaves with the button.
        dioramaEndShown_ = true;
        setButtonVisible(kTagDioramaEndButton, true);
        return;
    }
    taleEnded_ = true;
    setButtonVisible(kTagMenuOpenButton, false);
    setButtonVisible(kTagMenuCloseButton, false);
    // Once the last words stand, the next touch anywhere leaves the story. The back button
    // would otherwise take that touch and turn back to a page that can no longer be read
    // (its first touch would leave the story).
    setButtonVisible(kTagBackButton, false);
    backAllowed_ = false;
    if (autoPlay_) {
        endTaleAndReturnStorySelection(true);
    }
}

// ---- buttons -----------------------------------------------------------------------------

void StoryScene::menuNextPageCallback() {
    if (!nowTouchValid()) {
        return;
    }
    const int page = currentPage();
    if (page < pageCount_) {
        // The skip button keeps leading to the furthest page reached, even after the reader
        // has gone back and is reading forward again.
        furthestPage_ = std::max(furthestPage_, page + 1);
        startChangePageFadeAnimation(page + 1);
    }
    hidePageButtonsAndForget();
}

void StoryScene::menuBackPageCallback() {
    if (!nowTouchValid()) {
        return;
    }
    const int page = currentPage();
    if (page > 1) {
        pageLayer_->stopPage();
        startChangePageFadeAnimation(page - 1);
    }
    hidePageButtonsAndForget();
}

void StoryScene::menuSkipPageCallback() {
    if (!nowTouchValid()) {
        return;
    }
    if (currentPage() < pageCount_) {
        startChangePageFadeAnimation(furthestPage_);
    }
    hidePageButtonsAndForget();
}

void StoryScene::menuTouchModeEndCallback() {
    if (!nowTouchValid()) {
        return;
    }
    pageLayer_->callTouchFreeModeEnd();
}

void StoryScene::menuDioramaEndCallback() {
    if (!nowTouchValid()) {
        return;
    }
    taleEnded_ = true;
    for (int tag : {int(kTagMenuOpenButton), int(kTagMenuCloseButton), int(kTagBackButton),
                    int(kTagNextButton), int(kTagSkipButton), int(kTagDioramaEndButton)}) {
        setButtonVisible(tag, false);
    }
    backAllowed_ = false;
    nextShown_ = false;
    dioramaEndShown_ = false;
    endTaleAndReturnStorySelection(true);
}

void StoryScene::menuMenuBarOpenCallback() {
    if (!nowTouchValid() || taleEnded_) {
        return;
    }
    general::playSystemSE(general::SystemSEDecide);
    requestOpenMenuBar();
}

void StoryScene::menuMenuBarCloseCallback() {
    if (!nowTouchValid() || taleEnded_) {
        return;
    }
    general::playSystemSE(general::SystemSECancel);
    requestCloseMenuBar();
}

// ---- keys --------------------------------------------------------------------------------

bool StoryScene::onKeyPressed(engine::Key key) {
    using engine::Key;
    const bool enter = key == Key::Enter || key == Key::Space;
    // An open window answers first, as a finger could only reach it.
    if (volumeWindow_->isShown()) {
        return (key == Key::Back || enter) && pressButton(volumeWindow_->closeItem());
    }
    if (menuWindow_->isShown()) {
        if (key == Key::Back) {
            return pressButton(menuWindow_->noItem());
        }
        return enter && pressButton(menuWindow_->yesItem());
    }
    if (taleEnded_) {
        if (enter) {
            endTaleAndReturnStorySelection(true); // as the touch after the last words
            return true;
        }
        return false;
    }
    if (!nowTouchValid()) {
        return false;
    }
    switch (key) {
    case Key::Back:
        if (menuBarState_ == MenuBarOpen && pressButton(menuBar_->stopItem())) {
            return true;
        }
        if (menuBarState_ != MenuBarClosed && menuBarState_ != MenuBarOpening) {
            return false; // the bar is closing, or away for sticker editing
        }
        if (menuBarState_ == MenuBarClosed) {
            requestOpenMenuBar(); // the story pauses under the question, as from the bar
        }
        // The bar's stop button, asked for while the bar slides in.
        general::playSystemSE(general::SystemSEDecide);
        informTappedStopTalePlayButton();
        return true;
    case Key::Enter:
    case Key::Space:
        if (menuBarState_ == MenuBarOpen) {
            return pressButton(firstItem(button(kTagMenuCloseButton)));
        }
        if (menuBarState_ != MenuBarClosed) {
            return false;
        }
        if (dioramaEndShown_ && pressButton(firstItem(button(kTagDioramaEndButton)))) {
            return true;
        }
        pageLayer_->tapText();
        return true;
    case Key::Left:
        return menuBarState_ == MenuBarClosed && pressButton(firstItem(button(kTagBackButton)));
    case Key::Right:
        return menuBarState_ == MenuBarClosed && pressButton(firstItem(button(kTagNextButton)));
    }
    return false;
}

engine::MenuItem* StoryScene::firstItem(engine::Menu* menu) {
    if (!menu || menu->getChildren().empty()) {
        return nullptr;
    }
    return dynamic_cast<engine::MenuItem*>(menu->getChildren().front().get());
}

// ---- touches -----------------------------------------------------------------------------

bool StoryScene::ccTouchBegan(engine::Touch* touch) {
    if (taleEnded_) {
        return true; // the touch that ends the story
    }
    if (!nowTouchValid()) {
        return false;
    }
    const engine::Vec2 point = touch->getLocation();
    touchInfo_->setStartPoint(point);
    touchTarget_ = getTouchTarget(point);
    if (touchTarget_ == TouchTargetMenuArea && volumeWindow_->isShown()) {
        touchVolumeWindow(point);
    }
    if (touchTarget_ == TouchTargetPage && pageChangeMode_ == PageChangeNone) {
        pageLayer_->ccTouchBegan(touch);
    }
    return true;
}

void StoryScene::ccTouchMoved(engine::Touch* touch) {
    if (taleEnded_) {
        return;
    }
    const engine::Vec2 point = touch->getLocation();
    touchInfo_->setCurrentPoint(point);
    switch (touchTarget_) {
    case TouchTargetMenuBarStrip:
        touchControlMenuBar(touchInfo_.get());
        break;
    case TouchTargetMenuArea:
        if (volumeWindow_->isShown()) {
            touchVolumeWindow(point);
        }
        break;
    case TouchTargetPage:
        if (pageChangeMode_ == PageChangeNone) {
            pageLayer_->ccTouchMoved(touch);
        }
        break;
    default:
        break;
    }
}

void StoryScene::ccTouchEnded(engine::Touch* touch) {
    if (taleEnded_) {
        endTaleAndReturnStorySelection(true);
        return;
    }
    touchInfo_->setCurrentPoint(touch->getLocation());
    switch (touchTarget_) {
    case TouchTargetMenuBarStrip:
        touchControlMenuBar(touchInfo_.get());
        break;
    case TouchTargetPage:
        if (pageChangeMode_ == PageChangeNone) {
            pageLayer_->ccTouchEnded(touch);
        }
        break;
    default:
        break;
    }
}

int StoryScene::getTouchTarget(engine::Vec2 point) const {
    const StripLayout strip = stripLayout(PlatformInterface1::resolution());
    float height = 0;
    if (menuBarState_ == MenuBarClosed) {
        height = strip.closedHeight;
    } else if (menuBarState_ == MenuBarOpen) {
        height = strip.openHeight;
    } else {
        return TouchTargetNone;
    }
    if (engine::Rect(0, 0, strip.width, height).containsPoint(point)) {
        const bool windowShown = menuWindow_->isShown() || volumeWindow_->isShown();
        return windowShown ? TouchTargetNone : TouchTargetMenuBarStrip;
    }
    return menuBarState_ == MenuBarOpen ? TouchTargetMenuArea : TouchTargetPage;
}

void StoryScene::touchControlMenuBar(general::MyTouchInfo* touchInfo) {
    const int direction = touchInfo->getCurrentSwipeDirection();
    // How far the finger has gone up since the touch began (negative: down).
    const float rise = touchInfo->getCurrentPoint().y - touchInfo->getStartPoint().y;
    if (menuBarState_ == MenuBarOpen) {
        if ((direction == general::MyTouchInfo::DirectionDown ||
             direction == general::MyTouchInfo::DirectionDownRight ||
             direction == general::MyTouchInfo::DirectionDownLeft) &&
            -rise >= kSwipeDistance) {
            requestCloseMenuBar();
        }
    } else if (menuBarState_ == MenuBarClosed) {
        if ((direction == general::MyTouchInfo::DirectionUp ||
             direction == general::MyTouchInfo::DirectionUpRight ||
             direction == general::MyTouchInfo::DirectionUpLeft) &&
            rise >= kSwipeDistance) {
            requestOpenMenuBar();
        }
    }
}

void StoryScene::touchVolumeWindow(engine::Vec2 point) {
    if (!volumeWindow_->isOpened()) {
        return;
    }
    const std::optional<VolumeTouchLayout> l = volumeTouchLayout(PlatformInterface1::resolution());
    if (!l) {
        return;
    }
    // The rectangles are written top-down.
    const engine::Vec2 topDown(point.x, general::inverseY(point.y));
    for (int i = 0; i <= layer::StorySceneChangeSoundVolumeWindow::kBarCount; ++i) {
        const engine::Rect r(l->x0 + float(i) * l->width, l->y, l->width, l->height);
        if (r.containsPoint(topDown)) {
            engine::log("volume on : %d", i);
            volume_ = float(i) * 0.1f;
            volumeWindow_->setVolume(volume_);
        }
    }
}

// ---- the menu bar ------------------------------------------------------------------------

void StoryScene::requestOpenMenuBar() {
    if (menuBarState_ != MenuBarClosed) {
        return;
    }
    pauseTale();
    for (int tag : {int(kTagTouchModeEndButton), int(kTagBackButton), int(kTagNextButton),
                    int(kTagSkipButton), int(kTagDioramaEndButton), int(kTagMenuOpenButton),
                    int(kTagMenuCloseButton)}) {
        setButtonVisible(tag, false);
    }
    menuBarState_ = MenuBarOpening;
    schedule([this](float dt) { openingMenuBar(dt); }, "openingMenuBar");
}

void StoryScene::requestCloseMenuBar() {
    if (menuBarState_ != MenuBarOpen) {
        return;
    }
    menuBarState_ = MenuBarClosing;
    setButtonVisible(kTagMenuOpenButton, false);
    setButtonVisible(kTagMenuCloseButton, false);
    schedule([this](float dt) { closingMenuBar(dt); }, "closingMenuBar");
}

void StoryScene::placeMenuBar(float y) {
    const engine::Size bar = menuBar_->boundingBox().size;
    menuBar_->setPosition(bar.width / 2, y);
    const float opacity = (y + bar.height / 2) / bar.height * kMenuVeilOpacity;
    menuLayer_->setOpacity(
        uint8_t(std::lround(std::clamp(opacity, 0.0f, float(kMenuVeilOpacity)))));
}

void StoryScene::openingMenuBar(float) {
    const float h = menuBar_->boundingBox().size.height;
    const float y = menuBar_->getPositionY() + general::convertPointForPlatform(4);
    if (y >= h / 2) {
        unschedule("openingMenuBar");
        setMenuBar(true);
        return;
    }
    placeMenuBar(y);
}

void StoryScene::closingMenuBar(float) {
    const float h = menuBar_->boundingBox().size.height;
    const float y = menuBar_->getPositionY() - general::convertPointForPlatform(4);
    if (y <= -h / 2) {
        unschedule("closingMenuBar");
        setMenuBar(false);
        return;
    }
    placeMenuBar(y);
}

void StoryScene::setMenuBar(bool open) {
    const engine::Size bar = menuBar_->boundingBox().size;
    if (open) {
        menuBarState_ = MenuBarOpen;
        menuBar_->setValidButton(true);
        menuBar_->setPosition(bar.width / 2, bar.height / 2);
        menuLayer_->setOpacity(kMenuVeilOpacity);
        setButtonVisible(kTagMenuOpenButton, false);
        setButtonVisible(kTagMenuCloseButton, true);
        return;
    }
    menuBarState_ = MenuBarClosed;
    menuBar_->setValidButton(false);
    setButtonVisible(kTagMenuOpenButton, true);
    setButtonVisible(kTagMenuCloseButton, false);
    menuBar_->setPosition(bar.width / 2, -bar.height / 2);
    menuLayer_->setOpacity(0);
    resumeTale();
    setButtonVisible(kTagTouchModeEndButton, touchModeEndWanted_);
    autoPlay_ = pendingAutoPlay_;
    pageLayer_->setAutoPlayFlg(autoPlay_);
    PlatformInterface2::setAppSleep(!autoPlay_);
    if (autoPlay_) {
        for (int tag : {int(kTagBackButton), int(kTagNextButton), int(kTagDioramaEndButton),
                        int(kTagSkipButton)}) {
            setButtonVisible(tag, false);
        }
        if (pageLayer_->getPageControlMode() == layer::TalePageLayer::ControlModeWaitNextPage) {
            // The page had already ended: automatic reading takes it from here.
            if (taleEnded_) {
                endTaleAndReturnStorySelection(true);
            } else {
                const int page = currentPage();
                furthestPage_ = std::max(furthestPage_, page + 1);
                startChangePageFadeAnimation(page + 1);
                backAllowed_ = false;
                nextShown_ = false;
                dioramaEndShown_ = false;
                touchModeEndWanted_ = false;
                setButtonVisible(kTagTouchModeEndButton, false);
            }
        }
        return;
    }
    setButtonVisible(kTagBackButton, backAllowed_);
    setButtonVisible(kTagNextButton, nextShown_);
    setButtonVisible(kTagDioramaEndButton, dioramaEndShown_);
    if (isSkipButtonValid()) {
        setButtonVisible(kTagSkipButton, true);
    }
}

void StoryScene::requestCloseMenuBarInSealEditMode() {
    if (menuBarState_ != MenuBarOpen) {
        return;
    }
    menuBarState_ = MenuBarHidingForSealEdit;
    setButtonVisible(kTagMenuCloseButton, false);
    schedule([this](float dt) { closingMenuBarInSealEditMode(dt); },
             "closingMenuBarInSealEditMode");
}

void StoryScene::requestOpenMenuBarInSealEditMode() {
    if (menuBarState_ != MenuBarHiddenForSealEdit) {
        return;
    }
    menuBarState_ = MenuBarReturningFromSealEdit;
    schedule([this](float dt) { openingMenuBarInSealEditMode(dt); },
             "openingMenuBarInSealEditMode");
}

void StoryScene::closingMenuBarInSealEditMode(float) {
    const float h = menuBar_->boundingBox().size.height;
    const float y = menuBar_->getPositionY() - kSealEditSlideStep;
    if (y <= -h / 2) {
        unschedule("closingMenuBarInSealEditMode");
        setMenuBarInSealEditMode(false);
        return;
    }
    placeMenuBar(y);
}

void StoryScene::openingMenuBarInSealEditMode(float) {
    const float h = menuBar_->boundingBox().size.height;
    const float y = menuBar_->getPositionY() + kSealEditSlideStep;
    if (y >= h / 2) {
        unschedule("openingMenuBarInSealEditMode");
        setMenuBarInSealEditMode(true);
        return;
    }
    placeMenuBar(y);
}

void StoryScene::setMenuBarInSealEditMode(bool open) {
    const engine::Size bar = menuBar_->boundingBox().size;
    if (open) {
        menuBarState_ = MenuBarOpen;
        menuBar_->setValidButton(true);
        setButtonVisible(kTagMenuCloseButton, true);
        menuBar_->setPosition(bar.width / 2, bar.height / 2);
        menuLayer_->setOpacity(kMenuVeilOpacity);
        return;
    }
    menuBarState_ = MenuBarHiddenForSealEdit;
    menuBar_->setValidButton(false);
    menuBar_->setPosition(bar.width / 2, -bar.height / 2);
    menuLayer_->setOpacity(0);
    if (sealEditFinishedEarly_) {
        sealEditFinishedEarly_ = false;
        requestOpenMenuBarInSealEditMode();
    }
}

// ---- page layer delegate -----------------------------------------------------------------

void StoryScene::requestDispTouchModeEndButton(bool show) {
    touchModeEndWanted_ = show;
    if (menuBarState_ == MenuBarClosed) {
        setButtonVisible(kTagTouchModeEndButton, show);
    }
}

void StoryScene::requestDispTypeTouchModeEndButton(int) {}

void StoryScene::informSealEditFinished() {
    if (menuBarState_ == MenuBarHidingForSealEdit) {
        // Done before the bar was out of the way: it comes back once it is.
        sealEditFinishedEarly_ = true;
        return;
    }
    requestOpenMenuBarInSealEditMode();
}

void StoryScene::requestSetValidAutoPlayButton(bool valid) {
    menuBar_->setValidAutoPlayChangeButton(valid);
}

void StoryScene::requestFadeLayerSet(int kind) {
    setFadeLayerOpacity(kind == 1 ? kFadeLayerFull : 0);
    fadeLayer_->setVisible(true);
}

void StoryScene::requestFadeLayerSetOpacity(float opacity) {
    setFadeLayerOpacity(opacity);
}

void StoryScene::requestFadeLayerRemove() {
    fadeLayer_->setVisible(false);
}

void StoryScene::requestCheckTaleFlg(int eventID, int flagID, const layer::TaleCommand& command) {
    pageLayer_->returnCheckTaleFlgFromStoryScene(eventID, command, taleFlag(flagID));
}

void StoryScene::requestCheckTaleFlgAnd(int eventID, const layer::TaleCommand& command) {
    bool all = true;
    for (size_t i = 3; i < command.size(); ++i) {
        all = all && taleFlag(general::StoryDataFile::intAt(command, i));
    }
    pageLayer_->returnCheckTaleFlgFromStoryScene(eventID, command, all);
}

void StoryScene::requestCheckTaleFlgOr(int eventID, const layer::TaleCommand& command) {
    bool any = false;
    for (size_t i = 3; i < command.size(); ++i) {
        any = any || taleFlag(general::StoryDataFile::intAt(command, i));
    }
    pageLayer_->returnCheckTaleFlgFromStoryScene(eventID, command, any);
}

void StoryScene::requestSetTaleFlg(int flagID, bool value) {
    if (flagID >= 1 && flagID <= kTaleFlagCount) {
        taleFlags_[size_t(flagID)] = value;
    }
}

// ---- voice, music, effects ---------------------------------------------------------------

void StoryScene::requestPlayReadTextVoice(int pageID, int textNumber) {
    requestStopReadTextVoice();
    const std::string path = storyFilePath(
        voiceFileName(packID_, taleID_, pageID, textNumber, general::getLocalizedAppLanguageID()));
    audioEngine().playVoice(path.c_str());
    pageLayer_->setReadTextStatusFromStoryScene(1);
    currentVoiceTextNumber_ = textNumber;
}

void StoryScene::requestStopReadTextVoice() {
    audioEngine().stopVoice();
    if (currentVoiceTextNumber_ != 0) {
        const std::string path =
            storyFilePath(voiceFileName(packID_, taleID_, currentPage(), currentVoiceTextNumber_,
                                        general::getLocalizedAppLanguageID()));
        audioEngine().unloadVoice(path.c_str());
    }
    pageLayer_->setReadTextStatusFromStoryScene(2);
    currentVoiceTextNumber_ = 0;
}

void StoryScene::finishedVoice() {
    if (currentVoiceTextNumber_ != 0) {
        const std::string path =
            storyFilePath(voiceFileName(packID_, taleID_, currentPage(), currentVoiceTextNumber_,
                                        general::getLocalizedAppLanguageID()));
        audioEngine().unloadVoice(path.c_str());
    }
    pageLayer_->setReadTextStatusFromStoryScene(2);
    currentVoiceTextNumber_ = 0;
}

void StoryScene::requestPlayBGM(int number, bool loop, float fadeSeconds, bool restart,
                                double loopTime) {
    if (number == currentMusicNumber_ && !restart) {
        return;
    }
    const std::string path = storyFilePath(musicFileName(packID_, taleID_, number));
    if (fadeSeconds > 0) {
        audioEngine().fadeinBGM(path.c_str(), fadeSeconds, volume_, loop);
    } else {
        audioEngine().playBGM(path.c_str(), volume_, loop);
    }
    currentMusicNumber_ = number;
    if (loop && loopTime > 0) {
        audioEngine().setLoopTime(loopTime);
    }
}

void StoryScene::requestStopBGM(float fadeSeconds) {
    if (fadeSeconds > 0) {
        audioEngine().fadeoutBGM(fadeSeconds);
    } else {
        audioEngine().stopBackgroundMusic(true);
    }
    currentMusicNumber_ = 0;
}

void StoryScene::requestPlaySE(int number) {
    const std::string path = storyFilePath(
        effectFileName(packID_, taleID_, number, general::getLocalizedAppLanguageID()));
    requestStopSE();
    currentEffectID_ = audioEngine().playEffect(path, false);
    currentEffectNumber_ = number;
}

void StoryScene::requestStopSE() {
    audioEngine().stopEffect(currentEffectID_);
    if (currentEffectNumber_ != 0) {
        audioEngine().unloadEffect(storyFilePath(effectFileName(
            packID_, taleID_, currentEffectNumber_, general::getLocalizedAppLanguageID())));
        currentEffectNumber_ = 0;
    }
}

void StoryScene::setAllSoundVolume(float v) {
    audioEngine().setBackgroundMusicVolume(v);
    audioEngine().setEffectsVolume(v);
    audioEngine().setVoiceVolume(v);
    engine::Settings& settings = engine::Settings::instance();
    settings.setFloat(kVolumeKey, v);
    settings.flush();
}

// ---- menu delegates ----------------------------------------------------------------------

void StoryScene::informTappedStopTalePlayButton() {
    if (menuWindow_->isShown() || volumeWindow_->isShown()) {
        return;
    }
    menuBar_->setVisibleCoverLayer(true);
    menuWindow_->setVisibleAnimation(true);
    setButtonVisible(kTagMenuCloseButton, false);
}

void StoryScene::informTappedAutoPlayButton() {
    pendingAutoPlay_ = !pendingAutoPlay_;
    menuBar_->setAuotPlayStatus(pendingAutoPlay_);
}

void StoryScene::informTappedChangeSoundVolumeButton() {
    if (menuWindow_->isShown() || volumeWindow_->isShown()) {
        return;
    }
    menuBar_->setVisibleCoverLayer(true);
    volumeWindow_->setVolume(volume_);
    volumeWindow_->setVisibleAnimation(true);
    setButtonVisible(kTagMenuCloseButton, false);
}

void StoryScene::informTappedEditSealButton() {
    if (menuWindow_->isShown() || volumeWindow_->isShown()) {
        return;
    }
    pageLayer_->callSealLayer();
    requestCloseMenuBarInSealEditMode();
}

void StoryScene::informTappedCloseSoundVolumeWindowButton() {
    menuBar_->setVisibleCoverLayer(false);
    volumeWindow_->setVisibleAnimation(false);
}

void StoryScene::informTappedSoundVolumeDownButton() {
    volume_ = std::max(volume_ - 0.1f, 0.0f);
    volumeWindow_->setVolume(volume_);
}

void StoryScene::informTappedSoundVolumeUpButton() {
    volume_ = std::min(volume_ + 0.1f, 1.0f);
    volumeWindow_->setVolume(volume_);
}

void StoryScene::informDidCloseSoundVolumeWindow() {
    setAllSoundVolume(volume_);
    volume_ = engine::Settings::instance().getFloat(kVolumeKey, volume_);
    setButtonVisible(kTagMenuCloseButton, true);
}

void StoryScene::informDidOpenSoundVolumeWindow() {}

void StoryScene::informTappedCancelManuWindowButton() {
    menuBar_->setVisibleCoverLayer(false);
    menuWindow_->setVisibleAnimation(false);
}

void StoryScene::informTappedFinishTaleButton() {
    recordStorySuspended();
    endTaleAndReturnStorySelection(false);
}

void StoryScene::informDidCloseMenuWindow() {
    setButtonVisible(kTagMenuCloseButton, true);
}

void StoryScene::informDidOpenMenuWindow() {}

} // namespace scene
