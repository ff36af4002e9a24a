/*
 * Shows an error box and the connecting animation over a background picture and saves two
 * screenshots under /tmp, first a Japanese confirm question, then an English message; it makes no
 * assertions.
 */
#include "DialogTestSupport.h"
#include "engine/Sprite.h"
#include "layer/dialog/ErrorMessageLayer.h"
#include "layer/dialog/ConnectingAnimationLayer.h"
namespace {
class Shot : public otogi::test::DialogFixture {};
TEST_F(Shot, Take) {
    auto bg = engine::Sprite::create("demo_bg.png");
    bg->setPosition(640, 360);
    scene->addChild(bg, 0);
    auto box = layer::ErrorMessageLayer::create();
    scene->addChild(box, 10);
    auto c = layer::ConnectingAnimationLayer::create();
    scene->addChild(c, 11);
    setLanguage(engine::LanguageType::Japanese, true);
    box->startConfirmType(1, "サーバーに接続できませんでした。\nもう一度ためしますか？");
    c->start();
    step(12);
    backend->saveScreenshot("/tmp/dlg_shot1.png");
    setLanguage(engine::LanguageType::English, false);
    // The same box is closed and stepped before it starts again with the second text.
    box->finish(); step(12);
    box->start(1, "Could not connect to the server. Please try again later.");
    step(12);
    backend->saveScreenshot("/tmp/dlg_shot2.png");
}
}
