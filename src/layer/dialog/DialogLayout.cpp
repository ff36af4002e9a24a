#include "layer/dialog/DialogLayout.h"

#include <algorithm>
#include <cmath>

#include "engine/Label.h"
#include "engine/Sprite.h"
#include "general/Screen.h"
#include "platform/PlatformInterface1.h"

namespace layer::dialog {

std::optional<WindowLayout> windowLayout(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
        return WindowLayout{{140, 80, 340, 220}, {8, 25, 192, 76}, 12};
    case 1:
        return WindowLayout{{184, 80, 384, 220}, {8, 25, 192, 76}, 12};
    case 4:
        return WindowLayout{{312, 224, 712, 504}, {16, 50, 384, 152}, 24};
    case 6:
        return WindowLayout{{414, 180, 864, 496}, {18, 95, 432, 170}, 26};
    default:
        return std::nullopt;
    }
}

engine::Vec2 centerOf(const Box& box) {
    return general::center(box.x1, box.y1, box.x2, box.y2);
}

engine::Vec2 centerOf(float ox, float oy, const Box& box) {
    return general::center(ox, oy, box.x1, box.y1, box.x2, box.y2);
}

void addWindowAndLabel(engine::Node& parent) {
    std::optional<WindowLayout> layout = windowLayout(PlatformInterface1::resolution());

    if (engine::Ptr<engine::Sprite> background = engine::Sprite::create(kWindowPicture)) {
        if (layout) {
            background->setPosition(centerOf(layout->window));
        }
        parent.addChild(background, kTagBackground, kTagBackground);
    }

    const float fontSize = layout ? layout->fontSize : 26;
    engine::Size labelSize;
    if (layout) {
        // As wide as its box; as many lines as the text needs, centred on the box.
        labelSize = engine::Size(layout->label.x2 - layout->label.x1, 0);
    }
    engine::Ptr<engine::Label> label =
        engine::Label::create("", kFontName, fontSize, labelSize, engine::TextHAlignment::Center,
                              engine::TextVAlignment::Center);
    if (label) {
        if (layout) {
            label->setPosition(centerOf(layout->window.x1, layout->window.y1, layout->label));
        }
        label->setColor(kTextColor);
        parent.addChild(label, kTagLabel, kTagLabel);
    }
}

uint8_t fadeOpacity(float fadeTime, int full) {
    const float value = std::round(fadeTime * float(full) / kFadeSeconds);
    return uint8_t(std::clamp(value, 0.0f, float(full)));
}

bool stepFade(float& fadeTime, float dt, bool showing) {
    if (showing) {
        fadeTime = std::min(fadeTime + dt, kFadeSeconds);
        return false;
    }
    fadeTime -= dt;
    if (fadeTime < 0) {
        fadeTime = 0;
        return true;
    }
    return false;
}

} // namespace layer::dialog
