/*
 * Checks which file belongs to each system sound id and what playing or stopping a sound does,
 * using the call log of the simulated sound backend. Ids 0 to 6 have a file each; ids outside that
 * range give no name and the effect id 0. Tests that count calls clear the log first.
 */
#include <gtest/gtest.h>

#include <string>

#include "AppFixture.h"
#include "general/SystemSound.h"

namespace {

class SystemSoundTest : public otogi::test::AppFixture {};

TEST_F(SystemSoundTest, EachIdPlaysItsShippedFileOnce) {
    const std::string files[] = {
        "sys_decide.mp3",        "sys_cancel.mp3",        "sys_error.mp3",          "sys_inout.mp3",
        "sys_screen_appear.mp3", "sys_sticker_affix.mp3", "sys_sticker_remove.mp3",
    };
    auto& sound = backend->sound();
    for (int id = 0; id < 7; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(general::seFileName(id), files[id]);
        // Without this the log would still hold the earlier ids' calls, and the size check below
        // would fail from the second id on.
        sound.clearCalls();
        unsigned effect = general::playSystemSE(id);
        // A non-zero id means the file was found and decoded in the resource tree.
        EXPECT_NE(effect, 0u);
        ASSERT_EQ(sound.calls().size(), 1u);
        EXPECT_EQ(sound.calls()[0].op, "playEffect");
        EXPECT_EQ(sound.calls()[0].file, "sound/" + files[id]);
        EXPECT_EQ(sound.calls()[0].value, 0); // not looping
        EXPECT_EQ(sound.effectFile(effect), "sound/" + files[id]);
    }
}

TEST_F(SystemSoundTest, IdsWithoutAFilePlayNothing) {
    auto& sound = backend->sound();
    sound.clearCalls();
    for (int id : {-1, 7, 100}) {
        EXPECT_EQ(general::seFileName(id), std::nullopt) << id;
        EXPECT_EQ(general::playSystemSE(id), 0u) << id;
    }
    EXPECT_TRUE(sound.calls().empty());
}

TEST_F(SystemSoundTest, StopEndsThatEffectOnly) {
    unsigned decide = general::playSystemSE(0);
    unsigned error = general::playSystemSE(2);
    // The effect must be running before the stop, or the false after it would prove nothing.
    ASSERT_TRUE(backend->sound().isEffectPlaying(decide));
    general::stopSystemSE(decide);
    EXPECT_FALSE(backend->sound().isEffectPlaying(decide));
    EXPECT_TRUE(backend->sound().isEffectPlaying(error));
}

} // namespace
