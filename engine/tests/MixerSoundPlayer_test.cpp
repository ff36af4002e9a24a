#include "sdl/MixerSoundPlayer.h"

#include "MissingLibrary.h"
#include "engine/Log.h"
#include "engine/MixerLibrary.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using engine::MixerSoundPlayer;

namespace {

const std::string kClips = OTOGI_TEST_CLIPS_DIR;
const std::string kWav = kClips + "/tone-0.5.wav";    // 0.5 s
const std::string kOgg = kClips + "/tone-0.5.ogg";    // 0.5 s
const std::string kMusic = kClips + "/music-2.0.mp3"; // 2 s

// The dummy driver plays into nothing at the pace of real time, so the tests run without
// a sound card and clips still end. Each test opens and closes its own player.
class MixerSoundPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        player_ = std::make_unique<MixerSoundPlayer>();
        player_->start();
        ASSERT_TRUE(player_->isOpen());
    }
    void TearDown() override {
        player_.reset();
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the player must close what it opened";
        unsetenv("SDL_AUDIODRIVER");
    }

    // Runs frames (update, then a short real pause) until the condition holds or a
    // generous deadline passes; returns whether it held. Only an upper bound on waiting,
    // never a measure of speed.
    bool waitFor(const std::function<bool()>& condition, double seconds = 5) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            player_->update();
            if (condition()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::unique_ptr<MixerSoundPlayer> player_;
};

TEST_F(MixerSoundPlayerTest, EffectsPlayStopAndKeepTheirOwnIds) {
    const unsigned a = player_->playEffect(kWav, true);
    const unsigned b = player_->playEffect(kOgg, true);
    ASSERT_GT(a, 0u);
    ASSERT_GT(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(player_->isEffectPlaying(a));
    EXPECT_TRUE(player_->isEffectPlaying(b));

    player_->pauseEffect(a);
    EXPECT_TRUE(player_->isEffectPlaying(a)) << "a paused effect has not ended";
    player_->resumeEffect(a);

    player_->stopEffect(a);
    EXPECT_FALSE(player_->isEffectPlaying(a));
    EXPECT_TRUE(player_->isEffectPlaying(b));

    // The freed channel is reused; the old id must not reach the new effect.
    const unsigned c = player_->playEffect(kWav, true);
    EXPECT_NE(c, a);
    player_->stopEffect(a);
    EXPECT_TRUE(player_->isEffectPlaying(c));

    // Effects never take the voice's channel, and stopping them all leaves the voice.
    ASSERT_EQ(player_->playVoice(kWav, true), 1u);
    player_->stopAllEffects();
    EXPECT_FALSE(player_->isEffectPlaying(b));
    EXPECT_FALSE(player_->isEffectPlaying(c));
    EXPECT_TRUE(player_->isVoicePlaying());
    EXPECT_FALSE(player_->isEffectPlaying(0));
}

TEST_F(MixerSoundPlayerTest, ManyEffectsAtOnceLeaveTheVoiceChannelAlone) {
    ASSERT_EQ(player_->playVoice(kWav, true), 1u);
    Mix_Chunk* voice = Mix_GetChunk(0);
    // More effects than channels: the extra ones fail cleanly instead of cutting the voice.
    int started = 0;
    for (int i = 0; i < 40; ++i) {
        started += player_->playEffect(kWav, true) != 0 ? 1 : 0;
    }
    EXPECT_EQ(started, 31);
    EXPECT_TRUE(player_->isVoicePlaying());
    EXPECT_EQ(Mix_GetChunk(0), voice);
}

TEST_F(MixerSoundPlayerTest, VoiceIsPlayingUntilItEndsOrIsStopped) {
    ASSERT_EQ(player_->playVoice(kWav, false), 1u);
    EXPECT_TRUE(player_->isVoicePlaying());
    player_->pauseVoice();
    EXPECT_TRUE(player_->isVoicePlaying()) << "a paused voice has not ended";
    player_->resumeVoice();

    // A second voice replaces the first; stopping it ends it at once.
    ASSERT_EQ(player_->playVoice(kOgg, true), 1u);
    EXPECT_TRUE(player_->isVoicePlaying());
    player_->stopVoice();
    EXPECT_FALSE(player_->isVoicePlaying());

    // Played through, the voice ends by itself.
    ASSERT_EQ(player_->playVoice(kWav, false), 1u);
    EXPECT_TRUE(waitFor([&] { return !player_->isVoicePlaying(); }));
}

TEST_F(MixerSoundPlayerTest, MusicPlaysPausesAndStops) {
    player_->playBackgroundMusic(kMusic, true);
    EXPECT_TRUE(player_->isBackgroundMusicPlaying());
    player_->pauseBackgroundMusic();
    EXPECT_FALSE(player_->isBackgroundMusicPlaying()) << "paused music is not playing";
    player_->resumeBackgroundMusic();
    EXPECT_TRUE(player_->isBackgroundMusicPlaying());
    player_->stopBackgroundMusic(true);
    EXPECT_FALSE(player_->isBackgroundMusicPlaying());
    player_->resumeBackgroundMusic();
    EXPECT_FALSE(player_->isBackgroundMusicPlaying());

    // Music that does not loop ends by itself.
    player_->playBackgroundMusic(kWav, false);
    EXPECT_TRUE(player_->isBackgroundMusicPlaying());
    EXPECT_TRUE(waitFor([&] { return !player_->isBackgroundMusicPlaying(); }));
}

TEST_F(MixerSoundPlayerTest, LoopingMusicRestartsAtTheLoopTime) {
    const double loopTime = 1.5;
    player_->playBackgroundMusic(kMusic, true);
    player_->setLoopTime(loopTime);
    player_->setBackgroundMusicCurrentTime(1.8);
    // Once it has passed the end, the music must still play, from the loop point on.
    Mix_Music* music = nullptr; // the current music
    bool wrapped = false;
    EXPECT_TRUE(waitFor([&] {
        const double position = Mix_GetMusicPosition(music);
        wrapped = wrapped || (position >= 0 && position < 1.7);
        return wrapped;
    }));
    EXPECT_TRUE(player_->isBackgroundMusicPlaying());
    EXPECT_GE(Mix_GetMusicPosition(music), loopTime - 0.01);
}

TEST_F(MixerSoundPlayerTest, MissingAndUndecodableFilesFailCleanly) {
    const fs::path dir = fs::temp_directory_path() / ("otogi-mixer-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string text = (dir / "x.mp3").string();
    std::ofstream(text) << "this is not a sound\n";

    for (const std::string& file : {text, (dir / "missing.wav").string()}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(player_->playEffect(file), 0u);
        ASSERT_EQ(player_->playVoice(kWav, true), 1u);
        EXPECT_EQ(player_->playVoice(file, false), 0u);
        EXPECT_FALSE(player_->isVoicePlaying()) << "the previous voice stops anyway";
        player_->playBackgroundMusic(file, true);
        EXPECT_FALSE(player_->isBackgroundMusicPlaying());
        player_->unloadEffect(file);
        player_->unloadVoice(file);
    }
    fs::remove_all(dir);
}

TEST_F(MixerSoundPlayerTest, UnloadStopsWhatStillPlaysThatFile) {
    const unsigned wav = player_->playEffect(kWav, true);
    const unsigned ogg = player_->playEffect(kOgg, true);
    player_->unloadEffect(kWav);
    EXPECT_FALSE(player_->isEffectPlaying(wav));
    EXPECT_TRUE(player_->isEffectPlaying(ogg));
    // Unloaded data is decoded again on the next play.
    EXPECT_NE(player_->playEffect(kWav), 0u);

    ASSERT_EQ(player_->playVoice(kWav, true), 1u);
    player_->unloadVoice(kWav);
    EXPECT_FALSE(player_->isVoicePlaying());
}

TEST_F(MixerSoundPlayerTest, VolumesMapOntoTheMixer) {
    player_->setEffectsVolume(0.5f);
    player_->setVoiceVolume(0.25f);
    player_->setBackgroundMusicVolume(2.0f);
    ASSERT_EQ(player_->playVoice(kWav, false), 1u);
    ASSERT_NE(player_->playEffect(kWav), 0u);
    EXPECT_EQ(Mix_Volume(0, -1), MIX_MAX_VOLUME / 4);
    EXPECT_EQ(Mix_Volume(1, -1), MIX_MAX_VOLUME / 2);
    EXPECT_EQ(Mix_Volume(31, -1), MIX_MAX_VOLUME / 2);
    EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME);
    EXPECT_FLOAT_EQ(player_->getBackgroundMusicVolume(), 1.0f);
    EXPECT_FLOAT_EQ(player_->getVoiceVolume(), 0.25f);
}

// A player opens nothing (not the mixer, not the audio device) until a sound is asked for:
// a window that shows pictures first does not wait for the sound. Volumes set before are
// the ones the device opens with.
TEST(MixerSoundPlayerOnFirstUse, OpensTheDeviceWithTheFirstSound) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    {
        MixerSoundPlayer player;
        player.setEffectsVolume(0.5f);
        player.stopAllEffects();
        player.update();
        EXPECT_FALSE(player.isBackgroundMusicPlaying());
        EXPECT_FALSE(player.isOpen());
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        EXPECT_NE(player.playEffect(kWav), 0u);
        EXPECT_TRUE(player.isOpen());
        EXPECT_EQ(Mix_Volume(1, -1), MIX_MAX_VOLUME / 2);
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    unsetenv("SDL_AUDIODRIVER");
}

// Without an audio device, or without the mixer library itself: the same silence.
TEST(MixerSoundPlayerWithoutDevice, StaysSilentAndNeverCrashes) {
    for (const bool withoutMixer : {false, true}) {
        SCOPED_TRACE(withoutMixer ? "no mixer library" : "no audio device");
        std::optional<otogi::test::MissingLibrary> missing;
        if (withoutMixer) {
            missing.emplace(engine::mixerLibrary());
        } else {
            setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        }
        {
            MixerSoundPlayer player;
            EXPECT_FALSE(player.isOpen());
            EXPECT_EQ(player.playEffect(kWav), 0u);
            EXPECT_EQ(player.playVoice(kWav, false), 0u);
            player.preloadEffect(kWav);
            player.preloadBackgroundMusic(kMusic);
            player.playBackgroundMusic(kMusic, true);
            player.setLoopTime(1);
            player.pauseAllEffects();
            player.deviceRemoved();
            player.deviceAdded();
            player.update();
            EXPECT_FALSE(player.isBackgroundMusicPlaying());
            EXPECT_FALSE(player.isVoicePlaying());
            EXPECT_FALSE(player.isEffectPlaying(1));
            player.setVoiceVolume(0.5f);
            EXPECT_FLOAT_EQ(player.getVoiceVolume(), 0.5f);
        }
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        unsetenv("SDL_AUDIODRIVER");
    }
}

} // namespace

namespace {

// A story's narration: one voice file per text block, every one of a different name.
class MixerVoiceMemoryTest : public MixerSoundPlayerTest {
protected:
    std::vector<std::string> makeVoices(int count) {
        dir_ = fs::temp_directory_path() / ("otogi-voices-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        std::vector<std::string> voices;
        for (int i = 0; i < count; ++i) {
            fs::path p = dir_ / ("Voice_" + std::to_string(i) + ".wav");
            fs::copy_file(kWav, p, fs::copy_options::overwrite_existing);
            voices.push_back(p.string());
        }
        return voices;
    }
    void TearDown() override {
        MixerSoundPlayerTest::TearDown();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

TEST_F(MixerVoiceMemoryTest, PlayedVoicesAreLetGoSoAStoryDoesNotPileUp) {
    const auto voices = makeVoices(40);
    ASSERT_EQ(player_->playVoice(voices[0], false), 1u);
    const size_t one = player_->voiceBytes();
    ASSERT_GT(one, 0u);
    // Each voice is played and then ended in one of the ways a page ends it: replaced by
    // the next, stopped, unloaded, or played to its end.
    for (size_t i = 1; i < voices.size(); ++i) {
        ASSERT_EQ(player_->playVoice(voices[i], false), 1u);
        EXPECT_LE(player_->voiceBytes(), one) << "voice " << i << " finds earlier ones still held";
        switch (i % 4) {
        case 0: break; // the next voice replaces it
        case 1: player_->stopVoice(); break;
        case 2: player_->unloadVoice(voices[i]); break;
        case 3: ASSERT_TRUE(waitFor([&] { return !player_->isVoicePlaying(); })); break;
        }
        if (i % 4 != 0) {
            EXPECT_EQ(player_->voiceBytes(), 0u) << "voice " << i << " is still held after it ended";
        }
    }
    player_->stopVoice();
    EXPECT_EQ(player_->voiceBytes(), 0u);
}

TEST_F(MixerVoiceMemoryTest, APreloadedVoiceStaysUntilUnloaded) {
    const auto voices = makeVoices(2);
    player_->preloadVoice(voices[0]);
    const size_t one = player_->voiceBytes();
    ASSERT_GT(one, 0u);
    ASSERT_EQ(player_->playVoice(voices[0], false), 1u);
    player_->stopVoice();
    EXPECT_EQ(player_->voiceBytes(), one) << "a preloaded voice is kept for the next play";
    ASSERT_EQ(player_->playVoice(voices[1], false), 1u);
    EXPECT_EQ(player_->voiceBytes(), 2 * one);
    player_->stopVoice();
    player_->unloadVoice(voices[0]);
    EXPECT_EQ(player_->voiceBytes(), 0u);
}

TEST_F(MixerSoundPlayerTest, ALostDeviceSilencesAndABackDeviceBringsTheMusicBack) {
    player_->preloadEffect(kWav);
    player_->playBackgroundMusic(kMusic, true);
    ASSERT_TRUE(player_->isBackgroundMusicPlaying());
    ASSERT_EQ(player_->playVoice(kWav, true), 1u);

    player_->deviceRemoved();
    EXPECT_FALSE(player_->isOpen());
    EXPECT_FALSE(player_->isBackgroundMusicPlaying());
    EXPECT_FALSE(player_->isVoicePlaying()) << "the voice has ended for the story";
    EXPECT_EQ(player_->playEffect(kWav), 0u);
    EXPECT_EQ(player_->voiceBytes(), 0u);

    player_->deviceAdded();
    ASSERT_TRUE(player_->isOpen());
    EXPECT_TRUE(player_->isBackgroundMusicPlaying()) << "the music goes on on the new device";
    EXPECT_NE(player_->playEffect(kWav), 0u);
    EXPECT_EQ(player_->playVoice(kOgg, false), 1u);
    EXPECT_TRUE(player_->isVoicePlaying());
}

TEST_F(MixerSoundPlayerTest, MusicAskedForWhileTheDeviceIsGoneStartsWhenItIsBack) {
    player_->deviceRemoved();
    player_->playBackgroundMusic(kMusic, true);
    EXPECT_FALSE(player_->isBackgroundMusicPlaying());
    player_->deviceAdded();
    EXPECT_TRUE(player_->isBackgroundMusicPlaying());
    player_->deviceRemoved();
    player_->stopBackgroundMusic();
    player_->deviceAdded();
    EXPECT_FALSE(player_->isBackgroundMusicPlaying()) << "stopped while gone stays stopped";
}

} // namespace
