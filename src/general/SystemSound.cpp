/*
 * Maps system sound ids to file names and hands them to the shared audio engine, which plays them
 * as effects; the id that playSystemSE returns is what stopSystemSE takes.
 */
#include "general/SystemSound.h"

#include "audio/CustomAudioEngine.h"

namespace general {

std::optional<std::string> seFileName(int id) {
    switch (id) {
    case SystemSEDecide:
        return "sys_decide.mp3";
    case SystemSECancel:
        return "sys_cancel.mp3";
    case SystemSEError:
        return "sys_error.mp3";
    case SystemSEInOut:
        return "sys_inout.mp3";
    case SystemSEScreenAppear:
        return "sys_screen_appear.mp3";
    case SystemSESealAffix:
        return "sys_sticker_affix.mp3";
    case SystemSESealRemove:
        return "sys_sticker_remove.mp3";
    // The parameter is a plain int, so values outside the enum can arrive; playSystemSE then
    // returns before it touches the audio engine.
    default:
        return std::nullopt;
    }
}

unsigned playSystemSE(int id) {
    std::optional<std::string> file = seFileName(id);
    if (!file) {
        return 0;
    }
    return audio::CustomAudioEngine::sharedCustomAudioEngine()->playEffect("sound/" + *file, false);
}

void stopSystemSE(unsigned effectId) {
    audio::CustomAudioEngine::sharedCustomAudioEngine()->stopEffect(effectId);
}

} // namespace general
