/*
 * Runs timed fades of the background music and watches for the end of one narration voice.
 * fadeinBGM() and fadeoutBGM() record a fade state, a length in ticks and a tick count;
 * monitoringProcess() then turns these into volumes and switches state when the ticks run out.
 * startVoice() sets voiceId_, and monitoringProcess() clears it once the host reports silence,
 * then tells the delegate. Without regular calls of monitoringProcess(), a fade stays where it is
 * and no voice end is reported.
 */
#include "audio/CustomAudioEngine.h"

#include <cmath>
#include <limits>
#include <memory>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "platform/Host.h"

namespace audio {

namespace {

// Returned by reference so the accessor can fill the slot and the test reset can empty it. The
// local static is built on the first call, so it does not depend on initialisation order across
// source files.
std::unique_ptr<CustomAudioEngine>& sharedSlot() {
    static std::unique_ptr<CustomAudioEngine> engine;
    return engine;
}

// Fade-ins start this quietly rather than at 0, so the piece is already audible (and
// counted as playing by every player) on its first frame.
constexpr float kFadeInStartVolume = 0.01f;

} // namespace

CustomAudioEngine* CustomAudioEngine::sharedCustomAudioEngine() {
    std::unique_ptr<CustomAudioEngine>& slot = sharedSlot();
    if (!slot) {
        slot = std::make_unique<CustomAudioEngine>();
        slot->init();
    }
    return slot.get();
}

void CustomAudioEngine::resetSharedCustomAudioEngineForTesting() {
    sharedSlot().reset();
}

// Leaves the delegate, the voice volume and the fade counters alone; the counters need no reset
// because both fade starters set them before leaving kFadeNone.
bool CustomAudioEngine::init() {
    engine::log("CustomAudioEngine::init()");
    fadeState_ = kFadeNone;
    voiceId_ = 0;
    targetVolume_ = 1.0f;
    return true;
}

// The fraction is dropped: 0.5 s at a frame interval of 0.04 s is 12.5, giving 12 ticks. A length
// shorter than one interval gives 0, and such a fade completes on the next monitoringProcess().
unsigned CustomAudioEngine::ticksFor(float seconds) {
    double ticks = double(seconds) / engine::Director::instance().getAnimationInterval();
    // A negative or NaN length is an instant fade; an endless one is capped rather than
    // left to an undefined conversion.
    if (!(ticks > 0)) {
        return 0;
    }
    if (ticks >= double(std::numeric_limits<unsigned>::max())) {
        return std::numeric_limits<unsigned>::max();
    }
    return unsigned(ticks);
}

// ---- background music ----------------------------------------------------------------

void CustomAudioEngine::setBGMVolume(float volume) {
    // A running fade computes its next step from this new target, so the volume set below lasts
    // only until the next tick during a fade.
    targetVolume_ = volume;
    player().setBackgroundMusicVolume(volume);
}

void CustomAudioEngine::playBGM(const char* file, float volume, bool loop) {
    if (player().isBackgroundMusicPlaying()) {
        return;
    }
    player().stopBackgroundMusic(false);
    player().setBackgroundMusicVolume(volume);
    // With a null file the call still stops the music and sets the volume, but starts nothing.
    if (file) {
        player().playBackgroundMusic(file, loop);
    }
}

void CustomAudioEngine::setBGMCurrentTime(double seconds) {
    if (player().isBackgroundMusicPlaying()) {
        setBackgroundMusicCurrentTime(seconds);
    }
}

void CustomAudioEngine::fadeoutBGM(float seconds) {
    if (!player().isBackgroundMusicPlaying() || fadeState_ != kFadeNone) {
        return;
    }
    fadeLength_ = ticksFor(seconds);
    fadeTick_ = 0;
    fadeState_ = kFadeOut;
}

void CustomAudioEngine::fadeinBGM(const char* file, float seconds, float volume, bool loop) {
    if (fadeState_ != kFadeNone) {
        return;
    }
    targetVolume_ = volume;
    fadeLength_ = ticksFor(seconds);
    fadeTick_ = 0;
    // Music that is playing has to fade out first, so the new file is only remembered here;
    // otherwise it starts at once, nearly silent, and monitoringProcess() raises it.
    if (player().isBackgroundMusicPlaying()) {
        fadeState_ = kFadeOutThenIn;
        pendingMusic_ = file ? file : "";
    } else {
        fadeState_ = kFadeIn;
        playBGM(file, kFadeInStartVolume, loop);
    }
}

// ---- the watched voice ---------------------------------------------------------------

void CustomAudioEngine::preloadVoice(const char* file) {
    preloadVoiceSound(file);
}

void CustomAudioEngine::unloadVoice(const char* file) {
    unloadVoiceSound(file);
}

void CustomAudioEngine::startVoice(const char* file, bool loop) {
    if (voiceId_ != 0) {
        stopVoiceSound(voiceId_);
    }
    // The new id replaces the old one before the next tick, so the end of the interrupted voice
    // goes unreported.
    voiceId_ = playVoiceSound(file, loop);
}

void CustomAudioEngine::playVoice(const char* file) {
    startVoice(file, false);
}

unsigned CustomAudioEngine::playVoice(const std::string& file, bool loop) {
    startVoice(file.c_str(), loop);
    return voiceId_;
}

void CustomAudioEngine::stopVoice() {
    if (voiceId_ != 0) {
        stopVoiceSound(voiceId_);
    }
}

// The id stays set during a pause, so monitoringProcess() keeps asking the host, whose answer
// decides whether the delegate is told of an end.
void CustomAudioEngine::pauseVoice() {
    if (voiceId_ != 0) {
        pauseVoiceSound(voiceId_);
    }
}

void CustomAudioEngine::resumeVoice() {
    if (voiceId_ != 0) {
        resumeVoiceSound(voiceId_);
    }
}

void CustomAudioEngine::monitoringProcess(float /*dt*/) {
    if (voiceId_ != 0 && !isVoiceSoundPlaying(voiceId_)) {
        // Cleared before the delegate is called, so finishedVoice() may start another voice and
        // its new id is not wiped afterwards.
        voiceId_ = 0;
        if (delegate_) {
            delegate_->finishedVoice();
        }
    }

    if (fadeState_ == kFadeNone) {
        return;
    }
    ++fadeTick_;

    if (fadeState_ == kFadeOut || fadeState_ == kFadeOutThenIn) {
        if (fadeTick_ >= fadeLength_) {
            // The stop has to come before playBGM(), which does nothing while music plays.
            // fadeLength_ is kept, so the fade-in takes as many ticks as the fade-out, starting
            // with the next call.
            player().stopBackgroundMusic(false);
            if (fadeState_ == kFadeOutThenIn) {
                fadeTick_ = 0;
                fadeState_ = kFadeIn;
                playBGM(pendingMusic_.c_str(), kFadeInStartVolume, true);
            } else {
                fadeState_ = kFadeNone;
            }
        } else {
            // With target 0.8 and length 4, ticks 1 to 3 give 0.6, 0.4 and 0.2, and tick 4 stops
            // the music. The division is never by zero, since this branch needs a length above the
            // tick count.
            player().setBackgroundMusicVolume(targetVolume_ * float(fadeLength_ - fadeTick_) /
                                              float(fadeLength_));
        }
        return;
    }

    if (fadeState_ == kFadeIn) {
        if (fadeTick_ >= fadeLength_) {
            player().setBackgroundMusicVolume(targetVolume_);
            fadeState_ = kFadeNone;
        } else {
            // The mirror of the fade-out: target 0.8 and length 4 give 0.2, 0.4 and 0.6, then tick
            // 4 sets exactly 0.8 above, free of rounding.
            player().setBackgroundMusicVolume(
                targetVolume_ * (1.0f - float(fadeLength_ - fadeTick_) / float(fadeLength_)));
        }
    }
}

// ---- the host's extras ---------------------------------------------------------------

std::string CustomAudioEngine::voicePath(const char* path) {
    std::string full = engine::FileUtils::instance().fullPathForFilename(path);
    if (full.empty()) {
        full = path;
    }
    static const std::string kAssets = "assets/";
    if (full.compare(0, kAssets.size(), kAssets) == 0) {
        full.erase(0, kAssets.size());
    }
    return full;
}

void CustomAudioEngine::preloadVoiceSound(const char* path) {
    platform::Host* host = platform::installedHost();
    if (host && path) {
        host->preloadVoice(voicePath(path));
    }
}

unsigned CustomAudioEngine::playVoiceSound(const char* path, bool loop) {
    platform::Host* host = platform::installedHost();
    if (host && path) {
        host->playVoice(voicePath(path), loop);
    }
    // Returned even when no host took the file, so the watch still starts; with nothing playing,
    // the next monitoringProcess() reports the end and a waiting delegate is not left hanging.
    return 1;
}

void CustomAudioEngine::stopVoiceSound(unsigned /*id*/) {
    if (platform::Host* host = platform::installedHost()) {
        host->stopVoice();
    }
}

void CustomAudioEngine::pauseVoiceSound(unsigned /*id*/) {
    if (platform::Host* host = platform::installedHost()) {
        host->pauseVoice();
    }
}

void CustomAudioEngine::resumeVoiceSound(unsigned /*id*/) {
    if (platform::Host* host = platform::installedHost()) {
        host->resumeVoice();
    }
}

bool CustomAudioEngine::isVoiceSoundPlaying(unsigned /*id*/) {
    platform::Host* host = platform::installedHost();
    // No host counts as not playing, which ends the watch instead of keeping it open.
    return host && host->isVoicePlaying();
}

void CustomAudioEngine::setVoiceVolume(float volume) {
    // The clamped value is stored even without a host, so getVoiceVolume() returns what was
    // accepted, not what was passed in.
    voiceVolume_ = clampVolume(volume);
    if (platform::Host* host = platform::installedHost()) {
        host->setVoiceVolume(voiceVolume_);
    }
}

void CustomAudioEngine::setLoopTime(double seconds) {
    if (platform::Host* host = platform::installedHost()) {
        host->setLoopTime(seconds);
    }
}

// Unlike setBGMCurrentTime(), this does not check that music is playing.
void CustomAudioEngine::setBackgroundMusicCurrentTime(double seconds) {
    if (platform::Host* host = platform::installedHost()) {
        host->setBackgroundMusicCurrentTime(seconds);
    }
}

bool CustomAudioEngine::isEffectPlaying(unsigned id) {
    return player().isEffectPlaying(id);
}

// ---- forwarded to the engine's player ------------------------------------------------

void CustomAudioEngine::preloadBackgroundMusic(const std::string& file) {
    player().preloadBackgroundMusic(file);
}
void CustomAudioEngine::playBackgroundMusic(const std::string& file, bool loop) {
    player().playBackgroundMusic(file, loop);
}
// Does not cancel a fade: if kFadeOutThenIn is running, the pending music still starts when its
// ticks run out.
void CustomAudioEngine::stopBackgroundMusic(bool releaseData) {
    player().stopBackgroundMusic(releaseData);
}
void CustomAudioEngine::pauseBackgroundMusic() {
    player().pauseBackgroundMusic();
}
void CustomAudioEngine::resumeBackgroundMusic() {
    player().resumeBackgroundMusic();
}
void CustomAudioEngine::rewindBackgroundMusic() {
    player().rewindBackgroundMusic();
}
bool CustomAudioEngine::isBackgroundMusicPlaying() {
    return player().isBackgroundMusicPlaying();
}
// Leaves targetVolume_ unchanged, so a running fade overwrites this volume on its next tick;
// setBGMVolume() changes both.
void CustomAudioEngine::setBackgroundMusicVolume(float volume) {
    player().setBackgroundMusicVolume(volume);
}
float CustomAudioEngine::getBackgroundMusicVolume() {
    return player().getBackgroundMusicVolume();
}

void CustomAudioEngine::preloadEffect(const std::string& file) {
    player().preloadEffect(file);
}
void CustomAudioEngine::unloadEffect(const std::string& file) {
    player().unloadEffect(file);
}
// The id comes from the installed player and is passed back to it unchanged by the effect calls
// below; it has nothing to do with voiceId_.
unsigned CustomAudioEngine::playEffect(const std::string& file, bool loop) {
    return player().playEffect(file, loop);
}
void CustomAudioEngine::stopEffect(unsigned id) {
    player().stopEffect(id);
}
void CustomAudioEngine::pauseEffect(unsigned id) {
    player().pauseEffect(id);
}
void CustomAudioEngine::resumeEffect(unsigned id) {
    player().resumeEffect(id);
}
void CustomAudioEngine::stopAllEffects() {
    player().stopAllEffects();
}
void CustomAudioEngine::pauseAllEffects() {
    player().pauseAllEffects();
}
void CustomAudioEngine::resumeAllEffects() {
    player().resumeAllEffects();
}
void CustomAudioEngine::setEffectsVolume(float volume) {
    player().setEffectsVolume(volume);
}
float CustomAudioEngine::getEffectsVolume() {
    return player().getEffectsVolume();
}

// Advances neither the fades nor the voice watch; those need monitoringProcess().
void CustomAudioEngine::update() {
    player().update();
}

} // namespace audio
