#pragma once

#include "engine/SoundPlayer.h"

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace engine {

// Real sound through SDL_mixer. Channel 0 is kept for the voice, the others carry
// effects; the music streams. Effects and preloaded voices are decoded once and kept by
// path until unloaded; a voice that is only played is let go when it ends, is stopped or
// another starts, so a whole story's narration never piles up in memory. When the audio
// device cannot be opened the player logs it and stays silent: every call is harmless and
// every query answers false.
//
// When the device goes away (headphones unplugged, the sound server restarted) the
// player goes silent the same way and opens a device again as soon as one comes back (the
// backend passes on SDL's device events; update() also tries every few seconds, since a
// restarted sound server announces nothing). The music then goes on where it was.
//
// Nothing runs on the audio thread but SDL_mixer itself: music ends and loop points are
// noticed from update() and from the queries.
class MixerSoundPlayer : public SoundPlayer {
public:
    MixerSoundPlayer();
    ~MixerSoundPlayer() override;

    // Opens SDL_mixer and the audio device, once; every preload and play does it first.
    // Until then the player is silent (queries answer false, volumes are kept).
    void start();
    // Whether the audio device opened.
    bool isOpen() const { return open_; }
    // SDL's output device events.
    void deviceRemoved();
    void deviceAdded();
    // Bytes of decoded voice held now (preloaded voices and the one playing).
    size_t voiceBytes() const;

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

private:
    static constexpr int kChannels = 32;
    static constexpr int kVoiceChannel = 0;

    enum class MusicState { Stopped, Playing, Paused };
    struct MusicEntry {
        Mix_Music* music = nullptr;
        bool preloaded = false; // kept when another music starts
    };
    using ChunkCache = std::unordered_map<std::string, Mix_Chunk*>;

    // The resolved path, logging when a relative name is found nowhere.
    static std::string pathFor(const std::string& file);
    // Cached or freshly decoded data for a resolved path; null (logged) when it fails.
    Mix_Chunk* chunkFor(ChunkCache& cache, const std::string& path);
    Mix_Music* musicFor(const std::string& path, bool preload);
    void releaseMusic(const std::string& path);
    // Notices music that has run out, and restarts a music that loops from a loop time.
    void refreshMusic();
    // The effect channel now playing this id, or -1.
    int channelOf(unsigned id) const;
    // Opens the device and sets the channels up; false (logged) when it cannot.
    bool openDevice();
    void reopenDevice();
    // Frees the voice last played unless it was preloaded.
    void releasePlayedVoice();

    bool started_ = false;
    bool open_ = false;
    bool ownsSubsystem_ = false;

    ChunkCache effectChunks_;
    ChunkCache voiceChunks_;
    std::unordered_map<std::string, MusicEntry> musics_;

    Mix_Music* music_ = nullptr;
    std::string musicPath_;
    MusicState musicState_ = MusicState::Stopped;
    bool musicLoop_ = false;
    // Looping from a loop time is done by playing once and restarting at the loop point;
    // plain looping is left to SDL_mixer, which loops without a gap.
    bool manualLoop_ = false;
    double loopTime_ = 0;

    std::array<unsigned, kChannels> channelIds_{};
    unsigned nextEffectId_ = 1;
    bool voiceActive_ = false;
    std::string playedVoicePath_;                 // the voice on channel 0, if any
    std::unordered_map<std::string, bool> preloadedVoices_; // paths asked for by preloadVoice
    std::vector<std::string> preloadedEffects_;   // decoded again on a new device

    // After the device went away: what to bring back on a new one.
    bool lost_ = false;
    unsigned long long lastReopenTry_ = 0; // SDL ticks
    double lostMusicPosition_ = 0;
    MusicState lostMusicState_ = MusicState::Stopped;

    float musicVolume_ = 1;
    float effectsVolume_ = 1;
    float voiceVolume_ = 1;
};

} // namespace engine
