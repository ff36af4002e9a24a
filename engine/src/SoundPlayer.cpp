/*
 * Gives the game one access point for sound, whether or not a backend is there. instance() returns
 * the player set through setInstance, or else a silent one that accepts each call and plays
 * nothing. A player withdraws itself on destruction, so callers fall back to silence. The path and
 * volume helpers clean up input.
 */
#include "engine/SoundPlayer.h"

#include "engine/FileUtils.h"

#include <atomic>

namespace engine {
namespace {

// Answers while no backend is installed: remembers volumes so settings made before the
// backend comes up read back sensibly, and plays nothing.
class SilentSoundPlayer final : public SoundPlayer {
public:
    void preloadBackgroundMusic(const std::string&) override {}
    void playBackgroundMusic(const std::string&, bool) override {}
    void stopBackgroundMusic(bool) override {}
    void pauseBackgroundMusic() override {}
    void resumeBackgroundMusic() override {}
    void rewindBackgroundMusic() override {}
    bool isBackgroundMusicPlaying() override { return false; }
    void setBackgroundMusicVolume(float volume) override { musicVolume_ = clampVolume(volume); }
    float getBackgroundMusicVolume() override { return musicVolume_; }
    void setBackgroundMusicCurrentTime(double) override {}
    void setLoopTime(double) override {}

    void preloadEffect(const std::string&) override {}
    void unloadEffect(const std::string&) override {}
    // No effect is started, so there is no real id; the calls taking one ignore it.
    unsigned playEffect(const std::string&, bool) override { return 0; }
    void stopEffect(unsigned) override {}
    void pauseEffect(unsigned) override {}
    void resumeEffect(unsigned) override {}
    void stopAllEffects() override {}
    void pauseAllEffects() override {}
    void resumeAllEffects() override {}
    bool isEffectPlaying(unsigned) override { return false; }
    void setEffectsVolume(float volume) override { effectsVolume_ = clampVolume(volume); }
    float getEffectsVolume() override { return effectsVolume_; }

    void preloadVoice(const std::string&) override {}
    void unloadVoice(const std::string&) override {}
    unsigned playVoice(const std::string&, bool) override { return 0; }
    void stopVoice() override {}
    void pauseVoice() override {}
    void resumeVoice() override {}
    bool isVoicePlaying() override { return false; }
    void setVoiceVolume(float volume) override { voiceVolume_ = clampVolume(volume); }
    float getVoiceVolume() override { return voiceVolume_; }

    void update() override {}

private:
    float musicVolume_ = 1;
    float effectsVolume_ = 1;
    float voiceVolume_ = 1;
};

SilentSoundPlayer& silentPlayer() {
    // Never destroyed: code running during static destruction may still ask for sound.
    static auto* player = new SilentSoundPlayer();
    return *player;
}

// Does not own the player: whoever installs one also destroys it.
std::atomic<SoundPlayer*> installed{nullptr};

} // namespace

SoundPlayer::~SoundPlayer() {
    SoundPlayer* self = this;
    // Clears the slot only if this player is still in it, so destroying a replaced player leaves
    // its successor installed. A failed exchange writes the current pointer into its first
    // argument, hence the local copy.
    installed.compare_exchange_strong(self, nullptr);
}

// The result is never null, so callers need no check.
SoundPlayer* SoundPlayer::instance() {
    SoundPlayer* p = installed.load();
    return p ? p : &silentPlayer();
}

// Null brings the silent player back. Volumes are not carried over from one player to the next.
void SoundPlayer::setInstance(SoundPlayer* player) {
    installed.store(player);
}

// An absolute path is taken as it is; other names go through the FileUtils lookup, except an empty
// one, which stays empty.
std::string SoundPlayer::resolvePath(const std::string& file) {
    if (file.empty()) {
        return {};
    }
    if (file.front() == '/') {
        return file;
    }
    return FileUtils::instance().fullPathForFilename(file);
}

// Limits a volume to 0..1: -0.5 gives 0, 1.7 gives 1.
float SoundPlayer::clampVolume(float volume) {
    if (!(volume > 0)) { // also catches NaN
        return 0;
    }
    return volume < 1 ? volume : 1;
}

} // namespace engine
