#include "DemoScene.h"

#include "engine/Actions.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Menu.h"
#include "engine/SoundPlayer.h"
#include "engine/Sprite.h"

namespace host {

using namespace engine;

namespace {
constexpr int kPeachBob = 1;
}

Ptr<Scene> DemoScene::scene(bool japanese) {
    Ptr<Scene> s = Scene::create();
    Ptr<DemoScene> layer(new DemoScene());
    if (!layer->initWithLanguage(japanese)) {
        return nullptr;
    }
    s->addChild(layer);
    return s;
}

bool DemoScene::initWithLanguage(bool japanese) {
    if (!Layer::init()) {
        return false;
    }
    Size win = Director::instance().getWinSize();
    if (Ptr<Sprite> bg = Sprite::create("demo_bg.png")) {
        bg->setPosition(win.width / 2, win.height / 2);
        addChild(bg, -1);
    } else {
        log("DemoScene: the background picture is missing; is the resource tree built?");
    }

    peach_ = Sprite::create("demo_peach.png");
    if (peach_) {
        peach_->setPosition(460, 200);
        addChild(peach_, 1);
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

    const std::string suffix = japanese ? "_kn" : "_en";
    Ptr<MenuItemImage> start = MenuItemImage::create("btn_start" + suffix + ".png",
                                                     "btn_start_on" + suffix + ".png",
                                                     [this](MenuItem*) { onStart(); });
    if (start) {
        start->setPosition(win.width / 2 + 300, 150);
        Ptr<Menu> menu = Menu::create({start});
        menu->setPosition(0, 0);
        addChild(menu, 3);
    }
    return true;
}

void DemoScene::onEnterTransitionDidFinish() {
    Layer::onEnterTransitionDidFinish();
    SoundPlayer::instance()->playBackgroundMusic("sound/bgm_demo.mp3", true);
    log("DemoScene: ready");
}

void DemoScene::onStart() {
    ++presses_;
    SoundPlayer::instance()->playEffect("sound/sys_decide.mp3");
    log("DemoScene: start pressed (%d)", presses_);
    if (peach_ && peach_->getNumberOfRunningActions() <= 1) {
        peach_->runAction(Sequence::create({
            Spawn::create({QuadBezierBy::create(0.6, {60, 220}, {120, 0}), RotateBy::create(0.6, 360)}),
            QuadBezierBy::create(0.6, {-60, 220}, {-120, 0}),
        }));
    }
}

} // namespace host
