/*
 * Checks a sound player whose clips start, run and end by the engine's clock, so that timing can
 * be asserted frame by frame. Tests start clips, advance a FixedStepClock in steps of 1/30 s and
 * update the player after the step, then ask what is still playing. Rules common to effects, voice
 * and music run through a table of Channel adapters, which gives the three different interfaces
 * one shape. Other tests cover ids, volumes, failing files, the call record and the state SDL
 * audio is left in. The last test covers the installed SoundPlayer instance and its silent
 * fallback.
 */
#include "headless/SimulatedSoundPlayer.h"

#include "engine/Clock.h"
#include "engine/FileUtils.h"
#include "MissingLibrary.h"
#include "engine/Log.h"
#include "engine/MixerLibrary.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using engine::FixedStepClock;
using engine::SimulatedSoundPlayer;
using engine::SoundPlayer;

namespace {

const std::string kClips = OTOGI_TEST_CLIPS_DIR;
const std::string kWav = kClips + "/tone-0.5.wav";    // 0.5 s
const std::string kOgg = kClips + "/tone-0.5.ogg";    // 0.5 s
const std::string kMp3 = kClips + "/tone-0.5.mp3";    // 0.5 s
const std::string kMusic = kClips + "/music-2.0.mp3"; // 2 s

// At this step a 0.5 s clip lasts 15 frames and 6 frames make 0.2 s; the frame counts in the tests
// below are worked out from it.
constexpr double kFrame = 1.0 / 30;

// Collects log lines while alive.
class LogCapture {
public:
    // The observer captures this, so its registration is tied to the object's lifetime and the
    // destructor has to undo it.
    LogCapture()
        : id_(engine::addLogObserver([this](const std::string& line) { lines_.push_back(line); })) {
    }
    // A destructor body runs before the members are destroyed, so lines_ still exists when the
    // observer is taken off.
    ~LogCapture() { engine::removeLogObserver(id_); }
    bool contains(const std::string& text) const {
        // The text must lie within a single line; a match spread over two logged lines is not
        // found.
        for (const auto& line : lines_) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

private:
    int id_;
    std::vector<std::string> lines_;
};

// GoogleTest builds a new fixture for each test, so clock_ and player_ start afresh and no clip or
// recorded call carries over. Tests that loop over channels make their own local pair instead, for
// the same reason.
class SimulatedSoundPlayerTest : public ::testing::Test {
protected:
    // Frames the way the Director runs them: the clock moves, then the player updates.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            clock_.advance(kFrame);
            player_.update();
        }
    }

    // Keep the clock declared before the player: members are built in this order and destroyed in
    // reverse, so the clock exists for as long as the player that was constructed on it.
    FixedStepClock clock_;
    SimulatedSoundPlayer player_{clock_};
};

// The three channels, seen through one shape so timing rules are checked on each.
struct Channel {
    const char* name;
    // Gives true if the clip started, whatever the channel's own call reports: a non-zero id for
    // an effect, 1 for a voice, and a query afterwards for music.
    std::function<bool(SoundPlayer&, const std::string&, bool loop)> play; // started?
    std::function<bool(SoundPlayer&)> playing;
    std::function<void(SoundPlayer&)> pause;
    std::function<void(SoundPlayer&)> resume;
};

// The effect lambdas share one id through the shared_ptr, so the id written by play is the one
// that playing, pause and resume use. The id lives as long as the lambdas do, beyond this
// function's return. Starting a second effect through the same table loses the first id.
std::vector<Channel> channels() {
    // Effects are addressed by id; the table keeps the last one started.
    auto effect = std::make_shared<unsigned>(0);
    return {
        {"effect",
         [effect](SoundPlayer& p, const std::string& f, bool loop) {
             *effect = p.playEffect(f, loop);
             // Id 0 stands for an effect that could not be started.
             return *effect != 0;
         },
         [effect](SoundPlayer& p) { return p.isEffectPlaying(*effect); },
         [effect](SoundPlayer& p) { p.pauseEffect(*effect); },
         [effect](SoundPlayer& p) { p.resumeEffect(*effect); }},
        {"voice",
         [](SoundPlayer& p, const std::string& f, bool loop) { return p.playVoice(f, loop) == 1; },
         [](SoundPlayer& p) { return p.isVoicePlaying(); }, [](SoundPlayer& p) { p.pauseVoice(); },
         [](SoundPlayer& p) { p.resumeVoice(); }},
        {"music",
         [](SoundPlayer& p, const std::string& f, bool loop) {
             // The start yields no result to test here, so success is read back from the playing
             // query.
             p.playBackgroundMusic(f, loop);
             return p.isBackgroundMusicPlaying();
         },
         [](SoundPlayer& p) { return p.isBackgroundMusicPlaying(); },
         [](SoundPlayer& p) { p.pauseBackgroundMusic(); },
         [](SoundPlayer& p) { p.resumeBackgroundMusic(); }},
    };
}

TEST_F(SimulatedSoundPlayerTest, ClipEndsOnTheFrameThatReachesItsDuration) {
    // 15 steps of 1/30 s add up to 0.49999999999999994, not 0.5: the frame that should
    // end the clip must end it anyway.
    for (const Channel& ch : channels()) {
        // An MP3 length is checked below only to within about 0.026 s, most of a 0.033 s step, so
        // an exact end frame is asserted for the WAV and the Ogg alone.
        for (const std::string& file : {kWav, kOgg}) {
            SCOPED_TRACE(std::string(ch.name) + " " + file);
            // A new clock and player per combination keep the step count starting at zero and
            // leave no earlier clip running.
            FixedStepClock clock;
            SimulatedSoundPlayer player(clock);
            ASSERT_TRUE(ch.play(player, file, false));
            for (int i = 1; i <= 14; ++i) {
                clock.advance(kFrame);
                player.update();
                ASSERT_TRUE(ch.playing(player)) << "ended early, at step " << i;
            }
            // There is no update() after this 15th step, so the query itself has to compare the
            // clock with the clip's end.
            clock.advance(kFrame);
            EXPECT_FALSE(ch.playing(player)) << "the query alone must notice the end";
        }
    }
}

TEST_F(SimulatedSoundPlayerTest, DurationsAreDecodedFromTheFiles) {
    // One MP3 frame is 1152 samples; the clip is 44.1 kHz.
    const double mp3Frame = 1152.0 / 44100;
    // The tolerance follows the format: the WAV length must be practically exact, the Ogg may be
    // off by a millisecond, and an MP3, which is made of whole frames, by one frame of 1152 /
    // 44100 = 0.0261 s.
    struct Case {
        std::string file;
        double seconds;
        double tolerance;
    };
    for (const Case& c : std::vector<Case>{{kWav, 0.5, 1e-9},
                                           {kOgg, 0.5, 1e-3},
                                           {kMp3, 0.5, mp3Frame},
                                           {kMusic, 2.0, mp3Frame}}) {
        SCOPED_TRACE(c.file);
        EXPECT_NEAR(player_.clipDuration(c.file), c.seconds, c.tolerance);
    }
}

TEST_F(SimulatedSoundPlayerTest, PauseFreezesTheRemainingTimeAndResumeContinuesIt) {
    for (const Channel& ch : channels()) {
        SCOPED_TRACE(ch.name);
        FixedStepClock clock;
        SimulatedSoundPlayer player(clock);
        // Does what frames() does, but on the local clock and player; the fixture's own pair stays
        // untouched in this test.
        auto step = [&](int n) {
            for (int i = 0; i < n; ++i) {
                clock.advance(kFrame);
                player.update();
            }
        };
        ASSERT_TRUE(ch.play(player, kWav, false));
        step(6); // 0.2 s played, 0.3 s left
        ch.pause(player);
        step(60); // two seconds paused: far past the unpaused end
        // Paused music is not "playing"; a paused voice or effect has not ended.
        const bool isMusic = std::string(ch.name) == "music";
        EXPECT_EQ(ch.playing(player), !isMusic);
        ch.resume(player);
        EXPECT_TRUE(ch.playing(player));
        step(8); // 0.2667 s of the remaining 0.3 s
        EXPECT_TRUE(ch.playing(player));
        // This is the 15th unpaused frame, 6 + 8 + 1, so the full 0.5 s has been played. The 60
        // paused frames must not count towards it.
        step(1);
        EXPECT_FALSE(ch.playing(player));
    }
}

TEST_F(SimulatedSoundPlayerTest, PauseAfterTheEndDoesNotRevive) {
    const unsigned id = player_.playEffect(kWav);
    player_.playVoice(kWav, false);
    // 20 frames are 0.67 s, so both 0.5 s clips are over before the pause. If pausing stored a
    // remaining time for a finished clip, the resume would bring it back to life.
    frames(20);
    player_.pauseEffect(id);
    player_.pauseVoice();
    player_.resumeEffect(id);
    player_.resumeVoice();
    EXPECT_FALSE(player_.isEffectPlaying(id));
    EXPECT_FALSE(player_.isVoicePlaying());
}

TEST_F(SimulatedSoundPlayerTest, LoopingClipsNeverEndByThemselves) {
    for (const Channel& ch : channels()) {
        SCOPED_TRACE(ch.name);
        FixedStepClock clock;
        SimulatedSoundPlayer player(clock);
        ASSERT_TRUE(ch.play(player, kWav, true));
        // 1800 frames are 60 s, or 120 rounds of the 0.5 s clip, so an error that builds up over
        // many loops would also have a chance to show.
        for (int i = 0; i < 30 * 60; ++i) { // a minute
            clock.advance(kFrame);
            player.update();
        }
        EXPECT_TRUE(ch.playing(player));
    }
}

TEST_F(SimulatedSoundPlayerTest, SecondVoiceReplacesTheFirstAndRunsItsOwnLength) {
    ASSERT_EQ(player_.playVoice(kWav, false), 1u);
    frames(6); // 0.2 s
    // The first voice has 0.3 s left here. Its end, at 0.5 s on the clock, must not be applied to
    // the voice that replaces it.
    ASSERT_EQ(player_.playVoice(kOgg, false), 1u);
    EXPECT_EQ(player_.currentVoiceFile(), kOgg);
    frames(12); // 0.6 s: past the first voice's end, inside the second's
    EXPECT_TRUE(player_.isVoicePlaying());
    frames(3); // 0.7 s = 0.2 + 0.5
    EXPECT_FALSE(player_.isVoicePlaying());
    // The file name is cleared when a voice runs out, not just when it is stopped.
    EXPECT_EQ(player_.currentVoiceFile(), "");
}

TEST_F(SimulatedSoundPlayerTest, StopVoiceEndsItAtOnce) {
    // The voice loops, so nothing but the stop can end it within the test.
    ASSERT_EQ(player_.playVoice(kWav, true), 1u);
    frames(3);
    player_.stopVoice();
    EXPECT_FALSE(player_.isVoicePlaying());
    // A stopped voice is gone rather than paused, so resuming finds nothing to continue.
    player_.resumeVoice();
    EXPECT_FALSE(player_.isVoicePlaying());
}

TEST_F(SimulatedSoundPlayerTest, EffectsHaveDistinctIdsAndStopIndependently) {
    // The first two loop and stay alive until stopped, while c ends by itself after 15 frames. Two
    // effects from the same file must still get separate ids.
    const unsigned a = player_.playEffect(kWav, true);
    const unsigned b = player_.playEffect(kWav, true);
    const unsigned c = player_.playEffect(kOgg, false);
    EXPECT_GT(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_NE(a, c);
    player_.stopEffect(b);
    EXPECT_TRUE(player_.isEffectPlaying(a));
    EXPECT_FALSE(player_.isEffectPlaying(b));
    EXPECT_TRUE(player_.isEffectPlaying(c));
    EXPECT_EQ(player_.activeEffectCount(), 2u);

    // An id is never handed out again, so a stale id cannot address a new effect.
    frames(15); // c has ended
    const unsigned d = player_.playEffect(kWav);
    EXPECT_NE(d, c);
    EXPECT_FALSE(player_.isEffectPlaying(c));

    player_.pauseAllEffects();
    // 30 frames are 1 s, twice the length of d, so d would have ended had the pause not held its
    // time.
    frames(30);
    EXPECT_TRUE(player_.isEffectPlaying(d)) << "paused effects have not ended";
    player_.resumeAllEffects();
    // d was paused before any frame had passed, so it still has its whole 0.5 s, or 15 frames, to
    // run. The looping a, resumed with it, goes on.
    frames(15);
    EXPECT_FALSE(player_.isEffectPlaying(d));
    EXPECT_TRUE(player_.isEffectPlaying(a));

    player_.stopAllEffects();
    EXPECT_FALSE(player_.isEffectPlaying(a));
    EXPECT_EQ(player_.activeEffectCount(), 0u);
}

TEST_F(SimulatedSoundPlayerTest, UnloadStopsWhatStillPlaysThatFile) {
    // Both effects loop, so an effect that has stopped after the unload was stopped by it. Only
    // the one playing the named file may go.
    const unsigned wav = player_.playEffect(kWav, true);
    const unsigned ogg = player_.playEffect(kOgg, true);
    player_.unloadEffect(kWav);
    EXPECT_FALSE(player_.isEffectPlaying(wav));
    EXPECT_TRUE(player_.isEffectPlaying(ogg));

    player_.playVoice(kWav, true);
    player_.unloadVoice(kOgg);
    EXPECT_TRUE(player_.isVoicePlaying());
    player_.unloadVoice(kWav);
    EXPECT_FALSE(player_.isVoicePlaying());
}

TEST_F(SimulatedSoundPlayerTest, VolumesPersistAndAreClamped) {
    player_.setVoiceVolume(0.25f);
    player_.setEffectsVolume(0.5f);
    player_.setBackgroundMusicVolume(0.75f);
    player_.playVoice(kWav, false);
    // 20 frames let the first voice end, so the volumes are checked across both a natural end and,
    // for music, a replacement.
    frames(20);
    player_.playVoice(kOgg, false);
    player_.playBackgroundMusic(kWav, false);
    player_.playBackgroundMusic(kOgg, false);
    EXPECT_FLOAT_EQ(player_.getVoiceVolume(), 0.25f);
    EXPECT_FLOAT_EQ(player_.getEffectsVolume(), 0.5f);
    EXPECT_FLOAT_EQ(player_.getBackgroundMusicVolume(), 0.75f);
    EXPECT_FLOAT_EQ(player_.musicVolume(), 0.75f);

    struct Case {
        float in, out;
    };
    // Volumes are held to 0..1, so -0.5 gives 0 and 1.5 gives 1. NaN compares false with
    // everything and could slip through a clamp made of plain comparisons; it must come out as 0.
    for (const Case& c : std::vector<Case>{{-0.5f, 0}, {1.5f, 1}, {NAN, 0}, {0.3f, 0.3f}}) {
        SCOPED_TRACE(c.in);
        player_.setVoiceVolume(c.in);
        player_.setEffectsVolume(c.in);
        player_.setBackgroundMusicVolume(c.in);
        EXPECT_FLOAT_EQ(player_.getVoiceVolume(), c.out);
        EXPECT_FLOAT_EQ(player_.getEffectsVolume(), c.out);
        EXPECT_FLOAT_EQ(player_.getBackgroundMusicVolume(), c.out);
    }
}

TEST_F(SimulatedSoundPlayerTest, UndecodableOrMissingFilesFailSoftlyAndAreLogged) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // directory.
    const fs::path dir = fs::temp_directory_path() / ("otogi-sound-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string text = (dir / "x.mp3").string();
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the player opens the file.
    std::ofstream(text) << "this is not a sound\n";
    const std::string missing = (dir / "missing.wav").string();

    for (const std::string& file : {text, missing}) {
        SCOPED_TRACE(file);
        // A new capture per file, so a line logged for the first file cannot satisfy the check for
        // the second.
        LogCapture log;
        // A failed voice still stops the one before it.
        ASSERT_EQ(player_.playVoice(kWav, true), 1u);
        EXPECT_EQ(player_.playVoice(file, false), 0u);
        EXPECT_FALSE(player_.isVoicePlaying());
        EXPECT_EQ(player_.playEffect(file), 0u);
        player_.playBackgroundMusic(kWav, true);
        // Music follows the same rule as the voice: a file that cannot be played still ends the
        // track before it and leaves no current file name.
        player_.playBackgroundMusic(file, true);
        EXPECT_FALSE(player_.isBackgroundMusicPlaying());
        EXPECT_EQ(player_.currentMusicFile(), "");
        // A negative length means unknown, which keeps it apart from a clip of zero length.
        EXPECT_LT(player_.clipDuration(file), 0);
        EXPECT_TRUE(log.contains(file));
    }
    fs::remove_all(dir);
}

TEST_F(SimulatedSoundPlayerTest, WithoutTheMixerLibraryNoLengthIsKnownAndNothingPlays) {
    const fs::path dir = fs::temp_directory_path() / ("otogi-nomixer-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string fresh = (dir / "fresh.wav").string(); // no length measured before
    // Overwriting lets the copy succeed even if a file of that name was left in the directory.
    fs::copy_file(kWav, fresh, fs::copy_options::overwrite_existing);
    {
        // The library is missing only for this block; the guard's end brings it back, and the same
        // file must then play, so the failure may not be remembered against it.
        otogi::test::MissingLibrary missing(engine::mixerLibrary());
        LogCapture log;
        EXPECT_LT(player_.clipDuration(fresh), 0);
        EXPECT_EQ(player_.playVoice(fresh, false), 0u);
        EXPECT_EQ(player_.playEffect(fresh), 0u);
        EXPECT_FALSE(player_.isVoicePlaying());
        EXPECT_TRUE(log.contains("SDL_mixer cannot be loaded ("));
    }
    // With the library back, the same file plays.
    EXPECT_NE(player_.playVoice(fresh, false), 0u);
    fs::remove_all(dir);
}

TEST_F(SimulatedSoundPlayerTest, RelativeNamesAreFoundThroughFileUtils) {
    engine::FileUtils& files = engine::FileUtils::instance();
    // A copy by value of the shared object. Assigning it back at the end restores the root, search
    // paths and resolution order for later tests.
    const engine::FileUtils saved = files;
    files.setResourceRoot(kClips);
    // With no search paths or resolutions set, the bare names below can be found just through the
    // resource root.
    files.setSearchPaths({});
    files.setSearchResolutionsOrder({});
    EXPECT_NE(player_.playEffect("tone-0.5.wav"), 0u);
    EXPECT_EQ(player_.playVoice("tone-0.5.ogg", false), 1u);
    EXPECT_EQ(player_.playEffect("no-such-clip.wav"), 0u);
    files = saved;
}

TEST_F(SimulatedSoundPlayerTest, MusicSeekAndRewindMoveItsEnd) {
    const double d = player_.clipDuration(kMusic);
    // The seeks below count back from the end, so stop here if the length is unknown (negative) or
    // far too short.
    ASSERT_GT(d, 1.5);
    player_.playBackgroundMusic(kMusic, false);
    EXPECT_EQ(player_.currentMusicFile(), kMusic);
    frames(15); // 0.5 s
    EXPECT_NEAR(player_.musicPosition(), 0.5, 1e-9);
    player_.rewindBackgroundMusic();
    EXPECT_NEAR(player_.musicPosition(), 0, 1e-9);
    player_.setBackgroundMusicCurrentTime(d - 0.2); // 6 frames left
    frames(5);
    EXPECT_TRUE(player_.isBackgroundMusicPlaying());
    frames(1);
    EXPECT_FALSE(player_.isBackgroundMusicPlaying());
    // Once ended there is nothing left to resume or rewind.
    player_.rewindBackgroundMusic();
    player_.resumeBackgroundMusic();
    EXPECT_FALSE(player_.isBackgroundMusicPlaying());
}

TEST_F(SimulatedSoundPlayerTest, LoopingMusicRestartsAtTheLoopTime) {
    const double d = player_.clipDuration(kMusic);
    ASSERT_GT(d, 1.5);
    player_.playBackgroundMusic(kMusic, true);
    player_.setLoopTime(0.5);
    // From d - 0.1, 6 frames run 0.1 s past the end. That excess is carried over from the loop
    // time, giving 0.5 + 0.1 = 0.6.
    player_.setBackgroundMusicCurrentTime(d - 0.1);
    frames(6); // 0.2 s: over the end by 0.1 s
    EXPECT_TRUE(player_.isBackgroundMusicPlaying());
    EXPECT_NEAR(player_.musicPosition(), 0.6, 1e-6);
    // A full further round covers loop time .. end, not the intro.
    const int roundFrames = int(std::lround((d - 0.5) / kFrame));
    // For d = 2.0 a round is 1.5 s, or 45 frames. Other lengths are rounded to whole frames and
    // miss the round by up to half a frame.
    frames(roundFrames);
    // The second term is that rounding remainder. With d = 2.02 the round is 1.52 s and 46 frames
    // run 1.5333 s, so the position is 0.6 + 0.0133.
    EXPECT_NEAR(player_.musicPosition(), 0.6 + (roundFrames * kFrame - (d - 0.5)), 1e-6);

    // The next music starts without a loop time: it loops to 0.
    player_.playBackgroundMusic(kMusic, true);
    EXPECT_EQ(player_.musicLoopTime(), 0);
    // Rounding up makes sure the end is reached, so the position is just past 0. Had the old loop
    // time of 0.5 survived, it would be at least 0.5.
    frames(int(std::ceil(d / kFrame)));
    EXPECT_LT(player_.musicPosition(), 0.5);
}

TEST_F(SimulatedSoundPlayerTest, CallsAreRecordedWithArgumentsResultsAndTime) {
    player_.playBackgroundMusic(kMusic, true);
    frames(3);
    const unsigned id = player_.playEffect(kWav);
    player_.setEffectsVolume(0.5f);
    player_.isEffectPlaying(id); // queries are not recorded
    frames(3);
    player_.playVoice("missing-voice.mp3", false);
    player_.stopEffect(id);
    player_.stopBackgroundMusic(true);

    using Call = SimulatedSoundPlayer::Call;
    // The value field holds whatever argument the call has: the loop flag, the volume, or the flag
    // given to stopBackgroundMusic. A failed playVoice is recorded too, and stopBackgroundMusic
    // names the file it stopped.
    const std::vector<Call> want = {
        {"playBackgroundMusic", kMusic, 1, 0, 0},
        {"playEffect", kWav, 0, id, 3 * kFrame},
        {"setEffectsVolume", "", 0.5, 0, 3 * kFrame},
        {"playVoice", "missing-voice.mp3", 0, 0, 6 * kFrame},
        {"stopEffect", "", 0, id, 6 * kFrame},
        {"stopBackgroundMusic", kMusic, 1, 0, 6 * kFrame},
    };
    const auto& got = player_.calls();
    // The sizes must match before the loop indexes got; an extra entry for the isEffectPlaying
    // query would also fail here.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].op, want[i].op);
        EXPECT_EQ(got[i].file, want[i].file);
        EXPECT_DOUBLE_EQ(got[i].value, want[i].value);
        EXPECT_EQ(got[i].id, want[i].id);
        EXPECT_NEAR(got[i].time, want[i].time, 1e-9);
    }
    player_.clearCalls();
    EXPECT_TRUE(player_.calls().empty());
}

TEST_F(SimulatedSoundPlayerTest, MeasuringLeavesSdlAudioAsItWas) {
    // Decoding needs the mixer open; it must be closed again, the audio subsystem shut
    // down, and a driver chosen in code left in place for whoever opens audio next.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "pulseaudio");
    // The environment, when set, outranks a hint set in code.
    const char* before = SDL_GetHint(SDL_HINT_AUDIODRIVER);
    ASSERT_NE(before, nullptr);
    // Copied because the pointer from SDL_GetHint belongs to SDL and may not outlast a change of
    // the hint.
    const std::string driver = before;
    EXPECT_GT(player_.clipDuration(kOgg), 0);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    // Mix_QuerySpec returns how many times the device is open, so 0 means that it is closed.
    EXPECT_EQ(Mix_QuerySpec(&frequency, &format, &channels), 0);
    const char* hint = SDL_GetHint(SDL_HINT_AUDIODRIVER);
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint, driver);
    // Takes away the value set above, so that it does not reach later tests in this process.
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
}

TEST(SoundPlayerInstance, SilentUntilInstalledAndUninstalledOnDestruction) {
    // Kept to compare with later: the fallback is a real object that refuses every start tried
    // here, so callers need no null check.
    SoundPlayer* silent = SoundPlayer::instance();
    ASSERT_NE(silent, nullptr);
    EXPECT_EQ(silent->playEffect(kWav), 0u);
    EXPECT_EQ(silent->playVoice(kWav, false), 0u);
    silent->playBackgroundMusic(kWav, true);
    EXPECT_FALSE(silent->isBackgroundMusicPlaying());
    EXPECT_FALSE(silent->isVoicePlaying());
    {
        FixedStepClock clock;
        SimulatedSoundPlayer player(clock);
        SoundPlayer::setInstance(&player);
        EXPECT_EQ(SoundPlayer::instance(), &player);
        EXPECT_EQ(SoundPlayer::instance()->playVoice(kWav, false), 1u);
    }
    // Nothing in the block uninstalls the player, so its destructor must have done it; otherwise
    // instance() would point at a dead object.
    EXPECT_EQ(SoundPlayer::instance(), silent);
    // Passing null selects the silent player and does not make instance() return null.
    SoundPlayer::setInstance(nullptr);
    EXPECT_EQ(SoundPlayer::instance(), silent);
}

} // namespace
