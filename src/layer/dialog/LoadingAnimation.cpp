#include "layer/dialog/LoadingAnimation.h"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/Actions.h"
#include "engine/Animation.h"
#include "general/Language.h"

namespace layer {

engine::Ptr<engine::Action> createLoadingAnimation(int languageId, bool kanjiMode) {
    constexpr int kFrameCount = 3;
    constexpr float kFrameSeconds = 0.3f;
    const engine::LanguageType language =
        languageId == 1 ? engine::LanguageType::Japanese : engine::LanguageType::English;
    std::vector<std::string> files;
    for (int i = 1; i <= kFrameCount; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "mc_loading_%02d.png", i);
        files.push_back(general::localizedFileNameByLocalizedInfo(name, language, kanjiMode));
    }
    engine::Ptr<engine::Animation> frames = engine::Animation::createWithFiles(files, kFrameSeconds);
    if (!frames || frames->getFrames().empty()) {
        return nullptr;
    }
    frames->setRestoreOriginalFrame(false);
    return engine::RepeatForever::create(engine::Animate::create(frames));
}

} // namespace layer
