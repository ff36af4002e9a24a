#pragma once

#include <optional>
#include <string>

namespace general {

// The system sounds, by id: 0 decide, 1 cancel, 2 error, 3 in/out, 4 screen appear,
// 5 sticker affix, 6 sticker remove. Files lie under "sound/".
enum SystemSE {
    SystemSEDecide = 0,
    SystemSECancel = 1,
    SystemSEError = 2,
    SystemSEInOut = 3,
    SystemSEScreenAppear = 4,
    SystemSESealAffix = 5,
    SystemSESealRemove = 6,
};

// "sys_decide.mp3" ... "sys_sticker_remove.mp3"; none for an id outside 0-6.
std::optional<std::string> seFileName(int id);

// Plays "sound/" + seFileName(id) once as an effect and returns the effect id; an id
// without a file plays nothing and returns 0.
unsigned playSystemSE(int id);

// Stops an effect that playSystemSE started.
void stopSystemSE(unsigned effectId);

} // namespace general
