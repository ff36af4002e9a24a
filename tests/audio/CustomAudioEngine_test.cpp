/*
 * Drives the audio engine one monitoringProcess call at a time and checks what reaches the
 * simulated player and the recording host. Music is read back from the player, while voices leave
 * through the host, whose recorded calls show path, loop flag and order. Fades and the voice watch
 * move on only when monitoringProcess is called, so a test starts an operation, ticks, then looks
 * at state, volume and delegate count. The engine is a shared object, and the fixture renews it
 * around each test so that no fade, voice id or delegate carries over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "LogCapture.h"
#include "audio/CustomAudioEngine.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"

namespace {

using audio::CustomAudioEngine;

// Clips of the built resource tree (durations are the real decoded ones).
const char* const kMusicA = "sound/bgm_demo.mp3";          // 10 s theme
const char* const kMusicB = "sound/sys_screen_appear.mp3"; // 0.6 s, looped when music
// The same clip as kMusicA. At 10 s it outlasts the few frames stepped here, so a finish report
// for it must come from a stop and not from its natural end.
const char* const kLongVoice = "sound/bgm_demo.mp3";
const char* const kShortVoice = "sound/sys_decide.mp3"; // 0.5 s

// Counts finish reports and can start one more voice from inside the callback. That makes the
// engine re-enter playVoice while it is still in monitoringProcess, the case that
// DelegateMayStartTheNextVoiceFromTheCallback checks.
class CountingDelegate : public audio::CustomAudioEngineDelegate {
public:
    void finishedVoice() override {
        ++finished;
        if (next) {
            // Chained narration: the next block's voice starts from the callback.
            const char* file = next;
            // Cleared before playVoice so that the chain is one voice long: the finish of the
            // second voice finds no next and only counts.
            next = nullptr;
            engine->playVoice(file);
        }
    }
    int finished = 0;
    const char* next = nullptr;
    CustomAudioEngine* engine = nullptr;
};

// Gives each test a new engine wired to a counting delegate. The player belongs to the backend,
// not to the engine, so renewing the engine alone does not stop music that is already playing.
class CustomAudioEngineTest : public otogi::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The reset comes first so that sharedCustomAudioEngine builds a new object here. The
        // delegate is set on that object afterwards, since a new engine starts with none.
        CustomAudioEngine::resetSharedCustomAudioEngineForTesting();
        audio = CustomAudioEngine::sharedCustomAudioEngine();
        delegate.engine = audio;
        audio->setDelegate(&delegate);
    }
    void TearDown() override {
        // The shared engine was handed a pointer to this fixture's delegate, so it is dropped
        // while the delegate and the base fixture still exist.
        CustomAudioEngine::resetSharedCustomAudioEngineForTesting();
        AppFixture::TearDown();
    }

    engine::SimulatedSoundPlayer& sound() { return backend->sound(); }
    // Advances the frame clock by which the simulated clips play. Tests call monitoringProcess
    // themselves after stepping when they want the engine to look at the result.
    static void step(int frames) { engine::Director::instance().step(frames); }

    // The calls of one operation the simulated player recorded.
    std::vector<engine::SimulatedSoundPlayer::Call> callsOf(const std::string& op) const {
        // Copies in recorded order, so the result stays valid after clearCalls, and index 0 is the
        // first such call since the last clear.
        std::vector<engine::SimulatedSoundPlayer::Call> found;
        for (const auto& c : backend->sound().calls()) {
            if (c.op == op) {
                found.push_back(c);
            }
        }
        return found;
    }
    // Counts calls since host.calls was last cleared; a match adds 1 because the comparison
    // converts to an int.
    int hostCalls(const std::string& method) const {
        int n = 0;
        for (const auto& c : host.calls) {
            n += c.method == method;
        }
        return n;
    }
    std::string fullPath(const char* name) const {
        return engine::FileUtils::instance().fullPathForFilename(name);
    }

    // Points at the engine made in SetUp. A test that resets the shared engine itself must fetch
    // this again before using it.
    CustomAudioEngine* audio = nullptr;
    CountingDelegate delegate;
};

// ---- life ----------------------------------------------------------------------------

TEST_F(CustomAudioEngineTest, SharedEngineIsCreatedOnceAndStartsIdle) {
    // Drops the engine that SetUp made, so that the next one is created while the log is being
    // captured and before any delegate is set. Only first and second are used from here on.
    CustomAudioEngine::resetSharedCustomAudioEngineForTesting();
    otogi::test::LogCapture log;
    CustomAudioEngine* first = CustomAudioEngine::sharedCustomAudioEngine();
    CustomAudioEngine* second = CustomAudioEngine::sharedCustomAudioEngine();
    EXPECT_EQ(first, second);
    // Two requests but one init line: the second request returned the existing object.
    EXPECT_EQ(log.startingWith("CustomAudioEngine::init()").size(), 1u);
    EXPECT_TRUE(log.has("CustomAudioEngine::init()"));
    EXPECT_EQ(first->fadeState(), 0u);
    EXPECT_EQ(first->voiceId(), 0u);
    EXPECT_FLOAT_EQ(first->targetVolume(), 1.0f);
    EXPECT_EQ(first->delegate(), nullptr);
}

// ---- fades ---------------------------------------------------------------------------

TEST_F(CustomAudioEngineTest, FadeInFromSilenceRisesTickByTickToTheTarget) {
    audio->fadeinBGM(kMusicA, 0.3f, 0.8f);

    // 0.3 s at 1/30 s is 9 ticks; playback starts at once, barely audible, and looping.
    EXPECT_EQ(audio->fadeState(), 1u);
    EXPECT_EQ(audio->fadeLength(), 9u);
    EXPECT_FLOAT_EQ(audio->targetVolume(), 0.8f);
    EXPECT_EQ(sound().currentMusicFile(), kMusicA);
    EXPECT_FLOAT_EQ(sound().musicVolume(), 0.01f);
    ASSERT_EQ(callsOf("playBackgroundMusic").size(), 1u);
    EXPECT_EQ(callsOf("playBackgroundMusic")[0].value, 1); // loops
    // A stop is recorded as well, although no music was playing before the fade-in.
    ASSERT_EQ(callsOf("stopBackgroundMusic").size(), 1u);
    EXPECT_EQ(callsOf("stopBackgroundMusic")[0].value, 0); // data kept

    for (unsigned tick = 1; tick <= 8; ++tick) {
        // dt is not used: one call is one tick whatever it says.
        audio->monitoringProcess(tick % 2 ? 0.0f : 5.0f);
        SCOPED_TRACE(tick);
        // The volume is a straight line through the tick count: tick 3 gives 0.8 * 3 / 9 = 0.267.
        // The first tick gives 0.089, already above the 0.01 used at the start.
        EXPECT_NEAR(sound().musicVolume(), 0.8f * tick / 9.0f, 1e-6);
        EXPECT_EQ(audio->fadeState(), 1u);
    }
    audio->monitoringProcess(0);
    EXPECT_FLOAT_EQ(sound().musicVolume(), 0.8f);
    EXPECT_EQ(audio->fadeState(), 0u);

    // With the fade over, a further tick must leave the player alone; otherwise a volume set later
    // by a caller would be overwritten on the next frame.
    sound().clearCalls();
    audio->monitoringProcess(0);
    EXPECT_TRUE(sound().calls().empty());
    EXPECT_EQ(sound().currentMusicFile(), kMusicA);
}

TEST_F(CustomAudioEngineTest, FadeOutStartsFromTheTargetAndStopsTheMusic) {
    audio->playBGM(kMusicA, 0.6f, true);
    // setBGMVolume moves the fade target as well as the player's volume, while playBGM does not
    // touch the target. The fade-out therefore starts from 0.5, neither from the 0.6 given to
    // playBGM nor from the initial target of 1.0.
    audio->setBGMVolume(0.5f);
    audio->fadeoutBGM(0.2f); // 6 ticks

    EXPECT_EQ(audio->fadeState(), 2u);
    EXPECT_EQ(audio->fadeLength(), 6u);
    for (unsigned tick = 1; tick <= 5; ++tick) {
        audio->monitoringProcess(0);
        SCOPED_TRACE(tick);
        // Tick 1 gives 0.5 * 5 / 6 = 0.417 and tick 5 gives 0.083. The sixth tick would reach
        // zero, and that is the one that stops the music.
        EXPECT_NEAR(sound().musicVolume(), 0.5f * (6 - tick) / 6.0f, 1e-6);
        EXPECT_TRUE(sound().isBackgroundMusicPlaying());
    }
    sound().clearCalls();
    audio->monitoringProcess(0);
    EXPECT_EQ(audio->fadeState(), 0u);
    // Stopped, not paused: nothing is left to resume.
    EXPECT_FALSE(sound().isBackgroundMusicPlaying());
    EXPECT_FALSE(sound().isMusicPaused());
    EXPECT_EQ(sound().currentMusicFile(), "");
    ASSERT_EQ(callsOf("stopBackgroundMusic").size(), 1u);
    EXPECT_EQ(callsOf("stopBackgroundMusic")[0].value, 0);
}

TEST_F(CustomAudioEngineTest, FadeLengthIsTheTruncatedQuotientOfTheFrameInterval) {
    struct Case {
        double interval;
        float seconds;
        unsigned ticks;
    };
    // Each row is seconds divided by interval, cut to a whole number: 0.19 * 30 = 5.7 becomes 5,
    // and 0.3 s at 60 frames per second becomes 18. A negative length counts as 0, not as a huge
    // unsigned number.
    const Case cases[] = {
        {1.0 / 30, 0.3f, 9},  {1.0 / 30, 1.5f, 45},
        {1.0 / 30, 0.5f, 15}, {1.0 / 30, 0.19f, 5}, // 5.7: truncated, not rounded
        {1.0 / 30, 0.7f, 20},                       // 0.7f is a little under 0.7: 20.9999996 ticks
        {1.0 / 60, 0.3f, 18}, {1.0 / 30, 0.0f, 0},
        {1.0 / 30, -1.0f, 0}, {1.0 / 30, 0.02f, 0}, // shorter than a frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s at " << c.interval);
        CustomAudioEngine::resetSharedCustomAudioEngineForTesting();
        CustomAudioEngine* e = CustomAudioEngine::sharedCustomAudioEngine();
        // The interval has to be set before fadeinBGM, because the length in ticks is fixed when
        // the fade is requested.
        engine::Director::instance().setAnimationInterval(c.interval);
        // The player outlives the engine reset. Music left from the previous row would turn this
        // request into a change of music, which fades out first in state 3.
        sound().stopBackgroundMusic();
        e->fadeinBGM(kMusicA, c.seconds, 1.0f);
        EXPECT_EQ(e->fadeLength(), c.ticks);
        // The fade completes on tick `ticks` (a fade under one frame on the first).
        const unsigned last = std::max(c.ticks, 1u);
        // Stops one tick short of the end so that the next checks see the fade still running and
        // then finished. For a length of 0, last is 1, the loop body does not run and the single
        // call below completes the fade.
        for (unsigned t = 1; t < last; ++t) {
            e->monitoringProcess(0);
        }
        EXPECT_EQ(e->fadeState(), 1u);
        e->monitoringProcess(0);
        EXPECT_EQ(e->fadeState(), 0u);
        EXPECT_FLOAT_EQ(sound().musicVolume(), 1.0f);
    }
    // The resets in the loop replaced the engine that the fixture pointer referred to.
    audio = CustomAudioEngine::sharedCustomAudioEngine();
}

TEST_F(CustomAudioEngineTest, FadeOutWithOneDefaultLengthIsOneAndAHalfSeconds) {
    // Music has to be playing first, because a fade-out with nothing playing is ignored. The
    // default of 1.5 s at 30 frames per second is 45 ticks.
    audio->playBGM(kMusicA, 1.0f, true);
    audio->fadeoutBGM();
    EXPECT_EQ(audio->fadeLength(), 45u);
    // If this request were taken, the length would become 3 ticks.
    audio->fadeoutBGM(0.1f); // dropped: a fade runs
    EXPECT_EQ(audio->fadeLength(), 45u);
}

TEST_F(CustomAudioEngineTest, ChangeOfMusicFadesOldOutThenNewIn) {
    audio->playBGM(kMusicA, 1.0f, true);
    // No loop asked for; the pending music loops anyway.
    audio->fadeinBGM(kMusicB, 0.2f, 0.5f, false);

    // State 3 is a fade-out with a piece waiting behind it. Until that fade ends the player keeps
    // the old file, and the new one is known only as pendingMusic.
    EXPECT_EQ(audio->fadeState(), 3u);
    EXPECT_EQ(audio->pendingMusic(), kMusicB);
    // The target is already that of the new piece although the old one still sounds at 1.0. The
    // first tick therefore drops the volume from 1.0 to 0.5 * 5 / 6 = 0.417 in one step.
    EXPECT_FLOAT_EQ(audio->targetVolume(), 0.5f);
    EXPECT_EQ(sound().currentMusicFile(), kMusicA);

    for (unsigned tick = 1; tick <= 5; ++tick) {
        audio->monitoringProcess(0);
        SCOPED_TRACE(tick);
        // The old piece fades from the new target over the new piece's length.
        EXPECT_NEAR(sound().musicVolume(), 0.5f * (6 - tick) / 6.0f, 1e-6);
        EXPECT_EQ(sound().currentMusicFile(), kMusicA);
        // The requests come mid-fade, and the loop then goes on with the same volume formula, so a
        // request that disturbed the fade would also show in ticks 4 and 5.
        if (tick == 3) {
            // Requests during the fade are dropped whole, music and volume included.
            audio->fadeinBGM("sound/sys_cancel.mp3", 0.5f, 0.9f);
            audio->fadeoutBGM(0.1f);
            EXPECT_EQ(audio->pendingMusic(), kMusicB);
            EXPECT_FLOAT_EQ(audio->targetVolume(), 0.5f);
            EXPECT_EQ(audio->fadeLength(), 6u);
            EXPECT_EQ(audio->fadeState(), 3u);
        }
    }

    sound().clearCalls();
    // The sixth tick does the whole handover: the old piece ends, the pending one starts at 0.01,
    // and the state goes from 3 to 1. The tick count returns to 0 so that the fade-in gets its
    // full six ticks.
    audio->monitoringProcess(0);
    EXPECT_EQ(audio->fadeState(), 1u);
    EXPECT_EQ(audio->fadeTick(), 0u);
    EXPECT_EQ(sound().currentMusicFile(), kMusicB);
    EXPECT_FLOAT_EQ(sound().musicVolume(), 0.01f);
    ASSERT_EQ(callsOf("playBackgroundMusic").size(), 1u);
    EXPECT_EQ(callsOf("playBackgroundMusic")[0].file, kMusicB);
    EXPECT_EQ(callsOf("playBackgroundMusic")[0].value, 1);

    for (unsigned tick = 1; tick <= 5; ++tick) {
        audio->monitoringProcess(0);
        SCOPED_TRACE(tick);
        // The fade-in reuses the length of 6 from the one request, so the change takes 12 ticks,
        // 0.4 s, for a requested 0.2 s.
        EXPECT_NEAR(sound().musicVolume(), 0.5f * tick / 6.0f, 1e-6);
    }
    audio->monitoringProcess(0);
    EXPECT_EQ(audio->fadeState(), 0u);
    EXPECT_FLOAT_EQ(sound().musicVolume(), 0.5f);
    // Looping: still playing long after its 0.6 s.
    step(60);
    EXPECT_EQ(sound().currentMusicFile(), kMusicB);
    EXPECT_TRUE(sound().isBackgroundMusicPlaying());
}

TEST_F(CustomAudioEngineTest, RequestsDuringAFadeInAreDropped) {
    audio->fadeinBGM(kMusicA, 0.3f, 0.8f);
    audio->monitoringProcess(0);
    // Removes the calls made by the fade-in itself, so that an empty list below proves the dropped
    // requests never touched the player.
    sound().clearCalls();

    audio->fadeinBGM(kMusicB, 1.0f, 0.2f);
    audio->fadeoutBGM(1.0f);
    EXPECT_TRUE(sound().calls().empty());
    EXPECT_EQ(audio->fadeState(), 1u);
    EXPECT_EQ(audio->fadeLength(), 9u);
    // The one tick already taken is kept, so the running fade was not restarted either.
    EXPECT_EQ(audio->fadeTick(), 1u);
    EXPECT_FLOAT_EQ(audio->targetVolume(), 0.8f);
    // The second piece is not queued for later: a request made during a fade-in is lost, and the
    // caller has to ask again.
    EXPECT_EQ(audio->pendingMusic(), "");
}

TEST_F(CustomAudioEngineTest, FadeOutWithoutMusicDoesNothing) {
    audio->fadeoutBGM(0.3f);
    EXPECT_EQ(audio->fadeState(), 0u);

    // Paused music is not playing either.
    audio->playBGM(kMusicA, 1.0f, true);
    // Pauses on the player directly, so the engine can learn of it only by asking the player
    // whether music is playing.
    sound().pauseBackgroundMusic();
    sound().clearCalls();
    audio->fadeoutBGM(0.3f);
    audio->monitoringProcess(0);
    EXPECT_EQ(audio->fadeState(), 0u);
    EXPECT_TRUE(sound().calls().empty());
    // Had the fade-out been accepted, its last tick would have stopped the music and left nothing
    // to resume.
    EXPECT_TRUE(sound().isMusicPaused());
}

TEST_F(CustomAudioEngineTest, PlayBGMWhileMusicPlaysKeepsThePreviousMusic) {
    audio->playBGM(kMusicA, 0.7f, true);
    EXPECT_EQ(sound().currentMusicFile(), kMusicA);
    EXPECT_FLOAT_EQ(sound().musicVolume(), 0.7f);
    EXPECT_FLOAT_EQ(audio->targetVolume(), 1.0f); // playBGM leaves the target alone

    sound().clearCalls();
    // The refusal covers the volume too: a caller cannot use playBGM with the same or another file
    // to change the level of music that is playing.
    audio->playBGM(kMusicB, 0.2f, false);
    EXPECT_TRUE(sound().calls().empty());
    EXPECT_EQ(sound().currentMusicFile(), kMusicA);
    EXPECT_FLOAT_EQ(sound().musicVolume(), 0.7f);
}

TEST_F(CustomAudioEngineTest, DirectMusicOperationsLeaveTheFadeRunning) {
    audio->fadeinBGM(kMusicA, 0.3f, 0.8f);
    // These calls act on the player without ending the fade. The engine's tick count goes on, and
    // nine ticks still bring the state back to 0, after which new fades are accepted again.
    audio->stopBackgroundMusic();
    audio->setBackgroundMusicVolume(0.3f);
    EXPECT_EQ(audio->fadeState(), 1u);
    for (int i = 0; i < 9; ++i) {
        audio->monitoringProcess(0);
    }
    EXPECT_EQ(audio->fadeState(), 0u);
}

TEST_F(CustomAudioEngineTest, MusicSeekReachesTheHostOnlyWhileMusicPlays) {
    // Without music the seek is dropped in the engine, so the host never sees it.
    audio->setBGMCurrentTime(2.5);
    EXPECT_EQ(hostCalls("setBackgroundMusicCurrentTime"), 0);

    audio->playBGM(kMusicA, 1.0f, true);
    audio->setBGMCurrentTime(2.5);
    ASSERT_EQ(hostCalls("setBackgroundMusicCurrentTime"), 1);
    EXPECT_EQ(host.calls.back().value, 2.5);
    // The host passes the seek on to the simulated player, so both the recorded call and the
    // resulting position can be checked. 2.5 and 1.25 are exact in binary, which allows the exact
    // comparisons.
    EXPECT_NEAR(sound().musicPosition(), 2.5, 1e-9);

    audio->setLoopTime(1.25);
    ASSERT_TRUE(host.called("setLoopTime"));
    EXPECT_EQ(host.calls.back().value, 1.25);
    EXPECT_EQ(sound().musicLoopTime(), 1.25);
}

// ---- the voice watch -----------------------------------------------------------------

TEST_F(CustomAudioEngineTest, StoppedVoiceIsReportedOnTheNextTickOnce) {
    // The end of a voice is found by polling. playVoice sets the watched id, monitoringProcess
    // asks whether it still sounds, and only there is the delegate told; stopVoice never calls it
    // directly.
    audio->playVoice(kLongVoice);
    EXPECT_EQ(audio->voiceId(), 1u);
    ASSERT_EQ(hostCalls("playVoice"), 1);
    EXPECT_EQ(host.calls.back().text, fullPath(kLongVoice)); // resolved for the host
    EXPECT_EQ(host.calls.back().value, 0);                   // once, no loop
    EXPECT_TRUE(audio->isVoicePlaying());

    audio->monitoringProcess(0);
    EXPECT_EQ(delegate.finished, 0);

    audio->stopVoice();
    EXPECT_EQ(hostCalls("stopVoice"), 1);
    EXPECT_EQ(audio->voiceId(), 1u); // the watch is not cleared by the stop
    EXPECT_EQ(delegate.finished, 0);

    // This tick finds the voice silent, reports it and clears the id to 0. The cleared id is what
    // keeps later ticks from reporting it again.
    audio->monitoringProcess(0);
    EXPECT_EQ(delegate.finished, 1);
    EXPECT_EQ(audio->voiceId(), 0u);
    audio->monitoringProcess(0);
    audio->stopVoice(); // nothing watched: no host call
    EXPECT_EQ(delegate.finished, 1);
    EXPECT_EQ(hostCalls("stopVoice"), 1);
}

TEST_F(CustomAudioEngineTest, VoiceThatPlaysToItsEndIsReportedOnTheFirstTickAfter) {
    const double duration = sound().clipDuration(fullPath(kShortVoice));
    // Makes sure the clip was really decoded; with a length near zero the frame count below would
    // prove little.
    ASSERT_GT(duration, 0.3);
    audio->playVoice(kShortVoice);
    int frames = 0;
    // The limit of 300 frames, 10 s at 30 frames per second, ends the loop if the report never
    // comes.
    while (delegate.finished == 0 && frames < 300) {
        step(1);
        ++frames;
        // Read after the step and before the tick, so it is the same state that monitoringProcess
        // sees. The report must come on the first tick that finds the voice silent, neither
        // earlier nor later.
        const bool playing = sound().isVoicePlaying();
        audio->monitoringProcess(0);
        EXPECT_EQ(delegate.finished, playing ? 0 : 1) << frames;
    }
    // The frame on which the clip's time is up.
    EXPECT_EQ(frames, int(std::ceil(duration * 30 - 1e-6)));
}

TEST_F(CustomAudioEngineTest, VoiceOverAVoiceIsReportedOnceForTheSecond) {
    audio->playVoice(kLongVoice);
    audio->monitoringProcess(0);
    host.calls.clear();

    // The old voice is stopped and the new one started within one call. No tick falls between
    // them, so the watch never sees silence and the replaced voice gets no report of its own.
    audio->playVoice(kMusicB);
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[0].method, "stopVoice");
    EXPECT_EQ(host.calls[1].method, "playVoice");
    EXPECT_EQ(host.calls[1].text, fullPath(kMusicB));

    // Five frames are 0.17 s, well inside the 0.6 s clip, so a report here could only be a late
    // one for the replaced voice.
    for (int i = 0; i < 5; ++i) {
        step(1);
        audio->monitoringProcess(0);
    }
    EXPECT_EQ(delegate.finished, 0);
    audio->stopVoice();
    audio->monitoringProcess(0);
    audio->monitoringProcess(0);
    EXPECT_EQ(delegate.finished, 1);
}

TEST_F(CustomAudioEngineTest, DelegateMayStartTheNextVoiceFromTheCallback) {
    delegate.next = kLongVoice;
    audio->playVoice(kShortVoice);
    audio->stopVoice();
    // The whole chain runs inside this one call: the tick finds the short voice stopped, calls
    // finishedVoice, and that calls playVoice for the next clip before monitoringProcess returns.
    audio->monitoringProcess(0);
    EXPECT_EQ(delegate.finished, 1);
    // The new voice is watched, not lost to the clearing of the old id.
    EXPECT_EQ(audio->voiceId(), 1u);
    EXPECT_EQ(sound().currentVoiceFile(), fullPath(kLongVoice));
    audio->monitoringProcess(0);
    EXPECT_EQ(delegate.finished, 1);
}

TEST_F(CustomAudioEngineTest, PauseAndResumeActOnTheWatchedVoiceOnly) {
    // With no voice watched, both calls end in the engine and the host is not troubled.
    audio->pauseVoice();
    audio->resumeVoice();
    EXPECT_FALSE(host.called("pauseVoice"));
    EXPECT_FALSE(host.called("resumeVoice"));

    audio->playVoice(kShortVoice);
    audio->pauseVoice();
    EXPECT_TRUE(host.called("pauseVoice"));
    EXPECT_TRUE(sound().isVoicePaused());
    // A paused voice has not ended: well past its length it is still watched.
    step(60);
    // Sixty frames are 2 s against a clip of 0.5 s. The watch must count a paused voice as still
    // there, or a pause would set off the next block of narration.
    audio->monitoringProcess(0);
    EXPECT_EQ(delegate.finished, 0);
    audio->resumeVoice();
    EXPECT_TRUE(host.called("resumeVoice"));
    EXPECT_FALSE(sound().isVoicePaused());
}

TEST_F(CustomAudioEngineTest, WithoutAHostVoicesAreReportedFinishedOnTheNextTick) {
    platform::installHost(nullptr);
    audio->preloadVoice(kShortVoice);
    audio->playVoice(kShortVoice);
    // The id is set even though nothing can sound. The next tick then finds the voice silent and
    // reports it, so a caller waiting for finishedVoice goes on instead of hanging.
    EXPECT_EQ(audio->voiceId(), 1u);
    EXPECT_FALSE(audio->isVoiceSoundPlaying(1));
    EXPECT_FALSE(audio->isVoicePlaying());
    audio->pauseVoice();
    audio->resumeVoice();
    audio->setVoiceVolume(0.4f);
    audio->setLoopTime(2.0);
    // Music must be playing here, because the seek below is also dropped without music. This way
    // its absence from the player's calls comes from the missing host.
    audio->playBGM(kMusicA, 1.0f, true);
    audio->setBGMCurrentTime(3.0);
    // Nothing reached a player: the host is the only way to the voice channel.
    for (const char* op : {"preloadVoice", "playVoice", "pauseVoice", "resumeVoice",
                           "setVoiceVolume", "setLoopTime", "setBackgroundMusicCurrentTime"}) {
        EXPECT_TRUE(callsOf(op).empty()) << op;
    }
    audio->monitoringProcess(0);
    EXPECT_EQ(delegate.finished, 1);
    EXPECT_EQ(audio->voiceId(), 0u);
}

// ---- the host's extras ---------------------------------------------------------------

TEST_F(CustomAudioEngineTest, VoicePathsAreResolvedWithoutALeadingAssetsFolder) {
    // A relative resource root gives relative full paths, as the Android package does.
    namespace fs = std::filesystem;
    const fs::path before = fs::current_path();
    // The working directory belongs to the whole process. It is moved into the test's data
    // directory so that the relative root "assets" resolves there, and is put back at the end.
    fs::current_path(dataDir);
    fs::create_directories("assets/sound");
    // The copy gets a name of its own, so the first case is found only through the new root.
    fs::copy_file(fs::path(OTOGI_RESOURCE_DIR) / "sound/sys_decide.mp3", "assets/sound/voice.mp3");
    engine::FileUtils::instance().setResourceRoot("assets");

    struct Case {
        const char* name;
        std::string host;
    };
    const Case cases[] = {
        {"sound/voice.mp3", "sound/voice.mp3"},     // found: "assets/sound/voice.mp3"
        {"missing.mp3", "missing.mp3"},             // not found: the name as given
        {"assets/other.mp3", "other.mp3"},          // not found, prefix still removed
        {"/abs/assets/x.mp3", "/abs/assets/x.mp3"}, // only a leading prefix goes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.calls.clear();
        // Play and preload must send the same path, or the host would preload one file and play
        // another. The loop flag true arrives as value 1.
        audio->playVoiceSound(c.name, true);
        audio->preloadVoiceSound(c.name);
        ASSERT_EQ(host.calls.size(), 2u);
        EXPECT_EQ(host.calls[0].method, "playVoice");
        EXPECT_EQ(host.calls[0].text, c.host);
        EXPECT_EQ(host.calls[0].value, 1);
        EXPECT_EQ(host.calls[1].method, "preloadVoice");
        EXPECT_EQ(host.calls[1].text, c.host);
    }
    fs::current_path(before);
}

TEST_F(CustomAudioEngineTest, VoiceVolumeIsClampedAndKeptForLaterVoices) {
    EXPECT_FLOAT_EQ(audio->getVoiceVolume(), 1.0f);
    audio->setVoiceVolume(1.7f);
    EXPECT_EQ(host.calls.back().value, 1.0);
    audio->setVoiceVolume(0.25f);
    EXPECT_FLOAT_EQ(audio->getVoiceVolume(), 0.25f);
    audio->playVoice(kShortVoice);
    // The second playVoice replaces the first, so the level checked below is that of a voice
    // started two calls after the volume was set.
    audio->playVoice(kLongVoice);
    EXPECT_FLOAT_EQ(sound().voiceVolume(), 0.25f);
}

TEST_F(CustomAudioEngineTest, PlayerOperationsOnTheEngineReachTheInstalledPlayer) {
    // Callers use the one object for everything: music and effects land on the backend.
    const unsigned id = audio->playEffect("sound/sys_decide.mp3");
    EXPECT_GT(id, 0u);
    EXPECT_TRUE(audio->isEffectPlaying(id));
    EXPECT_EQ(sound().effectFile(id), "sound/sys_decide.mp3");
    audio->stopEffect(id);
    EXPECT_FALSE(audio->isEffectPlaying(id));
    audio->setEffectsVolume(0.4f);
    EXPECT_FLOAT_EQ(sound().effectsVolume(), 0.4f);
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 0.4f);

    audio->playBackgroundMusic(kMusicA, true);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->pauseBackgroundMusic();
    EXPECT_TRUE(sound().isMusicPaused());
    audio->resumeBackgroundMusic();
    // One call sets both the player's level and the fade target, which is why a later fade-out
    // starts from the level last set here.
    audio->setBGMVolume(0.35f);
    EXPECT_FLOAT_EQ(audio->getBackgroundMusicVolume(), 0.35f);
    EXPECT_FLOAT_EQ(audio->targetVolume(), 0.35f);

    // The engine player's own voice interface, called on this object, is the watched voice.
    engine::SoundPlayer* asPlayer = audio;
    // Called through the base class pointer, so this reaches the engine's own playVoice only by
    // virtual dispatch. The returned 1 is the watched id, and the stop below is therefore reported
    // on the next tick.
    EXPECT_EQ(asPlayer->playVoice(std::string(kShortVoice), false), 1u);
    EXPECT_EQ(audio->voiceId(), 1u);
    asPlayer->stopVoice();
    audio->monitoringProcess(0);
    EXPECT_EQ(delegate.finished, 1);
}

} // namespace
