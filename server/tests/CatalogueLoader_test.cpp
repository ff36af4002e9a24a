// Loading the content directory: what a good one yields, and that each kind of mistake a
// publisher can make is refused with a message that names it.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "ServerTestSupport.h"

namespace {

using namespace servertest;
using nlohmann::json;

// The expected numbers describe the files of content-basic, so adding or removing a file there
// means changing them here too.
TEST(CatalogueLoader, ReadsTheTestContent) {
    server::Diagnostics d;
    auto c = server::loadCatalogue(testData() / "content-basic", d);
    // A fatal assertion, because everything below dereferences c. The message checks for an empty
    // list first, since front() on an empty vector is undefined.
    ASSERT_TRUE(c) << (d.errors.empty() ? "" : d.errors.front());

    ASSERT_EQ(c->stories.size(), 2u);
    const server::Story& s = c->stories[0]; // sorted: 1/1 first
    EXPECT_EQ(s.story, 1);
    EXPECT_EQ(s.files.pages, 2);
    // One entry for each page, also for a page without objects: page 1 has two, page 2 has none,
    // and the 0 keeps the index in step with the page.
    EXPECT_EQ(s.files.objectsPerPage, (std::vector<int>{2, 0}));
    EXPECT_EQ(s.files.music, 1);
    // Effects and voices are counted once per number, not once per language, whereas served counts
    // files. So this 1 becomes 2 in the sum below, and the voices 1 + 2 become 6.
    EXPECT_EQ(s.files.effects, 1);
    EXPECT_EQ(s.files.voicesPerPage, (std::vector<int>{1, 2}));
    // 6 per page, 2 objects, 1 music, 2 effects, 2 x 3 voices, and the thumbnail.
    EXPECT_EQ(s.files.served.size(), 12u + 2 + 1 + 2 + 6 + 1);
    EXPECT_EQ(s.window.start, "20240101T000000");
    EXPECT_EQ(s.window.end, server::kLatestTimeStamp);

    // The thumbnail of 1/2 is found under its device name.
    const server::Story& t = c->stories[1];
    // Checked fatally first, because at() throws when the key is absent.
    ASSERT_TRUE(t.files.served.count("720_1280/thumb.png"));
    EXPECT_EQ(t.files.served.at("720_1280/thumb.png").filename(), "story_1_2_thumb.png");

    // A sticker without a size takes its picture's.
    EXPECT_EQ(c->stickers[0].width, 3);
    EXPECT_EQ(c->stickers[0].height, 2);
    EXPECT_EQ(c->stickers[1].width, 120);

    // The stray file is mentioned, not fatal.
    ASSERT_EQ(d.warnings.size(), 1u);
    EXPECT_NE(d.warnings[0].find("README.txt"), std::string::npos);
}

TEST(CatalogueLoader, TheLatestStartedCampaignIsInForce) {
    // Campaign 1 has the open end; 2 and 3 start in the same second and 3 ends first. As time
    // passes the answer therefore goes from none to 1, 3, 2 and back to 1.
    std::vector<server::PointCampaign> campaigns = {
        {1, 10, {"20240101T000000", server::kLatestTimeStamp}},
        {2, 50, {"20240810T000000", "20240816T235959"}},
        {3, 70, {"20240810T000000", "20240811T235959"}},
    };
    // One second before the first start nothing is in force, and the result is a null pointer
    // rather than some default campaign.
    EXPECT_EQ(server::campaignInForce(campaigns, "20231231T235959"), nullptr);
    EXPECT_EQ(server::campaignInForce(campaigns, "20240809T235959")->id, 1);
    EXPECT_EQ(server::campaignInForce(campaigns, "20240810T000000")->id, 3); // tie: higher id
    // Campaign 3 ended with 11 August, so the tie is gone. Of the two still running, 2 started
    // later than 1 and wins.
    EXPECT_EQ(server::campaignInForce(campaigns, "20240812T000000")->id, 2);
    // The end second still belongs to the window; one second later only campaign 1 is left.
    EXPECT_EQ(server::campaignInForce(campaigns, "20240816T235959")->id, 2);
    EXPECT_EQ(server::campaignInForce(campaigns, "20240817T000000")->id, 1);
}

// One broken content directory: the test content with one change.
struct Breakage {
    // Also becomes the name of the test, with everything but letters and digits turned into
    // underscores. GoogleTest needs those names to be unique, so two rows must not differ in
    // punctuation alone.
    const char* what;
    // Gets the parsed catalogue.json and changes it in place, before it is written back.
    std::function<void(json&)> editCatalogue;
    // Gets the root of the content directory, after the changed catalogue has been written.
    std::function<void(const fs::path&)> editFiles;
    const char* message; // must appear in one of the errors
};

// Rows that change only one side pass this or keepCatalogue for the other, because calling an
// empty std::function throws.
void noFiles(const fs::path&) {}
void keepCatalogue(json&) {}

// Returns a reference into the caller's document, so that assignments and erase() act on it. The
// index is the position in the catalogue, which is why the messages say stories[1], although the
// loaded and sorted result has 1/1 at index 0.
json& story11(json& c) {
    return c["stories"][1];
} // the catalogue lists 1/2 first

const Breakage kBreakages[] = {
    {"unknown member", [](json& c) { story11(c)["strat"] = "2024-01-01"; }, noFiles,
     "stories[1]: unknown member \"strat\""},
    {"missing pack", [](json& c) { story11(c).erase("pack"); }, noFiles,
     "stories[1]: \"pack\" is missing"},
    {"story number too large", [](json& c) { story11(c)["story"] = 1000; }, noFiles,
     "stories[1].story: must be between 1 and 999"},
    {"fractional number", [](json& c) { story11(c)["region"] = 1.5; }, noFiles,
     "stories[1].region: must be a whole number"},
    {"duplicate story", [](json& c) { c["stories"][0]["story"] = 1; }, noFiles,
     "story 1/1 appears twice"},
    {"bar in a text", [](json& c) { story11(c)["texts"]["en"]["title"] = "Momo|taro"; }, noFiles,
     "stories[1].texts.en.title: must not contain \"|\""},
    {"line break in a text",
     [](json& c) { story11(c)["texts"]["ja"]["endComment"] = "おしまい\nまたね"; }, noFiles,
     "stories[1].texts.ja.endComment: must not contain line breaks"},
    {"empty title", [](json& c) { story11(c)["texts"]["en"]["title"] = ""; }, noFiles,
     "stories[1].texts.en.title: must not be empty"},
    {"unknown language", [](json& c) { story11(c)["texts"]["fr"] = json::object(); }, noFiles,
     "stories[1].texts: unknown member \"fr\""},
    {"not a date", [](json& c) { story11(c)["start"] = "2024/01/01"; }, noFiles,
     "stories[1].start: \"2024/01/01\" is not a date"},
    {"no such day", [](json& c) { story11(c)["end"] = "2023-02-29"; }, noFiles,
     "\"2023-02-29\" is not a date"},
    {"window ends before it starts", [](json& c) { story11(c)["end"] = "2023-12-31"; }, noFiles,
     "stories[1]: \"end\" lies before \"start\""},
    {"unknown tag",
     [](json& c) {
         // Two numbers in braces become the JSON array [1,7]. Tag 1 exists, so only 7 can be
         // complained about.
         story11(c)["tags"] = {1, 7};
     },
     noFiles, "story 1/1 has tag 7, which \"tags\" does not list"},
    {"duplicate tag id", [](json& c) { c["tags"][1]["id"] = 1; }, noFiles,
     "tags: the same id appears twice"},
    {"recommendation of an unknown story", [](json& c) { c["recommended"][0]["story"] = 9; },
     noFiles, "recommendation 1 names story 1/9"},
    {"news without a start", [](json& c) { c["news"][0].erase("start"); }, noFiles,
     "news[0]: \"start\" is missing"},
    {"news link that is not a web address",
     [](json& c) { c["news"][0]["texts"]["en"]["link"] = "javascript:alert(1)"; }, noFiles,
     "news[0].texts.en.link: must be an http:// or https:// address"},
    {"unknown reading rule", [](json& c) { c["readingPoints"][0]["rule"] = "always"; }, noFiles,
     "readingPoints[0].rule: must be"},
    {"story folder missing", keepCatalogue,
     [](const fs::path& d) { fs::remove_all(d / "stories" / "01_002"); },
     "stories/01_002: the story folder is missing"},
    {"no thumbnail", keepCatalogue,
     [](const fs::path& d) { fs::remove(d / "stories/01_001/thumb.png"); },
     "stories/01_001: no thumbnail"},
    {"page without its script", keepCatalogue,
     [](const fs::path& d) { fs::remove(d / "stories/01_001/Story_01_001_02_Scr.dat"); },
     "stories/01_001: missing Story_01_001_02_Scr.dat"},
    {"page without a text variant", keepCatalogue,
     [](const fs::path& d) { fs::remove(d / "stories/01_001/Story_01_001_01_Txt_01.dat"); },
     "stories/01_001: missing Story_01_001_01_Txt_01.dat"},
    {"gap in the pages", keepCatalogue,
     [](const fs::path& d) {
         // Story 1/2 has a single page picture. Renaming it from 01 to 02 leaves a numbering that
         // starts with a hole, where deleting it would leave no numbering at all.
         fs::rename(d / "stories/01_002/Story_01_002_01_Page.jpg",
                    d / "stories/01_002/Story_01_002_02_Page.jpg");
     },
     "stories/01_002: page pictures: number 1 is missing"},
    {"gap in the object pictures", keepCatalogue,
     [](const fs::path& d) { fs::remove(d / "stories/01_001/Story_01_001_01_01_Obj.png"); },
     "object pictures of page 1: number 1 is missing"},
    {"an English effect is missing", keepCatalogue,
     [](const fs::path& d) { fs::remove(d / "stories/01_001/Story_01_001_01_SE_02.mp3"); },
     "sound effects: 1 in Japanese (_SE_01) but 0 in English"},
    {"a Japanese voice is missing", keepCatalogue,
     [](const fs::path& d) { fs::remove(d / "stories/01_001/Story_01_001_02_02_Voice_01.mp3"); },
     "voices of page 2: 1 in Japanese (_Voice_01) but 2 in English"},
    {"a file of another story", keepCatalogue,
     [](const fs::path& d) {
         // The file itself is good; only the story numbers in its name disagree with the folder it
         // now lies in.
         fs::copy_file(d / "stories/01_001/Story_01_001_01_Scr.dat",
                       d / "stories/01_002/Story_01_001_01_Scr.dat");
     },
     "stories/01_002: Story_01_001_01_Scr.dat belongs to another story"},
    {"a voice for a page that has no picture", keepCatalogue,
     [](const fs::path& d) {
         // Any file would do as the source, since the row is about the name: a voice for page 2 in
         // a story whose only picture is that of page 1.
         fs::copy_file(d / "stories/01_002/Story_01_002_01_Scr.dat",
                       d / "stories/01_002/Story_01_002_02_01_Voice_01.mp3");
     },
     "stories/01_002: files for page 2, which has no page picture"},
    {"sticker picture missing", keepCatalogue,
     [](const fs::path& d) { fs::remove(d / "seals/seal_2.png"); },
     "seals/seal_2.png: the picture of sticker 2 is missing"},
    {"sticker picture that is no PNG", keepCatalogue,
     [](const fs::path& d) {
         // The target already exists, and without overwrite_existing copy_file reports an error
         // instead of replacing it. The source is a short text, so the name ends in .png but the
         // content is no picture.
         fs::copy_file(d / "stories/01_001/Story_01_001_01_Scr.dat", d / "seals/seal_1.png",
                       fs::copy_options::overwrite_existing);
     },
     "seals/seal_1.png: not a PNG picture"},
};

class BrokenContent : public ::testing::TestWithParam<Breakage> {};

// Each row breaks a directory assembled in its own temporary place, so rows do not affect one
// another and can run in any order.
TEST_P(BrokenContent, IsRefusedWithItsReason) {
    const Breakage& b = GetParam();
    TempDir temp;
    const fs::path dir = temp.path() / "content";
    ASSERT_TRUE(assembleContent({"content-basic"}, dir));
    std::string text;
    ASSERT_TRUE(server::readFile(dir / "catalogue.json", text));
    json catalogue = json::parse(text);
    b.editCatalogue(catalogue);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the loader reads it. Writing JSON back keeps the order of arrays, so stories[1]
    // is still 1/1.
    std::ofstream(dir / "catalogue.json") << catalogue.dump(2);
    b.editFiles(dir);

    server::Diagnostics d;
    EXPECT_FALSE(server::loadCatalogue(dir, d));
    std::string all;
    for (const std::string& e : d.errors) {
        all += e + "\n";
    }
    // One change may lead to several errors, so the wanted text is searched for in all of them
    // together. It is a part of a message, not necessarily the whole.
    EXPECT_NE(all.find(b.message), std::string::npos) << "wanted: " << b.message << "\ngot:\n"
                                                      << all;
}

INSTANTIATE_TEST_SUITE_P(Breakages, BrokenContent, ::testing::ValuesIn(kBreakages),
                         [](const ::testing::TestParamInfo<Breakage>& info) {
                             std::string name = info.param.what;
                             for (char& c : name) {
                                 // The cast matters: isalnum is undefined for negative values,
                                 // which a plain char can hold.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

// A built story that the catalogue forgot is served by no one: the loader says so, and
// still serves the rest. Folders that are no story are not mistaken for one.
TEST(CatalogueLoader, ReportsABuiltStoryWithoutItsRecord) {
    TempDir temp;
    const fs::path dir = temp.path() / "content";
    ASSERT_TRUE(assembleContent({"content-basic"}, dir));
    // A complete story under a number that the catalogue does not list.
    fs::copy(dir / "stories" / "01_002", dir / "stories" / "01_009", fs::copy_options::recursive);
    // Two decoys: a folder whose name is no story number, and below it a plain file whose name is
    // one. Neither may add a warning.
    fs::create_directory(dir / "stories" / "drafts");
    std::ofstream(dir / "stories" / "02_003") << "a file, not a story folder";

    server::Diagnostics d;
    auto c = server::loadCatalogue(dir, d);
    ASSERT_TRUE(c) << (d.errors.empty() ? "" : d.errors.front());
    EXPECT_EQ(c->stories.size(), 2u);
    std::vector<std::string> aboutStories;
    // The test content brings a warning of its own, for its stray README.txt, so only the warnings
    // about missing records are counted.
    for (const std::string& w : d.warnings) {
        if (w.find("has no record") != std::string::npos) {
            aboutStories.push_back(w);
        }
    }
    ASSERT_EQ(aboutStories.size(), 1u);
    EXPECT_EQ(aboutStories[0],
              "stories/01_009: a built story that catalogue.json has no record of: it is not "
              "served");
}

// Three stages, each reached only when the one before is passed: the file can be read, it parses,
// and its top level is an object. Each failure ends the load, hence exactly one error.
TEST(CatalogueLoader, RefusesFilesThatAreNoCatalogue) {
    TempDir temp;
    server::Diagnostics d;
    EXPECT_FALSE(server::loadCatalogue(temp.path(), d));
    ASSERT_EQ(d.errors.size(), 1u);
    EXPECT_NE(d.errors[0].find("cannot read"), std::string::npos);

    std::ofstream(temp.path() / "catalogue.json") << "{\"stories\": [";
    // Emptied before each load, so that the count below is that of this load alone.
    d = {};
    EXPECT_FALSE(server::loadCatalogue(temp.path(), d));
    ASSERT_EQ(d.errors.size(), 1u);
    EXPECT_NE(d.errors[0].find("not valid JSON"), std::string::npos);

    // Opening the stream truncates the file, so nothing of the broken text above remains.
    std::ofstream(temp.path() / "catalogue.json") << "[]";
    d = {};
    EXPECT_FALSE(server::loadCatalogue(temp.path(), d));
    ASSERT_EQ(d.errors.size(), 1u);
    EXPECT_NE(d.errors[0].find("must be an object"), std::string::npos);
}

TEST(CatalogueLoader, ReportsEveryProblemInOneRun) {
    TempDir temp;
    const fs::path dir = temp.path() / "content";
    ASSERT_TRUE(assembleContent({"content-basic"}, dir));
    std::string text;
    ASSERT_TRUE(server::readFile(dir / "catalogue.json", text));
    json c = json::parse(text);
    // Three unrelated mistakes: an unknown member in a story, a link of the wrong kind in the
    // news, and further down a missing sticker picture.
    c["stories"][1]["strat"] = 1;
    c["news"][0]["texts"]["en"]["link"] = "file:///etc/passwd";
    std::ofstream(dir / "catalogue.json") << c.dump();
    fs::remove(dir / "seals/seal_1.png");

    server::Diagnostics d;
    EXPECT_FALSE(server::loadCatalogue(dir, d));
    // An exact count: fewer would mean that the loader stopped early or skipped the files once the
    // catalogue had errors, more that one mistake was reported twice.
    EXPECT_EQ(d.errors.size(), 3u);
}

} // namespace
