#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppFixture.h"
#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/MenuItem.h"
#include "engine/Settings.h"
#include "engine/Sprite.h"
#include "engine/TextureCache.h"
#include "general/Language.h"
#include "platform/PlatformInterface1.h"

namespace otogi::test {

// The application fixture for the overlays: Japanese with kana only unless a test says
// otherwise, resolution class 6, and both put back afterwards.
class DialogFixture : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        savedLanguage_ = engine::Application::getCurrentLanguage();
        savedResolution_ = PlatformInterface1::resolution();
        PlatformInterface1::setResolution(6);
        setLanguage(engine::LanguageType::Japanese, false);
    }
    void TearDown() override {
        PlatformInterface1::setResolution(savedResolution_);
        engine::Application::setCurrentLanguage(savedLanguage_);
        AppFixture::TearDown();
    }

    static void setLanguage(engine::LanguageType language, bool kanji) {
        engine::Application::setCurrentLanguage(language);
        engine::Settings::instance().setBool(general::kKanjiModeKey, kanji);
        engine::Settings::instance().flush();
    }

    static void step(int frames = 1) { engine::Director::instance().step(frames); }

    // A press and release at a point in engine space (origin bottom left).
    static void tap(engine::Vec2 p) {
        engine::TouchDispatcher& touches = engine::Director::instance().getTouchDispatcher();
        touches.touchesBegan({{1, p}});
        touches.touchesEnded({{1, p}});
    }
    // The middle of a node as drawn, in engine space.
    static engine::Vec2 middleOf(const engine::Node* node) {
        engine::Size s = node->getContentSize();
        return node->convertToWorldSpace({s.width / 2, s.height / 2});
    }
    static void tapOn(const engine::Node* node) { tap(middleOf(node)); }

    // Whether a sprite shows the picture of this file.
    static bool shows(const engine::Node* node, const std::string& file) {
        auto* sprite = dynamic_cast<const engine::Sprite*>(node);
        engine::Ptr<engine::Texture2D> texture =
            engine::Director::instance().getTextureCache().addImage(file);
        return sprite && texture && sprite->getTexture() == texture.get();
    }
    static bool showsNormal(const engine::MenuItemImage* item, const std::string& file) {
        return item && shows(item->getNormalImage(), file);
    }
    static bool showsSelected(const engine::MenuItemImage* item, const std::string& file) {
        return item && shows(item->getSelectedImage(), file);
    }

    // The effects the simulated player was asked to play, in order.
    std::vector<std::string> effectsPlayed() const {
        std::vector<std::string> files;
        for (const auto& c : backend->sound().calls()) {
            if (c.op == "playEffect") {
                files.push_back(c.file);
            }
        }
        return files;
    }

    // A frame pixel at a point given from the top left, as screens are described.
    engine::Color4B pixelTopDown(float x, float y) const { return pixel(int(x), int(y)); }

private:
    engine::LanguageType savedLanguage_ = engine::LanguageType::Japanese;
    int savedResolution_ = 6;
};

// The opacities a 0.3 s fade goes through on the 1/30 s clock, frame by frame: the
// pictures' (up to 255) and the white veil's (up to 204).
inline const std::vector<int> kFadeInPictures = {28, 57, 85, 113, 142, 170, 198, 227, 255};
inline const std::vector<int> kFadeInVeil = {23, 45, 68, 91, 113, 136, 159, 181, 204};

} // namespace otogi::test
