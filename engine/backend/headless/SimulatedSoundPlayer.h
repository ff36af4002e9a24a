#pragma once

#include "engine/Clock.h"
#include "engine/SoundPlayer.h"

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

// A sound player with no audio device that keeps exact time on the engine clock: each
// clip "plays" for the real duration of its file (decoded once and cached by path) and
// ends by the clock alone, so headless runs and tests see the same timing as the window,
// to the frame, without sleeping.
//
// A clip started at t with duration d plays while now < t + d (a microsecond of slack
// absorbs the rounding of a fixed-step clock: 15 steps of 1/30 s end a 0.5 s clip).
// Pausing freezes the remaining time; looping clips never end by themselves. Ends are
// noticed on every query and in update().
//
// Every command (not the queries, not update) is recorded for tests.
class SimulatedSoundPlayer : public SoundPlayer {
public:
    struct Call {
        std::string op;   // the method name, e.g. "playEffect"
        std::string file; // the file as the caller named it; for stops, the one stopped
        double value = 0; // loop / releaseData as 0 or 1, a volume, or seconds
        unsigned id = 0;  // the effect id passed or returned; playVoice's result
        double time = 0;  // clock time of the call
    };

    explicit SimulatedSoundPlayer(const Clock& clock);

    void preloadBackgroundMusic(const std::string& file) override;
    void playBackgroundMusic(const std::string& file, bool loop) override;
    void stopBackgroundMusic(bool releaseData = false) override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    void rewindBackgroundMusic() override;
    bool isBackgroundMusicPlaying() override;
    void setBackgroundMusicVolume(float volume) override;
    float getBackgroundMusicVolume() override { return musicVolume_; }
    void setBackgroundMusicCurrentTime(double seconds) override;
    void setLoopTime(double seconds) override;

    void preloadEffect(const std::string& file) override;
    void unloadEffect(const std::string& file) override;
    unsigned playEffect(const std::string& file, bool loop = false) override;
    void stopEffect(unsigned id) override;
    void pauseEffect(unsigned id) override;
    void resumeEffect(unsigned id) override;
    void stopAllEffects() override;
    void pauseAllEffects() override;
    void resumeAllEffects() override;
    bool isEffectPlaying(unsigned id) override;
    void setEffectsVolume(float volume) override;
    float getEffectsVolume() override { return effectsVolume_; }

    void preloadVoice(const std::string& file) override;
    void unloadVoice(const std::string& file) override;
    unsigned playVoice(const std::string& file, bool loop) override;
    void stopVoice() override;
    void pauseVoice() override;
    void resumeVoice() override;
    bool isVoicePlaying() override;
    void setVoiceVolume(float volume) override;
    float getVoiceVolume() override { return voiceVolume_; }

    void update() override;

    // --- For tests: what was asked, and what is audible now. ---
    const std::vector<Call>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }

    float musicVolume() const { return musicVolume_; }
    float effectsVolume() const { return effectsVolume_; }
    float voiceVolume() const { return voiceVolume_; }

    // The music as the caller named it, while it is playing or paused; empty otherwise.
    std::string currentMusicFile() const;
    bool isMusicPaused() const;
    // Seconds into the current music, loops folded back (to the loop time); 0 when none.
    double musicPosition() const;
    double musicLoopTime() const { return musicLoopTime_; }

    // The voice as the caller named it until it ends or is stopped; empty otherwise.
    std::string currentVoiceFile() const;
    bool isVoicePaused() const;

    // Effects that have not ended (paused ones included).
    size_t activeEffectCount() const;
    // The file an effect was started with, while it has not ended; empty otherwise.
    std::string effectFile(unsigned id) const;

    // The decoded duration of a file in seconds, or a negative value when it cannot be
    // decoded. Cached like every other measurement.
    double clipDuration(const std::string& file);

private:
    struct Clip {
        std::string file; // as named by the caller
        std::string path; // resolved
        double duration = 0;
        bool loop = false;
        double anchorTime = 0;     // clock time at which the clip stood at anchorPosition
        double anchorPosition = 0; // seconds into the clip, unfolded by loops
        bool paused = false;

        double position(double now) const {
            return anchorPosition + (paused ? 0 : now - anchorTime);
        }
        bool ended(double now) const;
        void pause(double now);
        void resume(double now);
        void seek(double seconds, double now);
    };

    double now() const { return clock_.now(); }
    void record(const char* op, const std::string& file = {}, double value = 0, unsigned id = 0);
    // Drops every clip whose time is up.
    void reap();
    // The decoded duration of a resolved path (< 0 when it cannot be decoded).
    double durationOf(const std::string& path);
    std::optional<Clip> makeClip(const std::string& file, bool loop);

    const Clock& clock_;
    std::vector<Call> calls_;
    std::unordered_map<std::string, double> durations_;

    std::optional<Clip> music_;
    double musicLoopTime_ = 0;
    std::optional<Clip> voice_;
    std::map<unsigned, Clip> effects_;
    unsigned nextEffectId_ = 1;

    float musicVolume_ = 1;
    float effectsVolume_ = 1;
    float voiceVolume_ = 1;
};

} // namespace engine
