#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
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

// The opacities a 0.3 s fade goes through on the 1/30 s clock, frame by frame: the
// pictures' (up to 255) and the white veil's (up to 204).
inline const std::vector<int> kFadeInPictures = {28, 57, 85, 113, 142, 170, 198, 227, 255};
inline const std::vector<int> kFadeInVeil = {23, 45, 68, 91, 113, 136, 159, 181, 204};

// A language the overlays' buttons can be built for, and the suffix of its pictures.
struct LanguageCase {
    engine::LanguageType language;
    bool kanji;
    const char* suffix;
};

// Notes an overlay's calls to its delegate and, when given a count of the effects played,
// how many there had been at each call (the button's sound is to come first).
class CallRecorder {
public:
    explicit CallRecorder(std::function<size_t()> effectCount = nullptr)
        : effectCount_(std::move(effectCount)) {}

    std::vector<std::string> calls;
    std::vector<size_t> effectsAtCall;

protected:
    void note(std::string call) {
        calls.push_back(std::move(call));
        if (effectCount_) {
            effectsAtCall.push_back(effectCount_());
        }
    }

private:
    std::function<size_t()> effectCount_;
};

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

    // A new overlay put on the running scene (nothing when it could not be made).
    template <class T> engine::Ptr<T> onStage(engine::Ptr<T> overlay, int zOrder, int tag = -1) {
        EXPECT_TRUE(overlay);
        if (overlay) {
            scene->addChild(overlay, zOrder, tag);
        }
        return overlay;
    }
    // The same, telling a delegate of its own.
    template <class T, class Delegate>
    engine::Ptr<T> onStage(engine::Ptr<T> overlay, Delegate* delegate, int zOrder, int tag = -1) {
        if (overlay) {
            overlay->setDelegate(delegate);
        }
        return onStage(std::move(overlay), zOrder, tag);
    }

    // Steps through a fade-in from its start, frame by frame, checking the veil (null: none
    // to check) against kFadeInVeil and every picture against kFadeInPictures at each one.
    static void expectFadeIn(const engine::Node* veil,
                             const std::vector<const engine::Node*>& pictures) {
        for (size_t frame = 0; frame < kFadeInPictures.size(); ++frame) {
            step();
            SCOPED_TRACE(frame + 1);
            if (veil) {
                EXPECT_EQ(veil->getOpacity(), kFadeInVeil[frame]);
            }
            for (const engine::Node* picture : pictures) {
                EXPECT_EQ(picture->getOpacity(), kFadeInPictures[frame]) << picture->className();
            }
        }
    }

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

    // Whether a sprite shows the picture of this file (alone, or its rectangle of a sheet).
    static bool shows(const engine::Node* node, const std::string& file) {
        auto* sprite = dynamic_cast<const engine::Sprite*>(node);
        engine::Ptr<engine::SpriteFrame> frame =
            engine::Director::instance().getTextureCache().spriteFrameForFile(file);
        return sprite && frame && sprite->isFrameDisplayed(frame.get());
    }
    static bool showsNormal(const engine::MenuItemImage* item, const std::string& file) {
        return item && shows(item->getNormalImage(), file);
    }
    static bool showsSelected(const engine::MenuItemImage* item, const std::string& file) {
        return item && shows(item->getSelectedImage(), file);
    }
    // Whether a button shows the pictures of the button table's name, with a language's
    // suffix: NAME_0SUFFIX.png normally and NAME_1SUFFIX.png while pressed.
    static testing::AssertionResult showsButton(const engine::MenuItemImage* item,
                                                const std::string& name,
                                                const std::string& suffix) {
        const std::string normal = name + "_0" + suffix + ".png";
        const std::string selected = name + "_1" + suffix + ".png";
        if (!showsNormal(item, normal)) {
            return testing::AssertionFailure() << "does not show " << normal;
        }
        if (!showsSelected(item, selected)) {
            return testing::AssertionFailure() << "does not show " << selected << " pressed";
        }
        return testing::AssertionSuccess();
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

} // namespace otogi::test
