/*
 * Builds a small interactive scene whose menu is switched off while a dialog is up. scene() makes
 * the layer, initWithLanguage() places its children, and from then on button presses drive it. A
 * dialog button takes the focus from the menu and starts its dialog; the delegate callback, or a
 * timer for the loading animation, gives the focus back. A path that forgets to do so leaves the
 * menu dead.
 */
#include "DemoScene.h"

#include "engine/Actions.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Menu.h"
#include "engine/SoundPlayer.h"
#include "engine/Sprite.h"
#include "general/General.h"

namespace host {

using namespace engine;

namespace {
constexpr int kPeachBob = 1;
}

// Null when the layer cannot be initialised, so the caller has to check before running the scene.
Ptr<Scene> DemoScene::scene(bool japanese) {
    Ptr<Scene> s = Scene::create();
    Ptr<DemoScene> layer = adopt(new DemoScene());
    if (!layer->initWithLanguage(japanese)) {
        return nullptr;
    }
    s->addChild(layer);
    return s;
}

// Fails only when Layer::init() does. A missing picture or label just leaves a gap, and the rest
// of the scene still comes up.
bool DemoScene::initWithLanguage(bool japanese) {
    if (!Layer::init()) {
        return false;
    }
    Size win = Director::instance().getWinSize();
    if (Ptr<Sprite> bg = Sprite::create("demo_bg.png")) {
        bg->setPosition(win.width / 2, win.height / 2);
        addChild(bg, -1);
    } else {
        logWarning("DemoScene: the background picture is missing; is the resource tree built?");
    }

    peach_ = Sprite::create("demo_peach.png");
    // peach_ stays null without its picture; onStart() checks for that too.
    if (peach_) {
        peach_->setPosition(460, 200);
        addChild(peach_, 1);
        // 14 up and 14 down, 0.8 seconds each: the moves cancel out, so the character does not
        // drift however long this repeats.
        Ptr<Action> bob = RepeatForever::create(Sequence::create(
            {MoveBy::create(0.8, {0, 14}), MoveBy::create(0.8, {0, -14})}));
        bob->setTag(kPeachBob);
        peach_->runAction(bob);
    }

    // The greeting in both languages, whichever the screens use.
    const char* first = japanese ? "むかしむかし、あるところに" : "Once upon a time";
    const char* second = japanese ? "Once upon a time" : "むかしむかし、あるところに";
    if (Ptr<Label> title = Label::create(first, "HiraKakuProN-W3", 56)) {
        title->setColor(Color3B(110, 64, 40));
        title->setPosition(win.width / 2, win.height - 110);
        addChild(title, 2);
    }
    if (Ptr<Label> sub = Label::create(second, "Arial-BoldMT", 30)) {
        sub->setColor(Color3B(150, 96, 60));
        sub->setPosition(win.width / 2, win.height - 175);
        addChild(sub, 2);
    }

    // Buttons in the language and text mode of the screens (kana only, kanji, English).
    Ptr<MenuItemImage> start = MenuItemImage::create(general::localizedFileName("btn_start.png"),
                                                     general::localizedFileName("btn_start_on.png"),
                                                     [this](MenuItem*) { onStart(); });
    menu_ = Menu::create();
    // With the menu at the origin, the item positions below can be read as positions in the layer.
    menu_->setPosition(0, 0);
    addChild(menu_, 3);
    if (start) {
        start->setPosition(win.width / 2 + 300, 150);
        menu_->addItem(start);
    }
    // Needs menu_, which it fills. The dialogs do not exist yet, but the buttons look them up only
    // when pressed.
    addDialogButtons();

    // The dialogs, made once and hidden until asked for, above everything else.
    error_ = layer::ErrorMessageLayer::create();
    question_ = layer::YesNoLayer::create();
    black_ = layer::BlackLayer::create();
    loading_ = layer::ConnectingAnimationLayer::create();
    // The delegates are what gives the focus back after the first three dialogs. loading_ has
    // none; its button uses a timer instead.
    if (error_ && question_ && black_ && loading_) {
        error_->setDelegate(this);
        question_->setDelegate(this);
        black_->setDelegate(this);
        addChild(loading_, 10);
        addChild(black_, 11);
        addChild(error_, 12);
        addChild(question_, 13);
    }
    return true;
}

// Each entry names a picture and what its button opens. "demo_fade", for instance, becomes
// demo_fade.png and demo_fade_on.png, each then passed through localizedFileName().
void DemoScene::addDialogButtons() {
    struct Button {
        const char* picture;
        std::function<void()> open;
    };
    const Button buttons[] = {
        {"demo_error", [this] {
             setFocus(false);
             error_->start(1, general::localizedString("GENERAL_CONNECTION_FAILED_RETRY"));
         }},
        {"demo_question", [this] {
             setFocus(false);
             question_->start(2, general::localizedString("FINISH_TALE_ASK"));
         }},
        {"demo_fade", [this] {
             setFocus(false);
             black_->start(layer::BlackLayer::TYPE_TO_BLACK);
         }},
        {"demo_loading", [this] {
             setFocus(false);
             loading_->start();
             // Nobody answers the loading animation, so a timer ends it after two seconds and
             // enables the menu again.
             scheduleOnce([this](float) {
                 loading_->finish();
                 setFocus(true);
             }, "loading", 2.0f);
         }},
    };
    float x = 130;
    for (const Button& b : buttons) {
        // The press comes long after the local table is gone, so the callback must capture a copy
        // of the function, not a reference to the entry.
        auto open = b.open;
        Ptr<MenuItemImage> item = MenuItemImage::create(
            general::localizedFileName(std::string(b.picture) + ".png"),
            general::localizedFileName(std::string(b.picture) + "_on.png"), [this, open](MenuItem*) {
                general::playSystemSE(general::SystemSEDecide);
                if (error_) {
                    open();
                }
            });
        if (item) {
            item->setPosition(x, 50);
            menu_->addItem(item);
        }
        // Advances even when an item could not be made, so the others keep their places: 130, 345,
        // 560 and 775.
        x += 215;
    }
}

// Needs menu_, so it must not be called before initWithLanguage() has created it.
void DemoScene::setFocus(bool focus) { menu_->setEnabled(focus); }

void DemoScene::errorMessageLayerCallbackOk(int kind) {
    log("DemoScene: error message answered (%d)", kind);
    error_->finish();
    setFocus(true);
}

// The demonstration has nothing to retry or give up, so both answers just close the dialog.
void DemoScene::errorMessageLayerCallbackNo(int kind) { errorMessageLayerCallbackOk(kind); }

void DemoScene::yesNoLayerCallbackYes(int kind) {
    log("DemoScene: question answered yes (%d)", kind);
    question_->finish();
    setFocus(true);
}

void DemoScene::yesNoLayerCallbackNo(int kind) {
    log("DemoScene: question answered no (%d)", kind);
    question_->finish();
    setFocus(true);
}

// Called once for each half of the fade. The end of the fade to black starts the fade back, and
// only the end of that one enables the menu, so no button can be pressed in between.
void DemoScene::blackLayerCallbackDidFinish(layer::BlackLayer::TYPE type) {
    log("DemoScene: black fade finished (%d)", int(type));
    if (type == layer::BlackLayer::TYPE_TO_BLACK) {
        black_->start(layer::BlackLayer::TYPE_FROM_BLACK);
    } else {
        setFocus(true);
    }
}

void DemoScene::onEnterTransitionDidFinish() {
    Layer::onEnterTransitionDidFinish();
    // Started here rather than in initWithLanguage(), so the music does not begin before the scene
    // is fully shown.
    SoundPlayer::instance()->playBackgroundMusic("sound/bgm_demo.mp3", true);
    log("DemoScene: ready");
}

void DemoScene::onStart() {
    ++presses_;
    general::playSystemSE(general::SystemSEDecide);
    log("DemoScene: start pressed (%d)", presses_);
    // The endless bob counts as one running action, so a count of 2 means a jump is still under
    // way. Such a press is counted and heard but starts no second jump, which would add its
    // movement to the first.
    if (peach_ && peach_->getNumberOfRunningActions() <= 1) {
        // Two arcs of 0.6 seconds, 120 to the right and 120 back, so the character lands where it
        // started. All moves are relative, which lets the bob go on meanwhile. The full turn
        // belongs to the first arc only.
        peach_->runAction(Sequence::create({
            Spawn::create({QuadBezierBy::create(0.6, {60, 220}, {120, 0}), RotateBy::create(0.6, 360)}),
            QuadBezierBy::create(0.6, {-60, 220}, {-120, 0}),
        }));
    }
}

} // namespace host
