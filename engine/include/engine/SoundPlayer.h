#pragma once

#include <string>

namespace engine {

// Plays the book's sounds: one background music, any number of short effects, and one
// voice channel for narration. A backend installs the process-wide player; until it does,
// instance() answers with a silent player, so code that plays sounds never needs to ask
// whether sound exists.
//
// File names are resolved through FileUtils when relative; absolute paths are used as
// they are. A file that cannot be found or decoded is logged and the call fails softly
// (id 0, nothing playing).
//
// Paused music is not "playing"; a paused voice or effect still is, because it has not
// ended. All calls belong to the main thread.
class SoundPlayer {
public:
    SoundPlayer() = default;
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;
    // A player that is destroyed while installed uninstalls itself.
    virtual ~SoundPlayer();

    // Never null: the installed player, or the silent one.
    static SoundPlayer* instance();
    // Does not take ownership; nullptr returns to the silent player.
    static void setInstance(SoundPlayer* player);

    // Background music: one at a time; starting another replaces it.
    virtual void preloadBackgroundMusic(const std::string& file) = 0;
    virtual void playBackgroundMusic(const std::string& file, bool loop) = 0;
    virtual void stopBackgroundMusic(bool releaseData = false) = 0;
    virtual void pauseBackgroundMusic() = 0;
    virtual void resumeBackgroundMusic() = 0;
    // Back to the start of the current music; nothing when there is none.
    virtual void rewindBackgroundMusic() = 0;
    virtual bool isBackgroundMusicPlaying() = 0;
    // 0..1 (clamped); kept for every later music.
    virtual void setBackgroundMusicVolume(float volume) = 0;
    virtual float getBackgroundMusicVolume() = 0;
    // Seeks the current music to this many seconds from its start.
    virtual void setBackgroundMusicCurrentTime(double seconds) = 0;
    // For the music just started: when it loops, it restarts here instead of at 0, so an
    // intro plays once and the rest repeats. Reset by every playBackgroundMusic.
    virtual void setLoopTime(double seconds) = 0;

    // Effects: each play gets its own id (> 0; 0 when the file cannot be played).
    virtual void preloadEffect(const std::string& file) = 0;
    // Stops the effects still playing this file and frees its data.
    virtual void unloadEffect(const std::string& file) = 0;
    virtual unsigned playEffect(const std::string& file, bool loop = false) = 0;
    virtual void stopEffect(unsigned id) = 0;
    virtual void pauseEffect(unsigned id) = 0;
    virtual void resumeEffect(unsigned id) = 0;
    virtual void stopAllEffects() = 0;
    virtual void pauseAllEffects() = 0;
    virtual void resumeAllEffects() = 0;
    virtual bool isEffectPlaying(unsigned id) = 0;
    // 0..1 (clamped); applies to the effects playing now and to later ones.
    virtual void setEffectsVolume(float volume) = 0;
    virtual float getEffectsVolume() = 0;

    // The voice: one at a time; a new voice stops the previous one.
    virtual void preloadVoice(const std::string& file) = 0;
    // Stops the voice if it is this file and frees its data.
    virtual void unloadVoice(const std::string& file) = 0;
    // 1 on success, 0 when the file cannot be played (the previous voice stops anyway).
    virtual unsigned playVoice(const std::string& file, bool loop) = 0;
    virtual void stopVoice() = 0;
    virtual void pauseVoice() = 0;
    virtual void resumeVoice() = 0;
    // True from playVoice until the voice has played to its end or been stopped.
    virtual bool isVoicePlaying() = 0;
    // 0..1 (clamped); kept for every later voice.
    virtual void setVoiceVolume(float volume) = 0;
    virtual float getVoiceVolume() = 0;

    // Once per frame, from the Director.
    virtual void update() = 0;

protected:
    // The path a file name stands for: absolute names as they are, relative ones through
    // FileUtils; empty when a relative name is found nowhere.
    static std::string resolvePath(const std::string& file);
    // Volumes outside 0..1 (and NaN) are brought into range.
    static float clampVolume(float volume);
};

} // namespace engine
