/*
 * Checks that findings about a built story are told by the lines and names of its sources. The
 * fixture writes a small built story and its map into a temporary folder; the tests look the map
 * up, load it, run the real lint over the built files and compare the described findings word for
 * word. The order of calls matters: load first, then checkAgainst, then describe, since the check
 * settles which files keep their built places. The expected texts therefore depend on the map, on
 * the built files and on lint's own wording, and a change to one of them has to be carried through
 * the others.
 */
#include "SourceMap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "StoryLint.h"

namespace {

namespace fs = std::filesystem;

// A built story (pack 2, story 7) as the build lays it out, ROOT/stories/02_007 and
// ROOT/catalogue/02_007_source.json, with the sources the map names.
const char* const kMap = R"({
  "sources": "SRC", "pack": 2, "story": 7,
  "pages": [{"page": 1, "files": {
    "Story_02_007_01_Scr.dat": {"source": "pages/01/script.txt", "lines": [
      {"line": 2, "event": "start", "id": 0, "commands": [3, 4, 5, 6]},
      {"line": 8, "event": "touched", "id": 2, "commands": [9, 10]},
      {"line": 20, "event": "start", "id": 0, "commands": [21]}]},
    "Story_02_007_01_Obj.dat": {"source": "pages/01/objects.txt", "lines": [
      {"line": 3, "object": "ball", "id": 1}]},
    "Story_02_007_01_Txt_00.dat": {"source": "pages/01/text_kana.txt", "lines": [
      {"line": 1, "block": 1}]},
    "Story_02_007_01_Page.jpg": {"source": "pages/01/page.svg"},
    "Story_02_007_01_01_Obj.png": {"source": "art/ball.svg", "picture": "ball"}}}]
})";

// Gives each test its own copy of the built story, so a test may overwrite a file without
// disturbing the next one.
class SourceMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time, in one process
        // or several, out of each other's folders.
        root_ = fs::temp_directory_path() /
                ("otogi_source_map_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same process id may have left, since TearDown does
        // not run after a crash.
        fs::remove_all(root_);
        stories_ = root_ / "stories" / "02_007";
        fs::create_directories(stories_);
        fs::create_directories(root_ / "catalogue");
        fs::create_directories(root_ / "src");
        std::string map = kMap;
        // The sources' folder is known only at run time, so it is put in here. The search is
        // case-sensitive and so passes over the key "sources" to its value.
        map.replace(map.find("SRC"), 3, (root_ / "src").string());
        write(root_ / "catalogue" / "02_007_source.json", map);
        write(stories_ / "Story_02_007_01_Page.jpg", "jpeg");
        write(stories_ / "Story_02_007_01_01_Obj.png", "png");
        write(stories_ / "Story_02_007_01_Obj.dat", "1|2,240,160|6,1|8,2,-1,-1\n");
        write(stories_ / "Story_02_007_01_Scr.dat", "0|33,0|35,1|42,5,0.5|6\n2|41,1,0|35,1\n0|6\n");
        write(stories_ / "Story_02_007_01_Txt_00.dat", "さわってね\n");
        write(stories_ / "Story_02_007_01_01_Voice_01.mp3", "mp3");
    }
    void TearDown() override { fs::remove_all(root_); }

    static void write(const fs::path& path, const std::string& content) {
        // The temporary stream is closed at the end of the statement, so the content is in the
        // file before the caller goes on. Binary mode keeps the line ends as written.
        std::ofstream(path, std::ios::binary) << content;
    }
    std::string src(const std::string& name) const { return (root_ / "src" / name).string(); }

    // The findings of the story as the lint prints them with the map.
    std::vector<std::string> described(story::SourceMap& map) {
        // The returned names are dropped here: a file that did not match would show in the
        // descriptions, which would then give built places.
        map.checkAgainst(stories_.string());
        std::vector<std::string> lines;
        for (const auto& finding : story::lint(stories_.string(), 2, 7)) {
            lines.push_back(map.describe(finding, stories_.string()));
        }
        return lines;
    }

    fs::path root_, stories_;
};

TEST_F(SourceMapTest, IsFoundBesideTheBuildsStories) {
    EXPECT_EQ(story::SourceMap::findFor(stories_.string(), 2, 7),
              (root_ / "catalogue" / "02_007_source.json").string());
    EXPECT_EQ(story::SourceMap::findFor(stories_.string() + "/", 2, 7),
              (root_ / "catalogue" / "02_007_source.json").string());
    // The folder is named 02_007, so asking for story 8 must find nothing although a map lies in
    // the catalogue.
    EXPECT_EQ(story::SourceMap::findFor(stories_.string(), 2, 8), "") << "another story's folder";
    // The name fits and root_/catalogue lies just as near as for the real folder; only the parent,
    // which is not called stories, makes the difference.
    fs::create_directories(root_ / "elsewhere" / "02_007");
    EXPECT_EQ(story::SourceMap::findFor((root_ / "elsewhere" / "02_007").string(), 2, 7), "")
        << "not a folder of a build's stories/";
}

TEST_F(SourceMapTest, RefusesAMapItCannotUse) {
    std::string error;
    story::SourceMap map;
    // This map exists and is well formed, but it is for story 7 and is asked for as story 8.
    EXPECT_FALSE(map.load((root_ / "catalogue" / "02_007_source.json").string(), 2, 8, &error));
    EXPECT_NE(error.find("is the source map of pack 2 story 7"), std::string::npos) << error;
    // Valid JSON without the rest of a map, so the refusal is about the content and not the
    // syntax.
    write(root_ / "bad.json", "{\"pack\": 2}");
    EXPECT_FALSE(map.load((root_ / "bad.json").string(), 2, 7, &error));
    EXPECT_NE(error.find("is not a source map"), std::string::npos) << error;
    EXPECT_FALSE(map.load((root_ / "none.json").string(), 2, 7, &error));
    EXPECT_NE(error.find("cannot read the source map"), std::string::npos) << error;
}

TEST_F(SourceMapTest, FindingsNameTheSourceLineAndTheAuthorsNames) {
    story::SourceMap map;
    std::string error;
    ASSERT_TRUE(map.load(story::SourceMap::findFor(stories_.string(), 2, 7), 2, 7, &error))
        << error;
    const std::string script = src("pages/01/script.txt");
    // The command's own line, not its event's; the event, object and command by name; the
    // first line of a repeated event told in the source too.
    std::vector<std::string> want = {
        script + ":5: event start: command show names object 5, which is not on the page "
                 "[Story_02_007_01_Scr.dat:1]",
        script + ":10: event touched is a touch-action event (object ball) but command text "
                 "waits: it must end by itself [Story_02_007_01_Scr.dat:2]",
        script + ":20: event start defined again (first on line 2): this line is never used "
                 "[Story_02_007_01_Scr.dat:3]",
    };
    EXPECT_EQ(described(map), want);

    // A file as a whole, a file it has no source for, names it does not know.
    using story::Finding;
    // The "d" is the story's folder, which appears in the text only when the built file has no
    // source, as for the BGM file below.
    EXPECT_EQ(map.describe(Finding{"Story_02_007_01_Page.jpg", 0, "page picture is missing"}, "d"),
              src("pages/01/page.svg") +
                  ":0: page picture is missing [Story_02_007_01_Page.jpg:0]");
    EXPECT_EQ(map.describe(Finding{"Story_02_007_01_01_Obj.png", 0, "unreadable"}, "d"),
              src("art/ball.svg") + ":0: picture ball: unreadable [Story_02_007_01_01_Obj.png:0]");
    EXPECT_EQ(map.describe(Finding{"Story_02_007_01_BGM.mp3", 0, "missing"}, "d"),
              "d/Story_02_007_01_BGM.mp3:0: missing");
    EXPECT_EQ(map.describe(Finding{"Story_02_007_01_Scr.dat", 2,
                                   "event 9: command 99 starts event 7, outside "
                                   "Story_02_007_01_Txt_00.dat",
                                   0},
                           "d"),
              script + ":8: event 9: command 99 starts event 7, outside pages/01/text_kana.txt "
                       "[Story_02_007_01_Scr.dat:2]");
}

TEST_F(SourceMapTest, AFileBuiltSinceKeepsItsBuiltPlaces) {
    // Adds a fourth line to a script for which the map has three. The first three lines are
    // unchanged, yet findings on them must keep their built places too.
    write(stories_ / "Story_02_007_01_Scr.dat",
          "0|33,0|35,1|42,5,0.5|6\n2|41,1,0|35,1\n0|6\n1|6\n");
    story::SourceMap map;
    std::string error;
    ASSERT_TRUE(map.load(story::SourceMap::findFor(stories_.string(), 2, 7), 2, 7, &error))
        << error;
    EXPECT_EQ(map.checkAgainst(stories_.string()),
              std::vector<std::string>{"Story_02_007_01_Scr.dat"});
    auto findings = story::lint(stories_.string(), 2, 7);
    // Without a finding the loop below would pass without comparing anything.
    ASSERT_FALSE(findings.empty());
    for (const auto& finding : findings) {
        EXPECT_EQ(map.describe(finding, stories_.string()),
                  story::formatFinding(finding, stories_.string()));
    }
}

} // namespace
