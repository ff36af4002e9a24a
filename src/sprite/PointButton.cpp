/*
 * Shows the user's point balance as a label over a localized picture, and refreshes the registered
 * buttons together. init makes the label, then loadPoint chooses the picture, reads the balance
 * from s_user and writes the formatted text. The shared registry is a heap vector that exists only
 * while it holds a button, and the reloader in general is set and cleared along with it.
 */
#include "sprite/PointButton.h"

#include <algorithm>
#include <cstdio>

#include "database/Statement.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "general/General.h"
#include "platform/PlatformInterface1.h"

namespace sprite {

namespace {

struct LabelLayout {
    engine::Size box;
    engine::Vec2 position; // relative to the button's centre
    float fontSize;
};

// Any class other than 0, 1 and 4 takes the largest layout, so an unlisted value still gives a
// usable label.
LabelLayout labelLayout(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
    case 1:
        return {{92, 26}, {-5, 0}, 12};
    case 4:
        return {{182, 52}, {-10, 0}, 24};
    default:
        return {{207, 59}, {-11, 0}, 27};
    }
}

// The buttons on screen. Strong references: a registered button lives until its owner
// takes it out.
std::vector<engine::Ptr<PointButton>>*& registry() {
    // Handed out as a reference to the pointer, so that adding can allocate the vector and
    // removing can reset it to null.
    static std::vector<engine::Ptr<PointButton>>* buttons = nullptr;
    return buttons;
}

} // namespace

engine::Ptr<PointButton> PointButton::create() {
    return engine::makeInitialized<PointButton>();
}

bool PointButton::init() {
    const LabelLayout layout = labelLayout(PlatformInterface1::resolution());
    engine::Ptr<engine::Label> label =
        engine::Label::create("", layer::dialog::kFontName, layout.fontSize, layout.box,
                              engine::TextHAlignment::Right, engine::TextVAlignment::Center);
    if (!label) {
        return false;
    }
    label->setColor(engine::Color3B(166, 166, 166));
    label->setPosition(layout.position);
    addChild(label, 2, kTagLabel);
    // Must come after addChild: loadPoint finds the label by its tag and would leave it blank
    // otherwise.
    loadPoint();
    return true;
}

void PointButton::setUIByLanguage(int languageId, bool kanjiMode) {
    // The child check matters after a failed load: built_ already holds the new language by then,
    // and the missing picture is what makes the next call try again.
    if (built_.isSame(languageId, kanjiMode) && getChildByTag(kTagPicture)) {
        return;
    }
    removeChildByTag(kTagPicture);
    built_ = {languageId, kanjiMode};
    const std::string file = general::localizedFileNameByLocalizedInfo(
        kPicture, layer::dialog::languageType(languageId), kanjiMode);
    engine::Ptr<engine::Sprite> picture = engine::Sprite::create(file);
    if (!picture) {
        engine::log("PointButton: no picture %s", file.c_str());
        return;
    }
    // Carries the button's current opacity over, so a rebuild during a fade does not bring in a
    // picture that stands out from the label.
    picture->setOpacity(getOpacity());
    addChild(picture, 1, kTagPicture);
}

void PointButton::loadPoint() {
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    text_ = formatPoint(currentPoint());
    if (auto* label = dynamic_cast<engine::Label*>(getChildByTag(kTagLabel))) {
        label->setString(text_);
    }
}

void PointButton::setOpacity(uint8_t opacity) {
    engine::Node::setOpacity(opacity);
    for (int tag : {kTagPicture, kTagLabel}) {
        if (engine::Node* child = getChildByTag(tag)) {
            child->setOpacity(opacity);
        }
    }
}

int PointButton::currentPoint() {
    database::Statement s("SELECT point FROM s_user ");
    int point = 0;
    while (s.step() == 100) {
        point = s.columnInt(0); // the last row read
    }
    return point;
}

std::string PointButton::formatPoint(long long p) {
    // The longest text, for the largest long long, has 19 digits and three commas, well within 48.
    char text[48];
    if (p < 0) {
        // A balance is never negative; shown plainly if the store ever says so.
        std::snprintf(text, sizeof text, "%lld", p);
    } else if (p <= 999) {
        std::snprintf(text, sizeof text, "%lld", p);
    } else if (p <= 999999) {
        // %03 keeps the zeros inside a group: 1005 splits into 1 and 5 and prints as "1,005".
        std::snprintf(text, sizeof text, "%lld,%03lld", p / 1000, p % 1000);
    } else if (p <= 999999999) {
        // 1234567 gives 1, then 1234 % 1000 = 234, then 567: "1,234,567".
        std::snprintf(text, sizeof text, "%lld,%03lld,%03lld", p / 1000000, (p / 1000) % 1000,
                      p % 1000);
    } else {
        // Past the three groups the point display knows, still grouped in threes.
        std::snprintf(text, sizeof text, "%lld,%03lld,%03lld,%03lld", p / 1000000000,
                      (p / 1000000) % 1000, (p / 1000) % 1000, p % 1000);
    }
    return text;
}

// ---- the registry ---------------------------------------------------------------------------

void PointButton::addObjectToUpdateManager(PointButton* button) {
    if (!button) {
        return;
    }
    auto*& buttons = registry();
    if (!buttons) {
        buttons = new std::vector<engine::Ptr<PointButton>>();
        general::setPointButtonReloader(&PointButton::updateAllObjects);
    }
    // Duplicates are not filtered: a button added twice is reloaded twice per update, and one
    // removal takes out both entries.
    buttons->push_back(engine::Ptr<PointButton>(button));
}

void PointButton::removeObjectFromUpdateManager(PointButton* button) {
    auto*& buttons = registry();
    if (!buttons) {
        return;
    }
    // This may drop the last reference, so a caller holding none of its own must not use the
    // button afterwards.
    buttons->erase(
        std::remove_if(buttons->begin(), buttons->end(),
                       [button](const engine::Ptr<PointButton>& b) { return b.get() == button; }),
        buttons->end());
    if (buttons->empty()) {
        delete buttons;
        buttons = nullptr;
        general::setPointButtonReloader(nullptr);
    }
}

void PointButton::updateAllObjects() {
    auto* buttons = registry();
    if (!buttons) {
        return;
    }
    // A copy: a reload must not be disturbed by a button leaving meanwhile.
    const std::vector<engine::Ptr<PointButton>> now = *buttons;
    // A button removed during the loop stays alive through the copy and is still reloaded.
    for (const engine::Ptr<PointButton>& b : now) {
        b->loadPoint();
    }
}

size_t PointButton::registeredCount() {
    auto* buttons = registry();
    return buttons ? buttons->size() : 0;
}

} // namespace sprite
