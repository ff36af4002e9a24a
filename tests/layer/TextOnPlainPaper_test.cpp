// No text may sit under a decoration: in every window that shows a text, the whole box the
// text may fill lies on plain paper. The pictures are drawn for the 1280 x 720 class.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "engine/Label.h"
#include "layer/dialog/ErrorMessageLayer.h"
#include "layer/dialog/YesNoLayer.h"
#include "layer/parental/ParentalControlLayer.h"
#include "layer/story/StorySceneChangeSoundVolumeWindow.h"
#include "layer/story/StorySceneMenuWindow.h"

namespace {

using engine::Node;

// Warm paper, as the window pictures draw it (a light parchment, lightly grained and aged
// towards its edges); blossoms, vines, the peach, outlines and seams are none of it.
bool isPlainPaper(engine::Color4B c) {
    return c.r >= 225 && c.g >= 200 && c.b >= 150 && c.r - c.g <= 30 && c.g >= c.b;
}

struct Window {
    const char* name;
    // Puts the window on the stage, shown, and returns its text label.
    std::function<engine::Label*(engine::Scene&)> show;
};

class TextOnPlainPaperTest : public otogi::test::DialogFixture {};

TEST_F(TextOnPlainPaperTest, EveryTextBoxLiesOnPlainPaper) {
    const std::vector<Window> windows = {
        {"message box",
         [](engine::Scene& s) {
             auto w = layer::ErrorMessageLayer::create();
             s.addChild(w, 10);
             w->start(0, "");
             return dynamic_cast<engine::Label*>(
                 w->getChildByTag(layer::dialog::kTagLabel));
         }},
        {"question",
         [](engine::Scene& s) {
             auto w = layer::YesNoLayer::create();
             s.addChild(w, 10);
             w->start(0, "");
             return dynamic_cast<engine::Label*>(w->getChildByTag(layer::YesNoLayer::kTagLabel));
         }},
        {"story's leave question",
         [](engine::Scene& s) {
             auto w = layer::StorySceneMenuWindow::create();
             s.addChild(w, 10);
             w->setVisibleAnimation(true);
             return w->label();
         }},
        {"story's volume window",
         [](engine::Scene& s) {
             auto w = layer::StorySceneChangeSoundVolumeWindow::create();
             s.addChild(w, 10);
             w->setVisibleAnimation(true);
             return w->label();
         }},
        {"parental gate",
         [](engine::Scene& s) {
             auto w = layer::ParentalControlLayer::create();
             s.addChild(w, 10);
             w->start(0);
             return dynamic_cast<engine::Label*>(
                 w->getChildByTag(layer::ParentalControlLayer::kTagLabel));
         }},
    };
    {
        for (const Window& window : windows) {
            SCOPED_TRACE(window.name);
            scene->removeAllChildren();
            engine::Label* label = window.show(*scene);
            ASSERT_NE(label, nullptr);
            step(20);
            // The box the text may fill, on the screen; the text itself is not drawn.
            label->setVisible(false);
            engine::Director::instance().drawFrame();
            const engine::Size size = label->getContentSize();
            const engine::Vec2 bottomLeft = label->convertToWorldSpace({0, 0});
            const engine::Vec2 topRight = label->convertToWorldSpace({size.width, size.height});
            ASSERT_GT(size.width, 0);
            ASSERT_GT(size.height, 0);
            // Screen pixels run from the top.
            const engine::Size design = engine::Director::instance().getWinSize();
            int bad = 0;
            std::string first;
            for (float x = bottomLeft.x; x < topRight.x; x += 2) {
                for (float y = bottomLeft.y; y < topRight.y; y += 2) {
                    const int px = int(x);
                    const int py = int(design.height - y);
                    const engine::Color4B c = pixel(px, py);
                    if (!isPlainPaper(c)) {
                        if (bad++ == 0) {
                            first = "(" + std::to_string(px) + ", " + std::to_string(py) + ") is " +
                                    std::to_string(c.r) + "," + std::to_string(c.g) + "," +
                                    std::to_string(c.b);
                        }
                    }
                }
            }
            EXPECT_EQ(bad, 0) << "the text box runs over a decoration; first at " << first;
        }
    }
}

} // namespace
