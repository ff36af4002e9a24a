#include "scene/StorySelectionScene.h"

#include <sqlite3.h>

#include <algorithm>
#include <random>

#include "app/GameApp.h"
#include "audio/CustomAudioEngine.h"
#include "database/Statement.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Scale9Sprite.h"
#include "engine/Log.h"
#include "engine/Transition.h"
#include "general/General.h"
#include "platform/PlatformInterface1.h"
#include "platform/PlatformInterface2.h"
#include "scene/MovingScene.h"
#include "scene/StorySelectionLayout.h"
#include "scene/UpdatingScene.h"

namespace scene {

namespace {

// The dark rounded plate under a story's name on the region map (the text field's picture,
// stretched by nine slices).
constexpr engine::Rect kStoryNamePlateInsets{12, 12, 485, 6};

StorySelectionScene::RandomChooser& randomChooser() {
    static StorySelectionScene::RandomChooser chooser;
    return chooser;
}

// The animated buttons in slide-out order (point, stickers, help, settings, back).
constexpr std::array<int, 5> kSlideOrder = {
    StorySelectionScene::kTagPointButton, StorySelectionScene::kTagSealButton,
    StorySelectionScene::kTagHelpButton, StorySelectionScene::kTagSettingButton,
    StorySelectionScene::kTagBackButton};

engine::Vec2 lerp(engine::Vec2 from, engine::Vec2 to, float a) {
    return {a * to.x + (1 - a) * from.x, a * to.y + (1 - a) * from.y};
}

// A picture centred on a top-down rectangle and stretched to it, so the one picture set
// fits every resolution class. A missing picture leaves an empty sprite of the size.
engine::Ptr<engine::Sprite> makeFittedSprite(const std::string& file, const layout::Box& box) {
    engine::Ptr<engine::Sprite> sprite = engine::Sprite::create(file);
    const float w = box.x2 - box.x1;
    const float h = box.y2 - box.y1;
    if (!sprite) {
        engine::logWarning("StorySelectionScene: missing picture %s", file.c_str());
        sprite = engine::Sprite::create();
        sprite->setContentSize({w, h});
    } else {
        const engine::Size size = sprite->getContentSize();
        if (size.width > 0 && size.height > 0) {
            sprite->setScale(w / size.width, h / size.height);
        }
    }
    sprite->setPosition(general::center(box.x1, box.y1, box.x2, box.y2));
    return sprite;
}

} // namespace

// ---- creation --------------------------------------------------------------------------------

float StorySelectionScene::animationDuration(int state) {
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

size_t StorySelectionScene::chooseIndex(size_t count) {
    if (count == 0) {
        return 0;
    }
    if (randomChooser()) {
        return std::min(randomChooser()(count), count - 1);
    }
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> distribution(0, count - 1);
    return distribution(generator);
}

engine::Ptr<engine::Scene> StorySelectionScene::scene(int packID, bool fromStory,
                                                      bool storyCompleted, bool passThrough,
                                                      int region, int storyID) {
    engine::Director::instance().purgeUnusedTextures();
    engine::Ptr<engine::Scene> scene = engine::Scene::create();
    engine::Ptr<StorySelectionScene> layer =
        create(packID, fromStory, storyCompleted, passThrough, region, storyID);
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
    GameApp::addForegroundObserver(this, SCENE_STORY_SELECTION);
    registered_ = true;
    setTouchMode(TouchMode::AllAtOnce);

    packID_ = packID;
    fromStory_ = fromStory;
    storyCompleted_ = storyCompleted;
    passThrough_ = passThrough;
    region_ = region < 1 ? kWholeMap : region;
    targetRegion_ = region_;
    storyID_ = storyID;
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
        news_ = layer::NewsLayer::create(layer::NewsListData::listFrom(newsList_));
        if (!news_) {
            engine::log("StorySelectionScene: the news window could not be made");
            return false;
        }
        news_->setDelegate(this);
        addChild(news_, 19, kTagNews);
    }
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

    setInitialLayers();
    musicTimer_ = 0;
    musicStarted_ = false;
    scheduleUpdate();
    return true;
}

StorySelectionScene::~StorySelectionScene() {
    if (pointButton_) {
        sprite::PointButton::removeObjectFromUpdateManager(pointButton_.get());
    }
    if (registered_) {
        // Only our own registration: a newer map may already have registered itself.
        const auto observers = GameApp::foregroundObservers();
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

void StorySelectionScene::addClouds() {
    const layout::SceneLayout& l = layout::sceneLayout();
    engine::Ptr<engine::SpriteBatchNode> batch =
        engine::SpriteBatchNode::create("change_cloud.png", 29);
    engine::Ptr<engine::Node> holder;
    engine::Ptr<engine::Sprite> cloudR;
    engine::Ptr<engine::Sprite> cloudL;
    if (batch) {
        batch->getTexture()->setSmooth(false);
        engine::Ptr<engine::Texture2D> texture(batch->getTexture());
        cloudR = engine::Sprite::createWithTexture(texture);
        cloudL = engine::Sprite::createWithTexture(texture);
        holder = batch;
    } else {
        // Without the picture the clouds still run their course, invisibly.
        holder = engine::Node::create();
        cloudR = engine::Sprite::create();
        cloudL = engine::Sprite::create();
        cloudR->setContentSize({l.width, l.height});
        cloudL->setContentSize({l.width, l.height});
    }
    cloudL->setRotation(180);
    cloudR->setPosition(cloudDefaultPositionR());
    cloudL->setPosition(cloudDefaultPositionL());
    if (batch) {
        batch->addChild(cloudR, 0, kTagCloudR);
        batch->addChild(cloudL, 0, kTagCloudL);
    } else {
        holder->addChild(cloudR, 0, kTagCloudR);
        holder->addChild(cloudL, 0, kTagCloudL);
    }
    holder->setVisible(false);
    addChild(holder, 32, kTagCloudBatch);
}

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
    black_->setOpaque(true);
    black_->start(layer::BlackLayer::TYPE_FROM_BLACK);
    setFocus(false);
}

// ---- the menu ----------------------------------------------------------------------------

engine::Menu* StorySelectionScene::menu() const {
    return dynamic_cast<engine::Menu*>(getChildByTag(kTagMenu));
}

engine::Ptr<engine::MenuItemImage>
StorySelectionScene::makeItem(const std::string& normal, const std::string& selected,
                              engine::Size fallbackSize, engine::MenuItem::Callback callback) {
    engine::Ptr<engine::MenuItemImage> item =
        engine::MenuItemImage::create(normal, selected, callback);
    if (!item) {
        engine::logWarning("StorySelectionScene: missing picture %s", normal.c_str());
        engine::Ptr<engine::Sprite> empty = engine::Sprite::create();
        empty->setContentSize(fallbackSize);
        item = engine::MenuItemImage::createWithSprites(empty, nullptr, nullptr, callback);
    }
    return item;
}

void StorySelectionScene::setUIByLanguage(int languageID, bool kanjiMode) {
    if (languageID == 1 && languageID == languageID_ && kanjiMode == kanjiMode_) {
        return;
    }
    languageID_ = languageID;
    kanjiMode_ = kanjiMode;
    const engine::LanguageType language =
        languageID == 1 ? engine::LanguageType::Japanese : engine::LanguageType::English;
    auto localized = [&](const char* name) {
        return general::localizedFileNameByLocalizedInfo(name, language, kanjiMode);
    };

    removeChildByTag(kTagTopBar);
    removeChildByTag(kTagMenu);
    const layout::SceneLayout& l = layout::sceneLayout();
    addChild(makeFittedSprite(localized("menubar_story.png"), {0, 0, l.width, l.topBarHeight}), 0,
             kTagTopBar);

    engine::Ptr<engine::Menu> menu = engine::Menu::create();
    menu->setPosition(-0.5f, -0.5f);
    struct ButtonFiles {
        int tag;
        std::string normal;
        std::string selected;
        void (StorySelectionScene::*action)();
    };
    const ButtonFiles buttons[] = {
        {kTagBackButton, localized("bt_menu_back_0.png"), localized("bt_menu_back_1.png"),
         &StorySelectionScene::menuCallbackBack},
        {kTagSettingButton, "bt_menu_setting_0.png", "bt_menu_setting_1.png",
         &StorySelectionScene::menuCallbackSetting},
        {kTagHelpButton, "bt_menu_help_0.png", "bt_menu_help_1.png",
         &StorySelectionScene::menuCallbackHelp},
        {kTagSealButton, localized("bt_menu_seal_0.png"), localized("bt_menu_seal_1.png"),
         &StorySelectionScene::menuCallbackSeal},
    };
    for (const ButtonFiles& b : buttons) {
        const layout::Box box = layout::menuButtonBox(b.tag, false);
        auto action = b.action;
        engine::Ptr<engine::MenuItemImage> item =
            makeItem(b.normal, b.selected, {box.x2 - box.x1, box.y2 - box.y1},
                     [this, action](engine::MenuItem*) { (this->*action)(); });
        menu->addChild(item, 0, b.tag);
    }
    addChild(menu, 1, kTagMenu);
    placeMenuButtons(!buttonsIn_);
    // The map's own buttons live in the same menu.
    if (shownRegion_ == kWholeMap) {
        setRegionButton();
    } else if (shownRegion_ > 0) {
        setStoryButton(shownRegion_);
    }
    setAllMenuTouchEnable(focus_);
}

void StorySelectionScene::placeMenuButtons(bool out) {
    for (int tag : kSlideOrder) {
        engine::Node* button = slidingButton(tag);
        if (button) {
            button->setPosition(out ? buttonOutPosition(tag) : buttonDefaultPosition(tag));
        }
    }
}

engine::Node* StorySelectionScene::slidingButton(int tag) const {
    if (tag == kTagPointButton) {
        return getChildByTag(kTagPointButton);
    }
    engine::Menu* m = menu();
    return m ? m->getChildByTag(tag) : nullptr;
}

void StorySelectionScene::setFocus(bool focus) {
    engine::log("setFocus:%d", focus ? 1 : 0);
    focus_ = focus;
    setTouchEnabled(focus);
    setKeyboardEnabled(focus);
    setAllMenuTouchEnable(focus);
}

bool StorySelectionScene::onKeyPressed(engine::Key key) {
    // Back as the back button: a region returns to the whole map, the whole map to the title.
    if (key != engine::Key::Back || !focus_ || animationState_ != AnimationIdle) {
        return false;
    }
    engine::Menu* m = menu();
    return m && pressButton(dynamic_cast<engine::MenuItem*>(m->getChildByTag(kTagBackButton)));
}

void StorySelectionScene::setAllMenuTouchEnable(bool enable) {
    engine::Menu* m = menu();
    if (!m) {
        return;
    }
    m->setEnabled(enable);
    for (const engine::Ptr<engine::Node>& child : m->getChildren()) {
        if (auto* item = dynamic_cast<engine::MenuItem*>(child.get())) {
            item->setEnabled(enable);
        }
    }
}

// ---- the map ---------------------------------------------------------------------------------

void StorySelectionScene::makeRegionButtonList() {
    regionButtons_.clear();
    if (packID_ != 1) {
        return;
    }
    const layout::SceneLayout& l = layout::sceneLayout();
    for (int region = 1; region <= layout::kRegionCount; ++region) {
        const layout::Box box = layout::regionButtonBox(region);
        regionButtons_.push_back(adopt(new RegionButton(
            region, general::center(l.mapX, l.mapY, box.x1, box.y1, box.x2, box.y2))));
    }
}

void StorySelectionScene::makeRegionRelationList() {
    regionRelations_.clear();
    if (packID_ != 1) {
        return;
    }
    // A chain: a left swipe (finger to the right) goes on to the next region.
    regionRelations_.push_back(adopt(new RegionRelation(0, 0, 0, 0)));
    for (int region = 1; region <= layout::kRegionCount; ++region) {
        const int previous = region > 1 ? region - 1 : 0;
        const int next = region < layout::kRegionCount ? region + 1 : 0;
        regionRelations_.push_back(
            adopt(new RegionRelation(0, 0, previous, next)));
    }
}

void StorySelectionScene::makeStoryButtonList(int region) {
    storyButtons_.clear();
    const std::string sql = database::formatSql(
        "SELECT s_story.story_id, s_story.icon_disp_x, s_story.icon_disp_y, s_story.reading, "
        "s_story_contents.title, s_story_contents.guid_start_comment, "
        "s_story_contents.guid_end_comment FROM s_story LEFT OUTER JOIN s_story_contents ON "
        "s_story.pack_id = s_story_contents.pack_id AND s_story.story_id = "
        "s_story_contents.story_id WHERE s_story.open = 1 AND s_story.pack_id = %d AND "
        "s_story.region = %d AND s_story_contents.language_id = %d ",
        packID_, region, general::getLocalizedAppLanguageID());
    engine::log("%s", sql.c_str());
    const layout::SceneLayout& l = layout::sceneLayout();
    database::Statement statement(sql);
    while (statement.step() == SQLITE_ROW) {
        const int storyID = statement.columnInt(0);
        // Icon coordinates are given in the 420 x 248 map of the smallest screens.
        const float left = l.mapX + statement.columnInt(1) * l.iconScale;
        const float top = l.mapY + statement.columnInt(2) * l.iconScale;
        storyButtons_.push_back(adopt(new StoryButton(
            storyID, general::center(left, top, left + l.iconSize, top + l.iconSize),
            statement.columnText(4).value_or(""))));
    }
}

engine::MenuItemImage* StorySelectionScene::storyButton(int storyID) const {
    engine::Menu* m = menu();
    return m ? dynamic_cast<engine::MenuItemImage*>(
                   m->getChildByTag(StoryButton::kTagBase + storyID))
             : nullptr;
}

void StorySelectionScene::setMapSprite(int region) {
    removeChildByTag(kTagMap);
    const layout::SceneLayout& l = layout::sceneLayout();
    char name[64];
    if (region == kWholeMap) {
        snprintf(name, sizeof name, "map_%02d.png", packID_);
    } else {
        snprintf(name, sizeof name, "map_%02d_region_%02d.png", packID_, region);
    }
    const std::string file = region == kWholeMap ? name : general::localizedFileName(name);
    addChild(makeFittedSprite(file, {l.mapX, l.mapY, l.mapX + l.mapWidth, l.mapY + l.mapHeight}), 0,
             kTagMap);
}

void StorySelectionScene::setRegionButton() {
    engine::Menu* m = menu();
    if (!m) {
        return;
    }
    // Every plate of a class has the same size.
    const layout::Box box = layout::regionButtonBox(1);
    for (const engine::Ptr<RegionButton>& button : regionButtons_) {
        char normal[64];
        char selected[64];
        snprintf(normal, sizeof normal, "map_%02d_name_%02d_0.png", packID_, button->region);
        snprintf(selected, sizeof selected, "map_%02d_name_%02d_1.png", packID_, button->region);
        const int tag = button->tag;
        engine::Ptr<engine::MenuItemImage> item =
            makeItem(general::localizedFileName(normal), general::localizedFileName(selected),
                     {box.x2 - box.x1, box.y2 - box.y1},
                     [this, tag](engine::MenuItem*) { menuCallbackRegionButton(tag); });
        item->setPosition(button->position);
        item->setEnabled(focus_);
        m->addChild(item, 0, tag);
    }
}

void StorySelectionScene::setStoryButton(int region) {
    makeStoryButtonList(region);
    engine::Menu* m = menu();
    if (!m) {
        return;
    }
    const layout::SceneLayout& l = layout::sceneLayout();
    for (const engine::Ptr<StoryButton>& button : storyButtons_) {
        const int tag = button->tag;
        engine::Ptr<engine::MenuItemImage> item =
            makeItem("map_icon_1.png", "map_icon_1.png", {l.iconSize, l.iconSize},
                     [this, tag](engine::MenuItem*) { menuCallbackStoryButton(tag); });
        item->setPosition(button->position);
        item->setEnabled(focus_);
        addStoryName(*item, button->title, l);
        m->addChild(item, 0, tag);
    }
}

void StorySelectionScene::addStoryName(engine::Node& icon, const std::string& title,
                                       const layout::SceneLayout& l) {
    if (title.empty()) {
        return;
    }
    // White on a dark plate: readable on any ground of the region's picture.
    const float fontSize = 9 * l.iconScale;
    engine::Ptr<engine::Label> name = engine::Label::create(title, "Arial-BoldMT", fontSize);
    if (!name) {
        return;
    }
    name->setColor(engine::Color3B::white());
    const engine::Size text = name->getContentSize();
    const float padX = 4 * l.iconScale;
    const float padY = 1.5f * l.iconScale;
    const engine::Vec2 below(l.iconSize / 2, -(text.height / 2 + padY + l.iconScale));
    if (engine::Ptr<engine::Scale9Sprite> plate =
            engine::Scale9Sprite::create("text_null.png", kStoryNamePlateInsets)) {
        plate->setContentSize({text.width + 2 * padX, text.height + 2 * padY});
        plate->setPosition(below);
        plate->setOpacity(220);
        icon.addChild(plate, 0, StoryButton::kTagNamePlate);
    }
    name->setPosition(below);
    icon.addChild(name, 1, StoryButton::kTagName);
}

void StorySelectionScene::removeMapButtons() {
    engine::Menu* m = menu();
    if (!m) {
        return;
    }
    std::vector<engine::Node*> doomed;
    for (const engine::Ptr<engine::Node>& child : m->getChildren()) {
        if (child->getTag() >= RegionButton::kTagBase) {
            doomed.push_back(child.get());
        }
    }
    for (engine::Node* child : doomed) {
        m->removeChild(child);
    }
}

void StorySelectionScene::loadMap(int region) {
    if (region < 1) {
        region = kWholeMap;
    }
    showSealArrangement(region);
    removeMapButtons();
    setMapSprite(region);
    region_ = region;
    shownRegion_ = region;
    if (region == kWholeMap) {
        storyButtons_.clear();
        setRegionButton();
    } else {
        setStoryButton(region);
    }
}

// ---- navigation ------------------------------------------------------------------------------

void StorySelectionScene::changeRegion(int target) {
    engine::log("StorySelectionScene: region %d to %d, through the clouds", region_, target);
    targetRegion_ = target;
    setCloudsVisible(true);
    animationState_ = AnimationCloudIn;
    stateTime_ = 0;
    setFocus(false);
}

void StorySelectionScene::menuCallbackRegionButton(int tag) {
    general::playSystemSE(general::SystemSEDecide);
    changeRegion(tag - RegionButton::kTagBase);
}

void StorySelectionScene::menuCallbackBack() {
    general::playSystemSE(general::SystemSECancel);
    setFocus(false);
    if (region_ == kWholeMap) {
        backToTitleScene();
    } else {
        changeRegion(kWholeMap);
    }
}

void StorySelectionScene::xtTouchesBegan(engine::Vec2 position) {
    touchOutside_ = !general::checkTouchPointValidity(position);
}

void StorySelectionScene::xtSwipeGesture(layer::XTTouchDirection direction, float, float) {
    if (touchOutside_ || !isTouchEnabled() || animationState_ != AnimationIdle ||
        region_ == kWholeMap) {
        return;
    }
    switch (direction) {
    case layer::XTTouchDirectionUp:
        engine::log("StorySelectionScene::xtSwipeGesture:UP");
        break;
    case layer::XTTouchDirectionDown:
        engine::log("StorySelectionScene::xtSwipeGesture:DOWN");
        break;
    case layer::XTTouchDirectionRight:
        engine::log("StorySelectionScene::xtSwipeGesture:RIGH");
        break;
    case layer::XTTouchDirectionLeft:
        engine::log("StorySelectionScene::xtSwipeGesture:LEFT");
        break;
    default:
        return;
    }
    flick(direction);
}

void StorySelectionScene::flick(layer::XTTouchDirection direction) {
    if (region_ < 0 || static_cast<size_t>(region_) >= regionRelations_.size()) {
        return;
    }
    const RegionRelation& relation = *regionRelations_[region_];
    int neighbour = 0;
    switch (direction) {
    case layer::XTTouchDirectionLeft:
        neighbour = relation.left;
        break;
    case layer::XTTouchDirectionRight:
        neighbour = relation.right;
        break;
    case layer::XTTouchDirectionUp:
        neighbour = relation.up;
        break;
    case layer::XTTouchDirectionDown:
        neighbour = relation.down;
        break;
    default:
        break;
    }
    if (neighbour != 0) {
        changeRegion(neighbour);
    }
}

void StorySelectionScene::setCloudsVisible(bool visible) {
    if (engine::Node* clouds = getChildByTag(kTagCloudBatch)) {
        clouds->setVisible(visible);
    }
}

engine::Vec2 StorySelectionScene::cloudCoverdPosition() const {
    const layout::SceneLayout& l = layout::sceneLayout();
    return general::center(0, 0, l.width, l.height);
}

engine::Vec2 StorySelectionScene::cloudDefaultPositionR() const {
    const layout::SceneLayout& l = layout::sceneLayout();
    return general::center(l.width, -l.height, 2 * l.width, 0);
}

engine::Vec2 StorySelectionScene::cloudDefaultPositionL() const {
    const layout::SceneLayout& l = layout::sceneLayout();
    return general::center(-l.width, l.height, 0, 2 * l.height);
}

engine::Vec2 StorySelectionScene::buttonDefaultPosition(int tag) const {
    const layout::Box box = layout::menuButtonBox(tag, false);
    return general::center(box.x1, box.y1, box.x2, box.y2);
}

engine::Vec2 StorySelectionScene::buttonOutPosition(int tag) const {
    const layout::Box box = layout::menuButtonBox(tag, true);
    return general::center(box.x1, box.y1, box.x2, box.y2);
}

void StorySelectionScene::placeClouds(float a) {
    engine::Node* clouds = getChildByTag(kTagCloudBatch);
    if (!clouds) {
        return;
    }
    if (engine::Node* r = clouds->getChildByTag(kTagCloudR)) {
        r->setPosition(lerp(cloudDefaultPositionR(), cloudCoverdPosition(), a));
    }
    if (engine::Node* l = clouds->getChildByTag(kTagCloudL)) {
        l->setPosition(lerp(cloudDefaultPositionL(), cloudCoverdPosition(), a));
    }
}

void StorySelectionScene::enterState(int state) {
    animationState_ = state;
    stateTime_ = 0;
}

void StorySelectionScene::animationCloudIn() {
    placeClouds(stateTime_ / animationDuration(AnimationCloudIn));
    if (stateTime_ >= animationDuration(AnimationCloudIn)) {
        loadMap(targetRegion_);
        enterState(AnimationCloudCovered);
    }
}

void StorySelectionScene::animationCloudCovered() {
    if (stateTime_ >= animationDuration(AnimationCloudCovered)) {
        enterState(AnimationCloudOut);
    }
}

void StorySelectionScene::animationCloudOut() {
    placeClouds(1 - stateTime_ / animationDuration(AnimationCloudOut));
    if (stateTime_ >= animationDuration(AnimationCloudOut)) {
        enterState(AnimationIdle);
        setCloudsVisible(false);
        setFocus(true);
    }
}

void StorySelectionScene::slideButtons(bool out) {
    for (size_t k = 0; k < kSlideOrder.size(); ++k) {
        // Sliding in runs the order backwards: back first, the point counter last.
        const size_t slot = out ? k : kSlideOrder.size() - 1 - k;
        const int tag = kSlideOrder[slot];
        const float start = 0.3f * k;
        const engine::Vec2 from = out ? buttonDefaultPosition(tag) : buttonOutPosition(tag);
        const engine::Vec2 to = out ? buttonOutPosition(tag) : buttonDefaultPosition(tag);
        engine::Node* button = slidingButton(tag);
        if (!button) {
            continue; // the point counter's slot stays empty until it exists
        }
        if (stateTime_ < start) {
            button->setPosition(from);
        } else if (stateTime_ < start + 0.5f) {
            button->setPosition(lerp(from, to, (stateTime_ - start) * 2));
            if (!soundPlayed_[slot]) {
                soundPlayed_[slot] = true;
                general::playSystemSE(general::SystemSEInOut);
            }
        } else {
            button->setPosition(to);
        }
    }
}

void StorySelectionScene::animationButtonOut() {
    slideButtons(true);
    if (stateTime_ >= animationDuration(AnimationButtonOut)) {
        enterState(AnimationIdle);
        black_->start(layer::BlackLayer::TYPE_TO_BLACK);
    }
}

void StorySelectionScene::animationButtonIn() {
    slideButtons(false);
    if (stateTime_ >= animationDuration(AnimationButtonIn)) {
        enterState(AnimationIdle);
        // A dialog still up keeps the focus; the map answers once it is closed.
        setFocus(!preparation_->isShowing());
    }
}

void StorySelectionScene::update(float dt) {
    audio::CustomAudioEngine::sharedCustomAudioEngine()->monitoringProcess(dt);
    musicTimer_ += dt;
    // "More than" 0.8 s: the frame that lands on 0.8 by rounding does not count.
    if (!musicStarted_ && musicTimer_ > kMusicStartAfter + 1e-4f) {
        musicStarted_ = true;
        audio::CustomAudioEngine::sharedCustomAudioEngine()->fadeinBGM("sound/main_theme_inst.mp3",
                                                                       0.3f, 0.8f);
    }
    if (animationState_ == AnimationIdle) {
        return;
    }
    const float duration = animationDuration(animationState_);
    stateTime_ += dt;
    // Sums of frame times miss a round duration by a rounding step; they count as there.
    if (stateTime_ >= duration - 1e-4f) {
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
    if (!next) {
        engine::log("StorySelectionScene: the next scene could not be made");
        return;
    }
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

// ---- menu ------------------------------------------------------------------------------------

bool StorySelectionScene::addSettingLayer() {
    setting_ = layer::SettingLayer::create();
    if (!setting_) {
        engine::log("StorySelectionScene: the settings could not be made");
        return false;
    }
    setting_->setDelegate(this);
    addChild(setting_, 25, kTagSetting);
    return true;
}

void StorySelectionScene::menuCallbackSetting() {
    general::playSystemSE(general::SystemSEDecide);
    setting_->start();
    setFocus(false);
}

void StorySelectionScene::menuCallbackHelp() {
    general::playSystemSE(general::SystemSEDecide);
    // The help opens outside the book: a grown-up's swipe first.
    setFocus(false);
    gate_->start(0);
}

void StorySelectionScene::menuCallbackSeal() {
    general::playSystemSE(general::SystemSEDecide);
    sealSequence_->startEditMode(0, true);
    setFocus(false);
}

// ---- start and update ------------------------------------------------------------------------

bool StorySelectionScene::requestChangeSceneToUpdating() {
    return general::isPassedOneDayFromLastLaunching() && PlatformInterface2::checkCommValid();
}

void StorySelectionScene::changeSceneToUpdating() {
    if (leaving_) {
        return;
    }
    openScene(UpdatingScene::scene(UpdatingScene::SCENE_STORY_SELECTION, packID_, region_));
}

void StorySelectionScene::changeSceneToUpdatingIfNeed() {
    if (requestChangeSceneToUpdating()) {
        changeSceneToUpdating();
        return;
    }
    if (displayStartingLayerIfNeeded(true)) {
        return;
    }
    if (displayRecommendedStoryIfNeeded()) {
        return;
    }
    setFocus(true);
}

void StorySelectionScene::informForeground() {
    if (requestChangeSceneToUpdating()) {
        changeSceneToUpdating();
    }
}

bool StorySelectionScene::displayStartingLayerIfNeeded(bool allowsNews) {
    if (allowsNews && !newsList_.empty() && news_) {
        scheduleOnce([this](float) { displayNewsLayer(); }, "startingLayer", kStartingLayerDelay);
    } else if (general::loginPoint() > 0) {
        scheduleOnce([this](float) { displayLoginPointPresentLayer(); }, "startingLayer",
                     kStartingLayerDelay);
    } else if (general::invitationPoint() >= 1) {
        scheduleOnce([this](float) { displayInvitationPointPresentLayer(); }, "startingLayer",
                     kStartingLayerDelay);
    } else {
        return false;
    }
    // The map must not take taps in the half second before the present appears.
    setFocus(false);
    return true;
}

void StorySelectionScene::displayNewsLayer() {
    if (news_) {
        news_->start();
    }
}

void StorySelectionScene::displayLoginPointPresentLayer() {
    startPointPresentLayer(0);
    guide_->start(GuideLoginPoint,
                  formatWithNumber(general::localizedString("GUIDE_POINT_PRESENT_LOGIN"),
                                   general::loginPoint()),
                  1, 1, 0);
}

void StorySelectionScene::displayInvitationPointPresentLayer() {
    startPointPresentLayer(1);
    guide_->start(GuideInvitationPoint,
                  formatWithNumber(general::localizedString("GUIDE_POINT_PRESENT_INVITATION"),
                                   general::invitationPoint()),
                  1, 1, 0);
}

void StorySelectionScene::setFocusOnTimer(float) {
    setFocus(true);
}

void StorySelectionScene::giveFocusBackAfterStartingLayer() {
    if (displayStartingLayerIfNeeded(false)) {
        return;
    }
    if (displayRecommendedStoryIfNeeded()) {
        return;
    }
    scheduleOnce([this](float dt) { setFocusOnTimer(dt); }, "focusOn", kFocusOnDelay);
}

void StorySelectionScene::newsLayerCallbackClose() {
    if (news_) {
        news_->finish();
    }
    giveFocusBackAfterStartingLayer();
}

void StorySelectionScene::sealSequenceLayerCallbackComplete() {
    setFocus(true);
}

void StorySelectionScene::settingLayerCallbackClose(layer::SettingLayer*) {
    engine::log("closeSetting");
    setting_->finish();
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    placeMenuButtons(false);
    loadMap(region_);
    reloadPointButton();
    setFocus(true);
}

void StorySelectionScene::settingLayerCallbackChangeSceneToUpdating() {
    changeSceneToUpdating();
}

void StorySelectionScene::parentalControlCallbackOK(int) {
    gate_->finish();
    setFocus(true);
    PlatformInterface1::displayHelpView();
}

void StorySelectionScene::parentalControlCallbackCancel(int) {
    gate_->finish();
    setFocus(true);
}

// ---- the point counter, the stickers and the bonus banners --------------------------------------

void StorySelectionScene::addPointButton() {
    // The point counter (tag 42, z 2): it slides with the menu buttons, and every change of
    // the balance reaches it through the registry.
    pointButton_ = sprite::PointButton::create();
    if (!pointButton_) {
        return;
    }
    sprite::PointButton::addObjectToUpdateManager(pointButton_.get());
    pointButton_->setPosition(buttonDefaultPosition(kTagPointButton));
    addChild(pointButton_, 2, kTagPointButton);
}

void StorySelectionScene::reloadPointButton() {
    if (pointButton_) {
        pointButton_->loadPoint();
    }
}

void StorySelectionScene::showSealArrangement(int region) {
    // Pack selection is always pack 1 here: the map is pack 1's.
    sealSequence_->loadArrangementOnStorySelectionScene(1, region);
}

layer::PointPresentLayer* StorySelectionScene::pointPresentLayer(int type) const {
    return type >= 0 && type < 3 ? pointPresents_[type].get() : nullptr;
}

void StorySelectionScene::startPointPresentLayer(int type) {
    if (layer::PointPresentLayer* present = pointPresentLayer(type)) {
        present->start(false);
        present->setFocus(false);
        // The banner brings its own veil: the guide beside it must not wash it out.
        guide_->setVeilOpacity(0);
    }
}

std::string StorySelectionScene::formatWithNumber(const std::string& format, int number) {
    // The format comes from a strings file: only its "%d" is filled, nothing else of it is
    // read as a conversion.
    const size_t at = format.find("%d");
    if (at == std::string::npos) {
        return format;
    }
    return format.substr(0, at) + std::to_string(number) + format.substr(at + 2);
}

} // namespace scene
