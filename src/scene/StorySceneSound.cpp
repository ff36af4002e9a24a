// The story scene's sound: the narration voice, the music and the effects the page script
// asks for, their files, and the one volume (the volume window) they share.
#include "scene/StoryScene.h"

#include <algorithm>
#include <cstdio>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "general/General.h"
#include "platform/PlatformInterface1.h"
#include "scene/StorySceneLayout.h"

namespace scene {

namespace {

// Takes three to five numbers. A pattern with fewer conversions leaves the rest unused, which
// printf-style formatting allows, so musicFileName passes three and the zeros go nowhere. A result
// over 127 characters would be cut, not overrun the buffer.
std::string format(const char* fmt, int a, int b, int c, int d = 0, int e = 0) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, fmt, a, b, c, d, e);
    return buffer;
}

} // namespace

audio::CustomAudioEngine& StoryScene::audioEngine() {
    return *audio::CustomAudioEngine::sharedCustomAudioEngine();
}

// ---- voice, music, effects ---------------------------------------------------------------

void StoryScene::requestPlayReadTextVoice(int pageID, int textNumber) {
    // The old voice goes first, because forgetVoice needs the old text number to name the file it
    // unloads. It also reports status 2 to the page layer, so the status 1 set below has to come
    // after it.
    requestStopReadTextVoice();
    const std::string path = storyFilePath(
        voiceFileName(packID_, taleID_, pageID, textNumber, general::getLocalizedAppLanguageID()));
    audioEngine().playVoice(path.c_str());
    pageLayer_->setReadTextStatusFromStoryScene(1);
    currentVoiceTextNumber_ = textNumber;
}

void StoryScene::requestStopReadTextVoice() {
    audioEngine().stopVoice();
    forgetVoice();
}

// Does the same bookkeeping as requestStopReadTextVoice but sends no stop to the engine.
void StoryScene::finishedVoice() {
    forgetVoice();
}

void StoryScene::forgetVoice() {
    // Zero means that no voice file is held. The name is rebuilt from the current page and
    // language, so this has to run before either changes, or it would name another file than the
    // one played.
    if (currentVoiceTextNumber_ != 0) {
        const std::string path =
            storyFilePath(voiceFileName(packID_, taleID_, currentPage(), currentVoiceTextNumber_,
                                        general::getLocalizedAppLanguageID()));
        audioEngine().unloadVoice(path.c_str());
    }
    pageLayer_->setReadTextStatusFromStoryScene(2);
    currentVoiceTextNumber_ = 0;
}

void StoryScene::requestPlayBGM(int number, bool loop, float fadeSeconds, bool restart,
                                double loopTime) {
    // Asking again for the music already set changes nothing, not even its loop or fade, unless
    // restart is given.
    if (number == currentMusicNumber_ && !restart) {
        return;
    }
    const std::string path = storyFilePath(musicFileName(packID_, taleID_, number));
    if (fadeSeconds > 0) {
        audioEngine().fadeinBGM(path.c_str(), fadeSeconds, volume_, loop);
    } else {
        audioEngine().playBGM(path.c_str(), volume_, loop);
    }
    currentMusicNumber_ = number;
    // The loop time is handed over only after the music has been started, and only for looping
    // music with a positive time.
    if (loop && loopTime > 0) {
        audioEngine().setLoopTime(loopTime);
    }
}

void StoryScene::requestStopBGM(float fadeSeconds) {
    if (fadeSeconds > 0) {
        audioEngine().fadeoutBGM(fadeSeconds);
    } else {
        audioEngine().stopBackgroundMusic(true);
    }
    // Cleared at once, even while a fade-out still runs, so a request for the same number starts
    // it again instead of being taken for music already playing.
    currentMusicNumber_ = 0;
}

void StoryScene::requestPlaySE(int number) {
    const std::string path = storyFilePath(
        effectFileName(packID_, taleID_, number, general::getLocalizedAppLanguageID()));
    // One effect at a time: the previous one is stopped and unloaded before its ID and number are
    // overwritten below.
    requestStopSE();
    currentEffectID_ = audioEngine().playEffect(path, false);
    currentEffectNumber_ = number;
}

void StoryScene::requestStopSE() {
    audioEngine().stopEffect(currentEffectID_);
    // The number, not the ID, tells whether a file is held, so a second stop in a row unloads
    // nothing.
    if (currentEffectNumber_ != 0) {
        audioEngine().unloadEffect(storyFilePath(effectFileName(
            packID_, taleID_, currentEffectNumber_, general::getLocalizedAppLanguageID())));
        currentEffectNumber_ = 0;
    }
}

// Applies one level to all three channels and writes it to the settings at once. It leaves volume_
// as it is.
void StoryScene::setAllSoundVolume(float v) {
    audioEngine().setBackgroundMusicVolume(v);
    audioEngine().setEffectsVolume(v);
    audioEngine().setVoiceVolume(v);
    engine::Settings& settings = engine::Settings::instance();
    settings.setFloat(kVolumeKey, v);
    settings.flush();
}

// ---- the volume --------------------------------------------------------------------------

void StoryScene::touchVolumeWindow(engine::Vec2 point) {
    if (!volumeWindow_->isOpened()) {
        return;
    }
    const std::optional<layout::VolumeBarTouch> l =
        layout::volumeBarTouch(PlatformInterface1::resolution());
    if (!l) {
        return;
    }
    // The rectangles are written top-down.
    const engine::Vec2 topDown(point.x, general::inverseY(point.y));
    // There is one cell more than there are bars, since cell 0 stands for silence. Cell 7 begins
    // at x0 + 7 * width and gives 0.7. The loop does not stop at a hit, so if a point matched two
    // cells the louder one would stand.
    for (int i = 0; i <= layer::StorySceneChangeSoundVolumeWindow::kBarCount; ++i) {
        const engine::Rect r(l->x0 + float(i) * l->width, l->y, l->width, l->height);
        if (r.containsPoint(topDown)) {
            engine::log("volume on : %d", i);
            volume_ = float(i) * 0.1f;
            volumeWindow_->setVolume(volume_);
        }
    }
}

// Only begins the closing. The level is applied and saved in informDidCloseSoundVolumeWindow.
void StoryScene::informTappedCloseSoundVolumeWindowButton() {
    menuBar_->setVisibleCoverLayer(false);
    volumeWindow_->setVisibleAnimation(false);
}

void StoryScene::informTappedSoundVolumeDownButton() {
    // The limit also catches uneven steps: from 0.05 the volume goes to 0, not to -0.05.
    volume_ = std::max(volume_ - 0.1f, 0.0f);
    volumeWindow_->setVolume(volume_);
}

void StoryScene::informTappedSoundVolumeUpButton() {
    volume_ = std::min(volume_ + 0.1f, 1.0f);
    volumeWindow_->setVolume(volume_);
}

void StoryScene::informDidCloseSoundVolumeWindow() {
    // Saved first and then read back, so volume_ ends up as what the settings hold. If they hold
    // no value, volume_ stays as it was.
    setAllSoundVolume(volume_);
    volume_ = engine::Settings::instance().getFloat(kVolumeKey, volume_);
    setButtonVisible(kTagMenuCloseButton, true);
}

void StoryScene::informDidOpenSoundVolumeWindow() {}

// ---- file names --------------------------------------------------------------------------

std::string StoryScene::voiceFileName(int packID, int taleID, int pageID, int textNumber,
                                      int languageID) {
    // Pack 1, tale 2, page 3, text 4 in language 1 gives Story_01_002_03_04_Voice_01.mp3.
    return format("Story_%02d_%03d_%02d_%02d_Voice_%02d.mp3", packID, taleID, pageID, textNumber,
                  languageID);
}

std::string StoryScene::musicFileName(int packID, int taleID, int number) {
    // Music carries no language number, so all languages share one file, while voices and effects
    // have one for each language.
    return format("Story_%02d_%03d_%02d_BGM.mp3", packID, taleID, number);
}

std::string StoryScene::effectFileName(int packID, int taleID, int number, int languageID) {
    return format("Story_%02d_%03d_%02d_SE_%02d.mp3", packID, taleID, number, languageID);
}

std::string StoryScene::storyFilePath(const std::string& name) {
    // The name is appended as it is, so the writable path has to end with a separator.
    return engine::FileUtils::instance().writablePath() + name;
}

} // namespace scene
