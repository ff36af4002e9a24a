#pragma once

#include <string>

#include "engine/SoundPlayer.h"

namespace audio {

// Told when the narration voice the audio engine watches has ended.
class CustomAudioEngineDelegate {
public:
    virtual ~CustomAudioEngineDelegate() = default;
    virtual void finishedVoice() = 0;
};

// The application's one audio controller: the engine's sound player with timed fades of
// the background music (a change of music fades the old piece out, then the new one in),
// one watched narration voice whose end is reported to the delegate, and the host's
// extras of the sound player (voice channel, loop time, music seek).
//
// It is a decorator: music and effect operations go straight to the player the backend
// installed (engine::SoundPlayer::instance(), looked up on every call, so a new backend
// is picked up), while the voice channel, the loop time and the music seek reach the
// host's sound class (platform::installedHost()). With no host installed those calls do
// nothing and the voice queries answer false. Never install this object as the engine's
// player: it forwards to that player and would call itself.
//
// There is no timer: fades and the voice watch advance by one step per call of
// monitoringProcess(), which the running scene makes from its per-frame update.
// Main thread only.
class CustomAudioEngine : public engine::SoundPlayer {
public:
    // Fade states.
    enum : unsigned {
        kFadeNone = 0,
        kFadeIn = 1,
        kFadeOut = 2,
        kFadeOutThenIn = 3, // fading out, then fading in the pending music
    };

    // The process-wide engine, created (and init()ed) on first use.
    static CustomAudioEngine* sharedCustomAudioEngine();
    // Tests only: drops the shared engine so the next sharedCustomAudioEngine() builds a
    // fresh one (no delegate, no fade, no voice). Pointers taken before become invalid.
    static void resetSharedCustomAudioEngineForTesting();

    CustomAudioEngine() = default;
    bool init();

    // ---- background music --------------------------------------------------------------
    // The volume fades end at (fade-in) and start from (fade-out), and the music volume now.
    void setBGMVolume(float volume);
    // Nothing while music plays; otherwise stops the music (data kept), sets the music
    // volume and plays file. The fade target is left alone.
    void playBGM(const char* file, float volume, bool loop);
    // Seeks the music; only while music plays.
    void setBGMCurrentTime(double seconds);
    // Only while music plays and no fade runs: fades the music out and stops it.
    void fadeoutBGM(float seconds);
    void fadeoutBGM() { fadeoutBGM(1.5f); }
    // Only while no fade runs (otherwise the whole request is dropped): fades file in to
    // volume; music that plays now is faded out first over the same length.
    void fadeinBGM(const char* file, float seconds, float volume, bool loop);
    void fadeinBGM(const char* file, float seconds, float volume) {
        fadeinBGM(file, seconds, volume, true);
    }
    void fadeinBGM(const char* file, float volume) { fadeinBGM(file, 1.5f, volume, true); }
    void fadeinBGM(const char* file) { fadeinBGM(file, 1.5f, 1.0f, true); }

    // ---- the watched voice -------------------------------------------------------------
    // Not owned; nullptr for none.
    void setDelegate(CustomAudioEngineDelegate* delegate) { delegate_ = delegate; }
    CustomAudioEngineDelegate* delegate() const { return delegate_; }
    void preloadVoice(const char* file);
    void unloadVoice(const char* file);
    // Stops the watched voice (without telling the delegate) and plays file once; its end
    // is reported by the first monitoringProcess() after it.
    void playVoice(const char* file);
    // These act on the watched voice only, and none of them stops the watch: after
    // stopVoice() the delegate hears of the end on the next tick.
    void stopVoice() override;
    void pauseVoice() override;
    void resumeVoice() override;

    // One tick (dt is not used): the voice watch, then one step of the running fade.
    void monitoringProcess(float dt);

    // ---- the host's extras of the sound player -----------------------------------------
    // Paths are resolved like effect paths: the full path FileUtils finds (the name itself
    // when it finds none), without a leading "assets/".
    void preloadVoiceSound(const char* path);
    // The host keeps no per-file voice data: nothing to do.
    void unloadVoiceSound(const char* path) {}
    // Always 1: the host has a single voice player.
    unsigned playVoiceSound(const char* path, bool loop);
    // The host has one voice: the id is not passed on.
    void stopVoiceSound(unsigned id);
    void pauseVoiceSound(unsigned id);
    void resumeVoiceSound(unsigned id);
    bool isVoiceSoundPlaying(unsigned id);
    // 0..1; kept by the host for later voices.
    void setVoiceVolume(float volume) override;
    // Loop point of the music just started.
    void setLoopTime(double seconds) override;
    void setBackgroundMusicCurrentTime(double seconds) override;
    // Effects are played by the engine's own player, so it is the one that knows.
    bool isEffectPlaying(unsigned id) override;

    // ---- the rest of the sound player: forwarded to the installed engine player --------
    void preloadBackgroundMusic(const std::string& file) override;
    void playBackgroundMusic(const std::string& file, bool loop) override;
    void stopBackgroundMusic(bool releaseData = false) override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    void rewindBackgroundMusic() override;
    bool isBackgroundMusicPlaying() override;
    void setBackgroundMusicVolume(float volume) override;
    float getBackgroundMusicVolume() override;

    void preloadEffect(const std::string& file) override;
    void unloadEffect(const std::string& file) override;
    unsigned playEffect(const std::string& file, bool loop = false) override;
    void stopEffect(unsigned id) override;
    void pauseEffect(unsigned id) override;
    void resumeEffect(unsigned id) override;
    void stopAllEffects() override;
    void pauseAllEffects() override;
    void resumeAllEffects() override;
    void setEffectsVolume(float volume) override;
    float getEffectsVolume() override;

    // The player's voice interface, on the watched voice and the host (as above).
    void preloadVoice(const std::string& file) override { preloadVoice(file.c_str()); }
    void unloadVoice(const std::string& file) override { unloadVoice(file.c_str()); }
    // Like playVoice(file) with a loop flag; returns the watched id (1).
    unsigned playVoice(const std::string& file, bool loop) override;
    bool isVoicePlaying() override { return isVoiceSoundPlaying(voiceId_); }
    // The last volume set here (1 until then); the host has no getter.
    float getVoiceVolume() override { return voiceVolume_; }

    // Forwarded; the Director already updates the installed player every frame.
    void update() override;

    // ---- state, for the owner's checks and for tests -------------------------------------
    unsigned fadeState() const { return fadeState_; }
    float targetVolume() const { return targetVolume_; }
    unsigned fadeLength() const { return fadeLength_; }
    unsigned fadeTick() const { return fadeTick_; }
    const std::string& pendingMusic() const { return pendingMusic_; }
    unsigned voiceId() const { return voiceId_; }

private:
    static engine::SoundPlayer& player() { return *engine::SoundPlayer::instance(); }
    // seconds in monitor ticks: seconds / the Director's frame interval, truncated.
    static unsigned ticksFor(float seconds);
    // The host's path of a voice file.
    static std::string voicePath(const char* path);
    void startVoice(const char* file, bool loop);

    CustomAudioEngineDelegate* delegate_ = nullptr; // not owned; told when the voice ended
    unsigned fadeState_ = kFadeNone;                // kFade*
    float targetVolume_ = 1.0f;                     // where a fade-in ends and a fade-out starts
    unsigned fadeLength_ = 0;                       // length of the current fade, in ticks
    unsigned fadeTick_ = 0;                         // ticks done in the current fade
    std::string pendingMusic_;                      // faded in after the fade-out (kFadeOutThenIn)
    unsigned voiceId_ = 0;                          // the watched voice; 0 = none
    float voiceVolume_ = 1.0f;                      // last volume handed to the host
};

} // namespace audio
