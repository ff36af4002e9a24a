/*
 * Drives the process-wide settings store against real files in a temporary directory made afresh
 * for each test. Values go in through the typed setters, reach the disk on a flush, and come back
 * through the typed getters after a close and an open. Besides the getters, the tests read the raw
 * file, list the directory and search the captured log lines, so they also pin down file types,
 * leftovers and error reports. The store is one shared instance, so each test opens its own file
 * and the fixture closes it afterwards.
 */
#include "engine/Settings.h"

#include "engine/Log.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using engine::Settings;

namespace {

// Binary mode keeps the bytes as they are, so files can be compared exactly. A file that cannot be
// opened reads as an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces what was there. The stream closes on return, so the store can open the file straight
// away; the directory must already exist.
void writeFile(const fs::path& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary);
    out << contents;
}

// Sorted because directory iteration has no set order. Comparing the whole list proves two things
// at once: the expected file is there, and nothing else is.
std::vector<std::string> listDir(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep test processes running side by side out of each
        // other's files.
        dir_ = fs::temp_directory_path() /
               ("otogi-settings-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids get reused, so a directory left by a killed run could still be here.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        file_ = dir_ / "settings.json";
        // The callback captures this fixture, so it has to be unregistered before the fixture
        // dies.
        observer_ = engine::addLogObserver([this](const std::string& line) {
            std::lock_guard lock(logMutex_);
            log_.push_back(line);
        });
    }
    void TearDown() override {
        engine::removeLogObserver(observer_);
        // The instance outlives the test; left open, it would carry this test's path into the next
        // one.
        s().close();
        fs::remove_all(dir_);
    }
    static Settings& s() { return Settings::instance(); }
    // Forces the next reads to come from the file, so flush first. The ASSERT returns only from
    // this helper: after a failed open the calling test carries on.
    void reopen() {
        s().close();
        ASSERT_TRUE(s().open(file_.string()));
    }
    // Matches any part of any line logged since SetUp, or since the test last cleared the log.
    bool logged(const std::string& part) {
        std::lock_guard lock(logMutex_);
        for (const auto& line : log_) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    fs::path dir_;
    fs::path file_;
    int observer_ = 0;
    // Guards log_, which the observer appends to while the tests search or clear it.
    std::mutex logMutex_;
    std::vector<std::string> log_;
};

TEST_F(SettingsTest, EveryTypeSurvivesFlushAndReopen) {
    ASSERT_TRUE(s().open(file_.string()));
    const double third = 1.0 / 3.0;
    // Quotes, newline, tab and backslash all need escaping in JSON, and the Japanese text is
    // multi-byte UTF-8.
    const std::string text = "おはなし \"quoted\"\n\ttabbed \\ slash";
    s().setBool("sound", true);
    s().setBool("music", false);
    s().setInt("page", -42);
    s().setInt("max", INT_MAX);
    s().setInt("min", INT_MIN);
    s().setFloat("volume", 0.1f);
    s().setFloat("tiny", 1.17549435e-38f);
    s().setDouble("third", third);
    s().setDouble("big", 1.0e300);
    s().setString("name", text);
    s().setString("empty", "");
    ASSERT_TRUE(s().flush());
    reopen();

    EXPECT_TRUE(s().getBool("sound"));
    // The default is the opposite of the stored value, so a lost key would show up as true.
    EXPECT_FALSE(s().getBool("music", true));
    EXPECT_EQ(s().getInt("page"), -42);
    EXPECT_EQ(s().getInt("max"), INT_MAX);
    EXPECT_EQ(s().getInt("min"), INT_MIN);
    EXPECT_EQ(s().getFloat("volume"), 0.1f);
    EXPECT_EQ(s().getFloat("tiny"), 1.17549435e-38f);
    EXPECT_EQ(s().getDouble("third"), third);
    EXPECT_EQ(s().getDouble("big"), 1.0e300);
    EXPECT_EQ(s().getString("name"), text);
    // A stored empty string is still a value: the key exists and the default is not used.
    EXPECT_TRUE(s().hasKey("empty"));
    EXPECT_EQ(s().getString("empty", "def"), "");

    // The file keeps the types: a bool is not written as 1, an int not as 1.0.
    auto json = nlohmann::json::parse(readFile(file_));
    EXPECT_TRUE(json["sound"].is_boolean());
    EXPECT_TRUE(json["page"].is_number_integer());
    EXPECT_TRUE(json["max"].is_number_integer());
    EXPECT_TRUE(json["third"].is_number_float());
    EXPECT_EQ(json["volume"].get<double>(), 0.1); // written as 0.1, not 0.100000001...
}

TEST_F(SettingsTest, SettingOverwritesAndRemoveForgets) {
    ASSERT_TRUE(s().open(file_.string()));
    s().setInt("k", 1);
    s().setString("k", "now a string");
    // The second set replaced the type along with the value, so the integer 1 is no longer there
    // to be found.
    EXPECT_EQ(s().getInt("k", -1), -1);
    EXPECT_EQ(s().getString("k"), "now a string");
    s().setInt("gone", 5);
    ASSERT_TRUE(s().flush());
    // Removed only after a flush has put it in the file, so the reopen below shows that the next
    // flush takes it out again.
    s().remove("gone");
    s().remove("never-there");
    EXPECT_FALSE(s().hasKey("gone"));
    ASSERT_TRUE(s().flush());
    reopen();
    EXPECT_FALSE(s().hasKey("gone"));
    EXPECT_EQ(s().getString("k"), "now a string");
}

TEST_F(SettingsTest, AbsentKeysAndWrongTypesGiveTheDefault) {
    ASSERT_TRUE(s().open(file_.string()));
    s().setString("str", "12");
    s().setBool("flag", true);
    s().setInt("int", 7);
    s().setDouble("dbl", 2.75);
    s().setDouble("neg", -2.75);
    s().setDouble("huge", 1e20);

    for (const char* key : {"absent", "str", "int", "dbl"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(s().getBool(key, true));
    }
    // The text "12" is not parsed and a bool does not count as 0 or 1. 1e20 is a number but far
    // beyond INT_MAX, and converting it to int would be undefined behaviour in C++, so it too
    // gives the default.
    for (const char* key : {"absent", "str", "flag", "huge"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(s().getInt(key, -9), -9);
    }
    for (const char* key : {"absent", "str", "flag"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(s().getFloat(key, -9.5f), -9.5f);
        EXPECT_EQ(s().getDouble(key, -9.5), -9.5);
    }
    // Numbers and bools are not formatted into text.
    for (const char* key : {"absent", "flag", "int", "dbl"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(s().getString(key, "def"), "def");
    }
    EXPECT_FALSE(s().hasKey("absent"));
    EXPECT_EQ(s().getInt("absent"), 0);
    EXPECT_EQ(s().getString("absent"), "");
}

TEST_F(SettingsTest, NumbersReadAsOneAnother) {
    ASSERT_TRUE(s().open(file_.string()));
    s().setInt("int", 3);
    s().setDouble("dbl", 2.75);
    s().setDouble("neg", -2.75);
    s().setFloat("flt", 0.5f);
    EXPECT_EQ(s().getFloat("int"), 3.0f);
    EXPECT_EQ(s().getDouble("int"), 3.0);
    // Fractions are cut towards zero: 2.75 gives 2 and -2.75 gives -2, where rounding down would
    // give -3.
    EXPECT_EQ(s().getInt("dbl"), 2);
    EXPECT_EQ(s().getInt("neg"), -2);
    EXPECT_EQ(s().getFloat("dbl"), 2.75f);
    EXPECT_EQ(s().getDouble("flt"), 0.5);
    // Also once the values have been through the file (non-negative integers come back as
    // unsigned JSON numbers).
    ASSERT_TRUE(s().flush());
    reopen();
    EXPECT_EQ(s().getFloat("int"), 3.0f);
    EXPECT_EQ(s().getInt("int"), 3);
    EXPECT_EQ(s().getInt("dbl"), 2);
}

TEST_F(SettingsTest, ValuesWrittenByHandAreRead) {
    writeFile(file_, R"({"a": 5000000000, "b": -1, "c": 1.5e3, "d": null, "e": [1], "f": true})");
    ASSERT_TRUE(s().open(file_.string()));
    EXPECT_EQ(s().getInt("a", -7), -7); // does not fit an int
    EXPECT_EQ(s().getDouble("a"), 5e9);
    EXPECT_EQ(s().getInt("b"), -1);
    // The exponent makes this a floating-point number in JSON, yet it reads as an int because 1500
    // fits.
    EXPECT_EQ(s().getInt("c"), 1500);
    // A null counts as a wrong type, so the default is returned even though the key is in the
    // file.
    EXPECT_EQ(s().getInt("d", 4), 4);
    EXPECT_EQ(s().getString("e", "x"), "x");
    EXPECT_TRUE(s().getBool("f"));
    // Values of kinds the store does not set are kept, not dropped, by a flush.
    s().setInt("g", 1);
    ASSERT_TRUE(s().flush());
    auto json = nlohmann::json::parse(readFile(file_));
    EXPECT_EQ(json["e"], nlohmann::json::array({1}));
    EXPECT_EQ(json["a"].get<int64_t>(), 5000000000);
}

TEST_F(SettingsTest, MissingFileStartsEmptyAndFlushCreatesIt) {
    ASSERT_TRUE(s().open(file_.string()));
    EXPECT_FALSE(s().hasKey("anything"));
    // Opening alone creates nothing; the file first appears with the flush.
    EXPECT_FALSE(fs::exists(file_));
    s().setInt("x", 1);
    ASSERT_TRUE(s().flush());
    EXPECT_EQ(listDir(dir_), std::vector<std::string>{"settings.json"});
}

TEST_F(SettingsTest, FlushLeavesNoTemporaryAndIgnoresOneLeftByACrash) {
    // A write that crashed left a longer, half-written temporary; it must neither be read as
    // the settings nor leak into the next file.
    writeFile(dir_ / "settings.json.tmp", std::string(10000, '{'));
    ASSERT_TRUE(s().open(file_.string()));
    EXPECT_FALSE(s().hasKey("x"));
    s().setInt("x", 1);
    ASSERT_TRUE(s().flush());
    EXPECT_EQ(listDir(dir_), std::vector<std::string>{"settings.json"});
    // Had the new text been written over the old temporary without cutting it short, the remaining
    // braces would follow the JSON and this open would find a corrupt file.
    reopen();
    EXPECT_EQ(s().getInt("x"), 1);
    EXPECT_FALSE(logged("corrupt"));
}

TEST_F(SettingsTest, FailedFlushKeepsOldFileAndValues) {
    ASSERT_TRUE(s().open(file_.string()));
    s().setInt("x", 1);
    ASSERT_TRUE(s().flush());
    const std::string before = readFile(file_);

    // The directory disappears (storage unmounted, say): flush fails, nothing is lost.
    fs::path away = dir_.string() + "-away";
    // SetUp clears only dir_, so a leftover of this second directory would get in the way of the
    // rename.
    fs::remove_all(away);
    fs::rename(dir_, away);
    s().setInt("x", 2);
    EXPECT_FALSE(s().flush());
    EXPECT_TRUE(logged("settings.json"));
    EXPECT_EQ(s().getInt("x"), 2);
    EXPECT_EQ(readFile(away / "settings.json"), before);
    EXPECT_EQ(listDir(away), std::vector<std::string>{"settings.json"});

    // Once it is back, the values held in memory reach the file.
    fs::rename(away, dir_);
    // No setter runs between the two flushes, so the failed one must not have marked x = 2 as
    // saved.
    ASSERT_TRUE(s().flush());
    reopen();
    EXPECT_EQ(s().getInt("x"), 2);
}

TEST_F(SettingsTest, AFullDiskFailsTheFlushAndKeepsTheOldFile) {
    ASSERT_TRUE(s().open(file_.string()));
    s().setInt("x", 1);
    ASSERT_TRUE(s().flush());
    const std::string before = readFile(file_);
    // The temporary lands on /dev/full, which takes no byte (ENOSPC) as a full disk does.
    fs::create_symlink("/dev/full", dir_ / "settings.json.tmp");
    s().setInt("x", 2);
    // The old file survives because new contents go to the temporary first and take its place only
    // by a rename after a complete write.
    EXPECT_FALSE(s().flush());
    EXPECT_TRUE(logged("No space left on device"));
    EXPECT_EQ(readFile(file_), before);
    EXPECT_EQ(s().getInt("x"), 2);
    // symlink_status looks at the link itself; following it would ask about /dev/full, which
    // exists regardless.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "settings.json.tmp")));
    // Room again: the value held in memory reaches the file.
    ASSERT_TRUE(s().flush());
    reopen();
    EXPECT_EQ(s().getInt("x"), 2);
}

TEST_F(SettingsTest, DirectoryInThePlaceOfTheFile) {
    // It cannot be read, so open fails instead of setting it aside or later replacing it.
    fs::create_directories(file_ / "child");
    EXPECT_FALSE(s().open(file_.string()));
    // The failed open left no file attached, so there is nowhere to write.
    EXPECT_FALSE(s().flush());
    EXPECT_TRUE(fs::is_directory(file_ / "child"));

    // One that appears after open makes the rename fail once the temporary is written; the
    // temporary must not be left behind.
    fs::path other = dir_ / "other.json";
    ASSERT_TRUE(s().open(other.string()));
    // Created after the open, which therefore saw only a missing file and succeeded.
    fs::create_directories(other / "child");
    s().setInt("x", 1);
    EXPECT_FALSE(s().flush());
    EXPECT_FALSE(fs::exists(dir_ / "other.json.tmp"));
    EXPECT_TRUE(fs::is_directory(other / "child"));
    EXPECT_EQ(s().getInt("x"), 1);
}

TEST_F(SettingsTest, FlushWithoutAnOpenFileFails) {
    s().close();
    // Setting needs no open file; only the flush does.
    s().setInt("x", 1);
    EXPECT_FALSE(s().flush());
    EXPECT_FALSE(s().open(""));
}

TEST_F(SettingsTest, CorruptFileIsSetAsideAndTheStoreStartsEmpty) {
    // The last four hold valid JSON, so parsing alone is not enough: the top level must be an
    // object and nothing may follow it.
    const std::vector<std::string> corrupt = {
        "{\"page\": 3,",  // cut short
        "",               // empty
        "[1, 2, 3]",      // not an object
        "42",             // not an object
        "\"page\"",       // not an object
        "{\"a\":1} junk", // trailing garbage
    };
    for (size_t i = 0; i < corrupt.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i) + ": " + corrupt[i]);
        s().close();
        writeFile(file_, corrupt[i]);
        {
            std::lock_guard lock(logMutex_);
            // Each case has to log its own report; otherwise the first one's "corrupt" line would
            // satisfy all the later checks.
            log_.clear();
        }
        // A corrupt file is not a failed open: the store comes up empty and usable.
        ASSERT_TRUE(s().open(file_.string()));
        EXPECT_FALSE(s().hasKey("page"));
        EXPECT_FALSE(s().hasKey("a"));
        EXPECT_FALSE(fs::exists(file_));
        // The first goes to .corrupt, later ones to .corrupt-1, -2, ... without clobbering.
        std::string aside =
            i == 0 ? "settings.json.corrupt" : "settings.json.corrupt-" + std::to_string(i);
        EXPECT_EQ(readFile(dir_ / aside), corrupt[i]);
        EXPECT_TRUE(logged("corrupt")) << "no log line about the corrupt file";
        EXPECT_TRUE(logged(aside));
    }
    // The store works normally from there.
    s().setInt("page", 4);
    ASSERT_TRUE(s().flush());
    reopen();
    EXPECT_EQ(s().getInt("page"), 4);
    // The first file set aside still has its contents after five more were set aside and a good
    // file was written.
    EXPECT_EQ(readFile(dir_ / "settings.json.corrupt"), corrupt[0]);
}

TEST_F(SettingsTest, DeeplyNestedFileIsSetAsideInsteadOfCrashingLaterFlushes) {
    // Written back, 200,000 levels would overflow the stack at every start.
    const std::string deep =
        "{\"a\":" + std::string(200000, '[') + std::string(200000, ']') + ",\"page\":3}";
    s().close();
    writeFile(file_, deep);
    ASSERT_TRUE(s().open(file_.string()));
    EXPECT_FALSE(s().hasKey("page"));
    EXPECT_EQ(readFile(dir_ / "settings.json.corrupt"), deep);
    EXPECT_TRUE(logged("nested too deeply"));
    s().setInt("page", 4);
    ASSERT_TRUE(s().flush());

    // Brackets inside strings are text, and modest nesting is kept.
    const std::string shallow = "{\"title\":\"" + std::string(1000, '[') + "\\\"{\"," +
                                "\"list\":" + std::string(60, '[') + std::string(60, ']') + "}";
    s().close();
    writeFile(file_, shallow);
    ASSERT_TRUE(s().open(file_.string()));
    // The title holds an escaped quote followed by a brace. A depth count that took that quote for
    // the end of the string would go on to count the brace as nesting.
    EXPECT_EQ(s().getString("title"), std::string(1000, '[') + "\"{");
    EXPECT_TRUE(s().hasKey("list"));
    // The 60 nested arrays inside the outer object, 61 levels in all, must also be written back
    // without failing.
    ASSERT_TRUE(s().flush());
}

} // namespace
