/*
 * Builds the title screen and steps it through a chain of one-shot callbacks and delegate calls
 * until the child may touch it. init() makes the children and leaves the focus off; the delayed
 * check then either opens the update scene or calls displayStartingLayerIfNeeded(), which picks
 * one pending layer. When that layer reports its end through its delegate method, the same
 * function is asked again, and only when it finds nothing does the focus go on. Children are
 * looked up by tag rather than kept as members, and both ways out go through leaveTo(), guarded by
 * leaving_.
 */
#include "scene/TitleScene.h"

#include <cstdio>

#include "app/GameApp.h"
#include "audio/CustomAudioEngine.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/TextureCache.h"
#include "engine/Transition.h"
#include "general/General.h"
#include "platform/PlatformInterface1.h"
#include "platform/PlatformInterface2.h"
#include "scene/MovingScene.h"
#include "scene/UpdatingScene.h"

namespace scene {

namespace {

constexpr const char* kBackground = "bg_title.png";
constexpr const char* kLogo = "title_logo.png";
constexpr const char* kFooter = "title_copyright.png";
constexpr const char* kMainTheme = "sound/main_theme.mp3";
constexpr float kMusicFadeSeconds = 0.3f;
constexpr float kMusicVolume = 0.8f;

// Z-orders of the children.
constexpr int kZPictures = 0;
// Above the pictures, so the buttons are drawn over the background and logo.
constexpr int kZMenu = 1;
constexpr int kZSealSequence = 2;
constexpr int kZLoginPointPresent = 14;
constexpr int kZInvitationPointPresent = 15;
constexpr int kZNews = 16;
// Highest of all the children: the guide speaks over the point present it announces.
constexpr int kZGuide = 17;

// One rectangle (left, top, right, bottom) in top-down design pixels.
struct Box {
    float x1, y1, x2, y2;
    engine::Vec2 centre() const { return general::center(x1, y1, x2, y2); }
};
// The four places that depend on the resolution class. Only the centre of each box is used, so a
// picture keeps its own size and the box merely says where it sits.
struct TitleLayout {
    Box logo, start, seal, footer;
};

// Each class has its own design width, and the boxes are fitted to it. Class 1 is class 0 moved 44
// to the right (the logo's left edge goes from 70 to 114), so its logo is centred on x = 284
// instead of 240. In class 4 the logo's centre is (172 + 852) / 2 = 512.
TitleLayout layoutFor(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
        return {
            {70, 25, 410, 205}, {123, 224, 357, 250}, {194, 265, 286, 291}, {123, 303, 357, 315}};
    case 1:
        return {
            {114, 25, 454, 205}, {167, 224, 401, 250}, {238, 265, 330, 291}, {167, 303, 401, 315}};
    case 4:
        return {
            {172, 100, 852, 460}, {278, 532, 746, 584}, {420, 616, 604, 668}, {278, 746, 728, 752}};
    default: // 6, and the desktop's fallback
        return {
            {257, 63, 1022, 468}, {376, 505, 903, 564}, {536, 598, 743, 657}, {376, 684, 903, 711}};
    }
}

// A picture, or an empty sprite (logged) when the file is missing, so the layout stays
// whole and every child can still be found.
engine::Ptr<engine::Sprite> pictureOrEmpty(const std::string& file) {
    if (engine::Ptr<engine::Sprite> s = engine::Sprite::create(file)) {
        return s;
    }
    engine::log("TitleScene: no picture %s", file.c_str());
    return engine::Sprite::create();
}

// Both pictures go through the localized name and pictureOrEmpty(), so a missing file gives a
// button without a picture, not a failure. The tag is how setFocus() finds the start button later.
// The result can still be null when the item itself cannot be made, which init() checks.
engine::Ptr<engine::MenuItemImage> button(const std::string& normal, const std::string& selected,
                                          engine::MenuItem::Callback callback, int tag) {
    engine::Ptr<engine::MenuItemImage> item = engine::MenuItemImage::createWithSprites(
        pictureOrEmpty(general::localizedFileName(normal)),
        pictureOrEmpty(general::localizedFileName(selected)), nullptr, std::move(callback));
    if (item) {
        item->setTag(tag);
    }
    return item;
}

} // namespace

engine::Ptr<engine::Scene> TitleScene::scene() {
    // Done before create() loads the title's pictures, so textures nobody uses any more are
    // dropped first and do not share memory with the new ones.
    engine::Director::instance().getTextureCache().removeUnusedTextures();
    engine::Ptr<engine::Scene> s = engine::Scene::create();
    engine::Ptr<TitleScene> layer = create();
    if (!s || !layer) {
        return nullptr;
    }
    s->addChild(layer);
    return s;
}

// A failed init() returns null and lets go of the half-built layer, whose destructor then undoes
// the observer registration if it was already made.
engine::Ptr<TitleScene> TitleScene::create() {
    engine::Ptr<TitleScene> layer = adopt(new TitleScene());
    if (!layer->init()) {
        return nullptr;
    }
    return layer;
}

// Order matters here: the observer is registered first, the children are added next, and
// setFocus() comes after them because it looks the menu up by tag. A false return at any later
// step is handled by the destructor through registered_.
bool TitleScene::init() {
    if (!engine::Layer::init()) {
        return false;
    }
    GameApp::addForegroundObserver(this, SCENE_TITLE);
    // Set right after the registration, so the destructor knows there is something to remove even
    // if a later step of init() fails.
    registered_ = true;
    setTouchMode(TouchMode::AllAtOnce);
    setTouchEnabled(true);
    // Read once and kept: the same list decides whether a news layer is made below and whether
    // displayStartingLayerIfNeeded() schedules it.
    newsList_ = general::newsList();

    engine::Director& director = engine::Director::instance();
    const engine::Size visible = director.getVisibleSize();
    const engine::Vec2 origin = director.getVisibleOrigin();
    engine::Ptr<engine::Sprite> background = pictureOrEmpty(kBackground);
    // The visible area need not begin at zero, so its origin is added to half its size. With an
    // origin of (0, 20) and a size of 480 x 280 the centre is (240, 160).
    background->setPosition({origin.x + visible.width / 2, origin.y + visible.height / 2});
    addChild(background, kZPictures);

    const TitleLayout layout = layoutFor(PlatformInterface1::resolution());
    engine::Ptr<engine::Sprite> logo = pictureOrEmpty(general::localizedFileName(kLogo));
    logo->setPosition(layout.logo.centre());
    addChild(logo, kZPictures);

    engine::Ptr<engine::MenuItemImage> start = button(
        "bt_title_start_0.png", "bt_title_start_1.png",
        [this](engine::MenuItem*) { menuStartCallback(); }, kTagStartButton);
    engine::Ptr<engine::MenuItemImage> seal = button(
        "bt_menu_seal_0.png", "bt_menu_seal_1.png",
        [this](engine::MenuItem*) { menuCallbackSeal(); }, kTagSealButton);
    engine::Ptr<engine::Menu> menu = engine::Menu::create();
    // Unlike a missing picture, a missing menu or button ends the set-up: without them the child
    // could not leave the title.
    if (!menu || !start || !seal) {
        return false;
    }
    start->setPosition(layout.start.centre());
    seal->setPosition(layout.seal.centre());
    menu->addItem(start);
    menu->addItem(seal);
    // Shifts the menu as a whole, and both buttons with it, by half a unit on each axis; the items
    // keep the box centres as their own positions.
    menu->setPosition({-0.5f, -0.5f});
    addChild(menu, kZMenu, kTagMenu);

    engine::Ptr<engine::Sprite> footer = pictureOrEmpty(general::localizedFileName(kFooter));
    footer->setPosition(layout.footer.centre());
    addChild(footer, kZPictures);

    // The news window only when there is news today: it is shown once a day at most.
    if (!newsList_.empty()) {
        engine::Ptr<layer::NewsLayer> news =
            layer::NewsLayer::create(layer::NewsListData::listFrom(newsList_));
        if (!news) {
            return false;
        }
        // The close button of the news reports back here, which is what moves the chain on to the
        // point presents.
        news->setDelegate(this);
        addChild(news, kZNews, kTagNews);
    }
    engine::Ptr<layer::SealSequenceLayer> seals = layer::SealSequenceLayer::create();
    engine::Ptr<layer::PointPresentLayer> login =
        layer::PointPresentLayer::create(layer::PointPresentLayerDelegate::Login);
    engine::Ptr<layer::PointPresentLayer> invitation =
        layer::PointPresentLayer::create(layer::PointPresentLayerDelegate::Invitation);
    engine::Ptr<layer::GuideLayer> guide = layer::GuideLayer::create();
    // The four layers are made before the first of them is added, so a failure leaves none of them
    // attached.
    if (!seals || !login || !invitation || !guide) {
        return false;
    }
    seals->setDelegate(this);
    seals->loadArrangementOnTitleScene();
    addChild(seals, kZSealSequence, kTagSealSequence);
    login->setDelegate(this);
    addChild(login, kZLoginPointPresent, kTagLoginPointPresent);
    invitation->setDelegate(this);
    addChild(invitation, kZInvitationPointPresent, kTagInvitationPointPresent);
    guide->setDelegate(this);
    addChild(guide, kZGuide, kTagGuide);
    // The title opens locked. The focus comes on when changeSceneToUpdatingIfNeed(), or the last
    // starting layer, finds nothing more to show.
    setFocus(false);

    // Gives the title a second on screen before it may be replaced or covered. With
    // kStartingLayerDelay added, the first starting layer shows about 1.5 seconds after opening.
    scheduleOnce([this](float) { changeSceneToUpdatingIfNeed(); }, "changeSceneToUpdatingIfNeed",
                 kUpdateCheckDelay);
    musicElapsed_ = 0;
    musicStarted_ = false;
    scheduleUpdate();
    return true;
}

TitleScene::~TitleScene() {
    if (!registered_) {
        return;
    }
    // The registry removes by kind (the newest title first): only take it out when that
    // registration is this scene's, so a newer title keeps its own.
    for (const engine::Ptr<ForegroundObserver>& o : GameApp::foregroundObservers()) {
        if (o->sceneKind != SCENE_TITLE) {
            continue;
        }
        if (o->scene == this) {
            GameApp::removeForegroundObserver(SCENE_TITLE);
        } else {
            engine::log("TitleScene: a newer title is registered; this one was not removed");
        }
        // Only the first title entry counts, as that is the one a removal by kind would take.
        // Leaving the loop here also avoids stepping on through the registry after it has changed.
        break;
    }
}

// Counts frame time until the theme is due, then goes on passing each frame's time to the audio
// engine.
void TitleScene::update(float dt) {
    musicElapsed_ += dt;
    audio::CustomAudioEngine* audio = audio::CustomAudioEngine::sharedCustomAudioEngine();
    // The limit must be exceeded, not just reached. With frames of 0.25 seconds the sums are 0.25,
    // 0.5, 0.75 and 1.0, so the theme starts on the fourth.
    if (!musicStarted_ && musicElapsed_ > kMusicStartAfter) {
        // Set even when there is no audio engine, so the start is tried once and not on every
        // later frame.
        musicStarted_ = true;
        if (audio) {
            audio->fadeinBGM(kMainTheme, kMusicFadeSeconds, kMusicVolume);
        }
    }
    if (audio) {
        audio->monitoringProcess(dt);
    }
}

// ---- buttons ----------------------------------------------------------------------------

void TitleScene::menuStartCallback() {
    general::playSystemSE(general::SystemSEDecide);
    // Locks the buttons and keys at once, so a second press cannot arrive while the next scene is
    // being built.
    setFocus(false);
    changeSceneToStorySelection();
}

void TitleScene::menuCallbackSeal() {
    general::playSystemSE(general::SystemSEDecide);
    startSealSequenceEditMode();
}

// ---- leaving ----------------------------------------------------------------------------

void TitleScene::changeSceneToStorySelection() {
    // Checked before the next scene is built, so a late call does not load a whole scene only to
    // drop it.
    if (leaving_) {
        return;
    }
    leaveTo(MovingScene::scene(SCENE_ID_TITLE, SCENE_ID_STORY_SELECTION, {}), "moving");
}

void TitleScene::changeSceneToUpdatingScene() {
    if (leaving_) {
        return;
    }
    setFocus(false);
    leaveTo(UpdatingScene::scene(UpdatingScene::SCENE_TITLE, 0, 0), "update");
}

// The caller has already built the next scene; a null one is logged and leaves leaving_ false, so
// a later attempt is still possible.
void TitleScene::leaveTo(const engine::Ptr<engine::Scene>& next, const char* what) {
    if (!next) {
        engine::log("TitleScene: the %s scene could not be made", what);
        return;
    }
    // One way out: a return to the foreground during the cross-fade, or a starting layer
    // due later, must not start a second change.
    leaving_ = true;
    // Drops the pending one-shot callbacks, such as a news layer due in half a second, which would
    // otherwise start during the cross-fade.
    unscheduleAllCallbacks();
    engine::Director::instance().replaceScene(
        engine::TransitionCrossFade::create(engine::TransitionCrossFade::kDefaultDuration, next));
}

// The update comes before any starting layer, since it may change the news and points they show;
// the title made after the update goes through this check afresh.
void TitleScene::changeSceneToUpdatingIfNeed() {
    if (requestChangeSceneToUpdating()) {
        changeSceneToUpdatingScene();
        return;
    }
    // True means a layer has been scheduled and the focus stays off until its delegate call. False
    // means nobody else will give the focus back, so it is done here.
    if (!displayStartingLayerIfNeeded(true)) {
        setFocus(true);
    }
}

bool TitleScene::requestChangeSceneToUpdating() {
    // The day is tested first, so the host is asked about the connection only when an update is
    // due.
    return general::isPassedOneDayFromLastLaunching() && PlatformInterface2::checkCommValid();
}

// Does nothing but the update check: the focus and a starting layer already under way stay as they
// are when no update is due.
void TitleScene::informForeground() {
    if (!leaving_ && requestChangeSceneToUpdating()) {
        changeSceneToUpdatingScene();
    }
}

// ---- starting layers ----------------------------------------------------------------------

bool TitleScene::displayStartingLayerIfNeeded(bool allowsNews) {
    // One layer per call, in the order news, login points, invitation points. With news and 10
    // login points pending, the first call schedules the news; its closing calls again with news
    // not allowed and reaches the login points. Without that argument the news would come back for
    // ever, as newsList_ is not emptied.
    if (allowsNews && !newsList_.empty() && newsLayer()) {
        scheduleOnce([this](float) { displayNewsLayer(); }, "displayNewsLayer",
                     kStartingLayerDelay);
    } else if (general::loginPoint() > 0) {
        scheduleOnce([this](float) { displayLoginPointPresentLayer(); },
                     "displayLoginPointPresentLayer", kStartingLayerDelay);
    } else if (general::invitationPoint() >= 1) {
        scheduleOnce([this](float) { displayInvitationPointPresentLayer(); },
                     "displayInvitationPointPresentLayer", kStartingLayerDelay);
    } else {
        return false;
    }
    // Reached only when something was scheduled, so the buttons stay locked through the delay and
    // while the layer is up.
    setFocus(false);
    return true;
}

void TitleScene::displayNewsLayer() {
    if (layer::NewsLayer* news = newsLayer()) {
        news->start();
    }
}

void TitleScene::displayLoginPointPresentLayer() {
    // The present is started before the guide, because this call also removes the guide's veil.
    startPointPresentLayer(0);
    if (layer::GuideLayer* guide = guideLayer()) {
        // The kind is handed back in guideLayerCallbackDidFinish() and used there as the present's
        // type, so the two numberings must stay equal.
        guide->start(kGuideKindLogin,
                     formatWithPoint(general::localizedString("GUIDE_POINT_PRESENT_LOGIN"),
                                     general::loginPoint()),
                     1, 1, 0);
    }
}

void TitleScene::displayInvitationPointPresentLayer() {
    startPointPresentLayer(1);
    if (layer::GuideLayer* guide = guideLayer()) {
        guide->start(kGuideKindInvitation,
                     formatWithPoint(general::localizedString("GUIDE_POINT_PRESENT_INVITATION"),
                                     general::invitationPoint()),
                     1, 1, 0);
    }
}

std::string TitleScene::formatWithPoint(const std::string& format, int point) {
    const std::string::size_type at = format.find("%d");
    if (at == std::string::npos) {
        return format;
    }
    // Only the first marker is replaced; the 2 skips its two characters. "You got %d points" with
    // 10 has its marker at 8, giving "You got " + "10" + " points". A marker at the very end is
    // fine too, as substr() at the length is empty.
    return format.substr(0, at) + std::to_string(point) + format.substr(at + 2);
}

// ---- focus --------------------------------------------------------------------------------

void TitleScene::setFocus(bool focus) {
    focus_ = focus;
    setTouchEnabled(focus);
    // Enter and Space press the start button.
    setKeyboardEnabled(focus);
    if (engine::Menu* m = menu()) {
        // The key's button is looked up on each call, since no pointer to it is kept. Whether the
        // key works is decided by the keyboard switch above.
        setKeyButtons(dynamic_cast<engine::MenuItem*>(m->getChildByTag(kTagStartButton)), nullptr);
    }
    setAllMenuTouchEnable(focus);
}

void TitleScene::setAllMenuTouchEnable(bool enabled) {
    if (engine::Menu* m = menu()) {
        m->setEnabled(enabled);
    }
}

// ---- delegate operations --------------------------------------------------------------------

void TitleScene::sealSequenceLayerCallbackComplete() {
    setFocus(true);
}

// The pending points are cleared before the next layer is chosen. Were login points still above
// zero, displayStartingLayerIfNeeded() would schedule the same present again and never get to the
// invitation. Another type clears nothing and just moves the chain on.
void TitleScene::pointPresentCallbackDone(int type) {
    if (type == 0) {
        general::clearLoginPoint();
        finishPointPresentLayer(0);
    } else if (type == 1) {
        general::clearInvitationPoint();
        finishPointPresentLayer(1);
    }
    if (!displayStartingLayerIfNeeded(false)) {
        setFocus(true);
    }
}

void TitleScene::newsLayerCallbackClose() {
    if (layer::NewsLayer* news = newsLayer()) {
        news->finish();
    }
    // News is no longer allowed here, so the next choice is between the point presents and the
    // focus.
    if (!displayStartingLayerIfNeeded(false)) {
        setFocus(true);
    }
}

void TitleScene::guideLayerCallbackDidFinish(int kind) {
    if (layer::GuideLayer* guide = guideLayer()) {
        guide->finish();
    }
    // The guide's kind is the present's type: the present that was shown without focus is now the
    // one to be touched.
    focusPointPresentLayer(kind);
}

layer::GuideLayer* TitleScene::guideLayer() const {
    return dynamic_cast<layer::GuideLayer*>(getChildByTag(kTagGuide));
}

layer::NewsLayer* TitleScene::newsLayer() const {
    return dynamic_cast<layer::NewsLayer*>(getChildByTag(kTagNews));
}

engine::Menu* TitleScene::menu() const {
    return dynamic_cast<engine::Menu*>(getChildByTag(kTagMenu));
}

layer::SealSequenceLayer* TitleScene::sealSequenceLayer() const {
    return dynamic_cast<layer::SealSequenceLayer*>(getChildByTag(kTagSealSequence));
}

layer::PointPresentLayer* TitleScene::pointPresentLayer(int type) const {
    const int tag = type == 0 ? kTagLoginPointPresent : kTagInvitationPointPresent;
    // The tag alone is not enough, as every type but 0 maps to the invitation's; types other than
    // 0 and 1 give null here.
    return type == 0 || type == 1 ? dynamic_cast<layer::PointPresentLayer*>(getChildByTag(tag))
                                  : nullptr;
}

// ---- the sticker sequence and the point presents ----------------------------------------------

void TitleScene::startSealSequenceEditMode() {
    if (layer::SealSequenceLayer* seals = sealSequenceLayer()) {
        seals->startEditMode(0, true);
        // Only taken away when the edit mode really started, because it is
        // sealSequenceLayerCallbackComplete() that gives it back.
        setFocus(false);
    }
}

void TitleScene::startPointPresentLayer(int type) {
    if (layer::PointPresentLayer* present = pointPresentLayer(type)) {
        present->start(false);
        // Kept from taking touches until the guide has finished; focusPointPresentLayer() turns it
        // on.
        present->setFocus(false);
        // The banner brings its own veil: the guide beside it must not wash it out.
        if (layer::GuideLayer* guide = guideLayer()) {
            guide->setVeilOpacity(0);
        }
    }
}

void TitleScene::focusPointPresentLayer(int type) {
    // The banner takes the child's touch now; its end (pointPresentCallbackDone) clears the
    // pending points.
    if (layer::PointPresentLayer* present = pointPresentLayer(type)) {
        present->setFocus(true);
    } else {
        // No present to wait for, so its end is reported at once; otherwise the title would stay
        // locked.
        pointPresentCallbackDone(type);
    }
}

void TitleScene::finishPointPresentLayer(int type) {
    if (layer::PointPresentLayer* present = pointPresentLayer(type)) {
        present->finish();
    }
}

} // namespace scene
