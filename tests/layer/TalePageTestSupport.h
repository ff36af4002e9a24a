/*
 * Lets a test run one story page without the real story scene around it. A test writes the page's
 * script, object, text and picture files into the writable directory, starts the page, then steps
 * the director frame by frame. What the page asks of its scene lands in the recording delegate,
 * which calls straight back into the page for flag checks and voice status. Touches go the other
 * way, from the dispatcher through a forwarding layer into the page. Files must be written before
 * the page is started.
 */
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "LogCapture.h"
#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/Layer.h"
#include "engine/Settings.h"
#include "engine/Touch.h"
#include "general/Language.h"
#include "general/StoryDataFile.h"
#include "layer/page/TalePageLayer.h"
#include "platform/PlatformInterface1.h"
#include "sprite/TaleObject.h"
#include "sprite/TaleTextWindow.h"

namespace otogi::test {

// A story scene stand-in: records every request as a line of text and answers the story
// flag checks at once, as the real scene does, from its own 256 flags.
class FakePageDelegate : public layer::TalePageLayerDelegate {
public:
    void informTalePageLayerSetWaitNextPage() override { calls.push_back("waitNextPage"); }
    // Booleans are logged as 1 or 0, so showing the button gives the exact line
    // "touchModeEndButton 1".
    void requestDispTouchModeEndButton(bool show) override {
        calls.push_back(std::string("touchModeEndButton ") + (show ? "1" : "0"));
    }
    void requestDispTypeTouchModeEndButton(int type) override {
        calls.push_back("touchModeEndButtonType " + std::to_string(type));
    }
    void informSealEditFinished() override { calls.push_back("sealEditFinished"); }
    void requestSetValidAutoPlayButton(bool valid) override {
        calls.push_back(std::string("autoPlayButton ") + (valid ? "1" : "0"));
    }
    void requestFadeLayerSet(int kind) override {
        calls.push_back("fadeSet " + std::to_string(kind));
    }
    // Opacities stay numbers in their own list, so called() and count() do not see them and their
    // order relative to other requests is not kept.
    void requestFadeLayerSetOpacity(float opacity) override { fadeOpacities.push_back(opacity); }
    void requestFadeLayerRemove() override { calls.push_back("fadeRemove"); }
    // The answer is given inside the request, so the page is re-entered before this call returns.
    // Logging comes first, which keeps requests the page makes in response after the check in the
    // list. The log line holds the flag but not the event ID.
    void requestCheckTaleFlg(int eventID, int flagID, const layer::TaleCommand& command) override {
        calls.push_back("checkTaleFlg " + std::to_string(flagID));
        page->returnCheckTaleFlgFromStoryScene(eventID, command, flag(flagID));
    }
    void requestCheckTaleFlgAnd(int eventID, const layer::TaleCommand& command) override {
        calls.push_back("checkTaleFlgAnd");
        bool all = true;
        // Flag IDs start at index 3 of the command. With flags 4 and 7 listed and only 4 set, the
        // result is false; a command with no IDs gives true.
        for (size_t i = 3; i < command.size(); ++i) {
            all = all && flag(general::StoryDataFile::intAt(command, i));
        }
        page->returnCheckTaleFlgFromStoryScene(eventID, command, all);
    }
    void requestCheckTaleFlgOr(int eventID, const layer::TaleCommand& command) override {
        calls.push_back("checkTaleFlgOr");
        bool any = false;
        // Same layout as the And check, but with flags 4 and 7 listed and only 4 set the result is
        // true, and a command with no IDs gives false.
        for (size_t i = 3; i < command.size(); ++i) {
            any = any || flag(general::StoryDataFile::intAt(command, i));
        }
        page->returnCheckTaleFlgFromStoryScene(eventID, command, any);
    }
    void requestSetTaleFlg(int flagID, bool value) override {
        calls.push_back("setTaleFlg " + std::to_string(flagID) + " " + (value ? "1" : "0"));
        // A flag outside 1 to 256 is still logged above but stores nothing, and flag() reads it as
        // false.
        if (flagID >= 1 && flagID <= 256) {
            taleFlags[size_t(flagID)] = value;
        }
    }
    // The status goes back to the page before this call returns. Clearing reportVoice leaves the
    // page without any voice status, as if playback never reported.
    void requestPlayReadTextVoice(int pageID, int textNumber) override {
        calls.push_back("playVoice " + std::to_string(pageID) + " " + std::to_string(textNumber));
        if (reportVoice) {
            page->setReadTextStatusFromStoryScene(1);
        }
    }
    void requestStopReadTextVoice() override {
        calls.push_back("stopVoice");
        if (reportVoice) {
            page->setReadTextStatusFromStoryScene(2);
        }
    }
    void requestPlayBGM(int number, bool loop, float fadeSeconds, bool restart,
                        double loopTime) override {
        char line[128];
        // Fixed two-decimal output lets tests compare whole lines: number 3, looping, fade 0.5, no
        // restart, loop time 0 gives "playBGM 3 1 0.50 0 0.00".
        std::snprintf(line, sizeof line, "playBGM %d %d %.2f %d %.2f", number, loop ? 1 : 0,
                      fadeSeconds, restart ? 1 : 0, loopTime);
        calls.push_back(line);
    }
    void requestStopBGM(float fadeSeconds) override {
        char line[64];
        std::snprintf(line, sizeof line, "stopBGM %.2f", fadeSeconds);
        calls.push_back(line);
    }
    void requestPlaySE(int number) override { calls.push_back("playSE " + std::to_string(number)); }
    void requestStopSE() override { calls.push_back("stopSE"); }

    bool flag(int id) const { return id >= 1 && id <= 256 && taleFlags[size_t(id)]; }
    // Matches the whole line including its arguments: "playSE" alone does not find "playSE 5".
    bool called(const std::string& call) const {
        for (const auto& c : calls) {
            if (c == call) {
                return true;
            }
        }
        return false;
    }
    int count(const std::string& call) const {
        int n = 0;
        for (const auto& c : calls) {
            n += c == call ? 1 : 0;
        }
        return n;
    }

    // Not owned. It must be set before the page makes a flag check or a voice request, since those
    // answer through it.
    layer::TalePageLayer* page = nullptr;
    std::vector<std::string> calls;
    std::vector<float> fadeOpacities;
    // 257 entries let IDs 1 to 256 index directly; slot 0 stays unused. All flags start false.
    std::array<bool, 257> taleFlags{};
    // Like the scene: playing a voice reports status 1, stopping it 2.
    bool reportVoice = true;
};

// Stands where the story scene stands: takes every touch from the dispatcher and hands
// it to the page, as the scene does with touches on the page.
class TouchForwardingLayer : public engine::Layer {
public:
    static engine::Ptr<TouchForwardingLayer> create(layer::TalePageLayer* page) {
        engine::Ptr<TouchForwardingLayer> layer = adopt(new TouchForwardingLayer());
        layer->init();
        // Set before touches are enabled, because the handlers use the pointer without checking
        // it.
        layer->page_ = page;
        layer->setTouchMode(TouchMode::OneByOne);
        layer->setTouchEnabled(true);
        return layer;
    }
    // The page's own answer goes back to the dispatcher, so the page decides whether it takes the
    // touch.
    bool onTouchBegan(engine::Touch* touch) override { return page_->ccTouchBegan(touch); }
    void onTouchMoved(engine::Touch* touch) override { page_->ccTouchMoved(touch); }
    void onTouchEnded(engine::Touch* touch) override { page_->ccTouchEnded(touch); }

private:
    layer::TalePageLayer* page_ = nullptr;
};

// A page layer on the running scene with a recording delegate, on resolution class 6 in
// Japanese without kanji (text variant 0). Story files of pack 1, story 2 are written
// into the writable directory by the test.
// Its members are public so that table rows (lambdas) can look at the page.
class TalePageFixture : public AppFixture {
public:
    static constexpr int kPack = 1;
    static constexpr int kTale = 2;
    static constexpr float kFrame = 1.0f / 30;

    void SetUp() override {
        AppFixture::SetUp();
        // The old values are read before they are overwritten, so that TearDown can put them back.
        // Resolution, language and kanji mode are all set before the page is created.
        savedResolution_ = PlatformInterface1::resolution();
        savedLanguage_ = engine::Application::getCurrentLanguage();
        PlatformInterface1::setResolution(6);
        engine::Application::setCurrentLanguage(engine::LanguageType::Japanese);
        engine::Settings::instance().setBool(general::kKanjiModeKey, false);
        engine::Settings::instance().flush();
        page = layer::TalePageLayer::create();
        // On failure this leaves SetUp, so the lines below never use a null page. GoogleTest then
        // skips the test body but still runs TearDown.
        ASSERT_TRUE(page);
        // Linked before setDelegate, so the delegate can already answer when the page first
        // reaches it.
        delegate.page = page.get();
        page->setDelegate(&delegate);
        scene->addChild(page, 2, 1);
        forwarder = TouchForwardingLayer::create(page.get());
        scene->addChild(forwarder, 3);
    }
    void TearDown() override {
        // The fixture's references go before the base class tears down what it set up.
        forwarder.reset();
        page.reset();
        PlatformInterface1::setResolution(savedResolution_);
        engine::Application::setCurrentLanguage(savedLanguage_);
        AppFixture::TearDown();
    }

    std::string pathOf(const std::string& name) const {
        return engine::FileUtils::instance().writablePath() + name;
    }
    void writeFile(const std::string& name, const std::string& text) const {
        // Binary mode keeps "\n" as one byte on every platform. Writing the same name again
        // replaces the old content.
        std::ofstream out(pathOf(name), std::ios::binary);
        out << text;
    }
    // The last line ends with a newline too: "a" and "b" become "a\nb\n", while an empty list
    // gives an empty file.
    static std::string joinLines(const std::vector<std::string>& lines) {
        std::string text;
        for (const auto& line : lines) {
            text += line + "\n";
        }
        return text;
    }
    void writeScript(const std::vector<std::string>& lines, int pageID = 1) const {
        writeFile(general::StoryDataFile::scriptFileName(kPack, kTale, pageID), joinLines(lines));
    }
    void writeObjects(const std::vector<std::string>& lines, int pageID = 1) const {
        writeFile(general::StoryDataFile::objectListFileName(kPack, kTale, pageID), joinLines(lines));
    }
    // Variant 0 is the one that fits the language and kanji mode chosen in SetUp.
    void writeTexts(const std::vector<std::string>& lines, int variant = 0, int pageID = 1) const {
        writeFile(general::StoryDataFile::textFileName(kPack, kTale, pageID, variant),
                  joinLines(lines));
    }
    // A w × h picture of one colour as object picture `number` of the page.
    void writeObjectPicture(int number, int w = 40, int h = 20, int pageID = 1) const {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 200, 60, 40, 255));
        IMG_SavePNG(
            s, pathOf(general::StoryDataFile::objectPictureFileName(kPack, kTale, pageID, number))
                   .c_str());
        // Saving does not take over the surface, so it is freed here.
        SDL_FreeSurface(s);
    }
    void writePagePicture(int pageID = 1) const {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 1080, 720, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 90, 160, 220, 255));
        // JPEG at quality 90 is lossy, so pixels read back may differ slightly from the fill
        // colour, unlike the PNG object pictures.
        IMG_SaveJPG(
            s, pathOf(general::StoryDataFile::pagePictureFileName(kPack, kTale, pageID)).c_str(), 90);
        SDL_FreeSurface(s);
    }

    // Sets up page 1 from the files written so far and starts it.
    void startPage(int pageID = 1) {
        // The page data must be set before the start. For a page other than 1, pass the same
        // pageID to the write helpers.
        page->setPageData(kPack, kTale, pageID);
        page->startPage();
    }
    static void step(int frames = 1) { engine::Director::instance().step(frames); }
    // Steps until pred holds; the number of frames taken, or -1 after `limit` frames.
    template <class Pred> int framesUntil(Pred pred, int limit = 2000) {
        for (int i = 1; i <= limit; ++i) {
            // Steps before testing, so a condition that already holds still costs one frame and
            // returns 1.
            step();
            if (pred()) {
                return i;
            }
        }
        return -1;
    }

    sprite::TaleObject* object(int id) const {
        return page->getObjectFromObjectArrayWithObjectID(id);
    }
    bool running(int eventID) const {
        // The lookup yields an index, so 0 counts as running.
        return page->getEventCueIndexFromRunningEventCueWithEventID(eventID) >= 0;
    }

    // Touches in screen points, top-down (as a reader names a point of the screen).
    static engine::Vec2 screen(float x, float y) { return {x, 720 - y}; }
    static engine::TouchDispatcher& touches() {
        return engine::Director::instance().getTouchDispatcher();
    }
    // Press, move and release all carry the number 1, so together they act as one finger. They
    // pass through the dispatcher and reach the page by way of the forwarder.
    static void press(engine::Vec2 p) { touches().touchesBegan({{1, p}}); }
    static void moveTo(engine::Vec2 p) { touches().touchesMoved({{1, p}}); }
    static void release(engine::Vec2 p) { touches().touchesEnded({{1, p}}); }
    // No frame is stepped between press and release.
    static void tap(engine::Vec2 p) {
        press(p);
        release(p);
    }
    // The screen point of a stage node position (bottom-up in the stage).
    static engine::Vec2 fromStage(engine::Vec2 stagePoint) {
        // The stage starts 100 to the right of the screen's edge: (50, 30) becomes (150, 30). The
        // result is already bottom-up, so it goes to press() without screen().
        return stagePoint + engine::Vec2(100, 0);
    }

    // Declared before the page because the page is given its address; members are destroyed in
    // reverse order, so the delegate outlasts the fixture's page reference.
    FakePageDelegate delegate;
    engine::Ptr<layer::TalePageLayer> page;
    engine::Ptr<TouchForwardingLayer> forwarder;

private:
    int savedResolution_ = 6;
    engine::LanguageType savedLanguage_ = engine::LanguageType::English;
};

} // namespace otogi::test
