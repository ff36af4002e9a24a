/*
 * Exercises name lookup and file reading through the shared FileUtils instance, against real files
 * on disk. A test writes files below a temporary root, may adjust the search settings, then asks
 * for a name and compares the path or the bytes that come back. Many files hold their own location
 * as text, so the contents tell which copy was found. The settings belong to the shared instance,
 * so they are set before the lookup they should affect.
 */
#include "engine/FileUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using engine::FileUtils;

namespace {

// Creates the missing parent folders first, since ofstream does not. Binary mode and the string's
// own length keep NUL bytes and newlines unchanged, and the stream closes on return, so the data
// is on disk before the next lookup.
void writeFile(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << contents;
}

// Each test gets a fresh resource tree and leaves the shared instance as it found it.
class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id plus test name keeps test processes running side by side out of each other's
        // trees.
        root_ = fs::temp_directory_path() /
                ("otogi-fileutils-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a tree left by an interrupted run could otherwise supply
        // stray matches.
        fs::remove_all(root_);
        fs::create_directories(root_);
        // Must come before the setters below, or the copy would hold the test's own settings.
        saved_ = fu();
        fu().setResourceRoot(root_.string());
        fu().setSearchPaths({"a", "b"});
        fu().setSearchResolutionsOrder({"hd", "sd"});
    }
    void TearDown() override {
        fu() = saved_;
        fs::remove_all(root_);
    }
    static FileUtils& fu() { return FileUtils::instance(); }

    fs::path root_;
    FileUtils saved_;
};

TEST_F(FileUtilsTest, LookupOrderPrefersResolutionThenSearchPathThenRoot) {
    // The same name at every level; removing the winner each time must hand the lookup to
    // the next level, in exactly this order (search path outer, resolution inner).
    const std::vector<std::string> levels = {"a/hd", "a/sd", "b/hd", "b/sd", "a", "b", ""};
    // Each file contains its level, so the read further down also proves which copy was opened.
    for (const auto& level : levels) {
        writeFile(root_ / level / "pic.png", level);
    }
    for (const auto& level : levels) {
        SCOPED_TRACE("expected winner: '" + level + "'");
        std::string full = fu().fullPathForFilename("pic.png");
        EXPECT_EQ(fs::path(full), root_ / level / "pic.png");
        EXPECT_EQ(fu().getStringFromFile("pic.png"), level);
        fs::remove(root_ / level / "pic.png");
    }
    // With all seven copies removed, the lookup reports failure as an empty string.
    EXPECT_EQ(fu().fullPathForFilename("pic.png"), "");
}

TEST_F(FileUtilsTest, AScaledOutputPrefersTheDoubleDensityFolderOfEachResolution) {
    writeFile(root_ / "a" / "hd-2x" / "pic.png", "hd 2x");
    writeFile(root_ / "a" / "hd" / "pic.png", "hd");
    writeFile(root_ / "a" / "sd" / "only.png", "sd");
    struct Case {
        float scale;
        const char* name;
        const char* winner;
        float pixelsPerPoint;
    } cases[] = {
        {1.0f, "pic.png", "a/hd/pic.png", 1},    // at design size the plain set
        {2.0f, "pic.png", "a/hd-2x/pic.png", 2}, // scaled: the sharper one
        {1.5f, "pic.png", "a/hd-2x/pic.png", 2}, // any scale above 1
        {2.0f, "only.png", "a/sd/only.png", 1},  // none drawn at 2x: the plain one
    };
    // The file called only.png exists solely in the plain sd folder, so at scale 2 the lookup
    // passes hd and both 2x folders and still reports 1 pixel per point.
    for (const Case& c : cases) {
        fu().setOutputScale(c.scale);
        std::string full = fu().fullPathForFilename(c.name);
        EXPECT_EQ(fs::path(full), root_ / c.winner) << c.scale << " " << c.name;
        EXPECT_EQ(FileUtils::pixelsPerPoint(full), c.pixelsPerPoint) << full;
    }
    fu().setOutputScale(1);
}

TEST_F(FileUtilsTest, NestedNamesAndDirectoriesWithTheName) {
    // A directory of that name is not a match; the lookup goes on to the next level.
    fs::create_directories(root_ / "a/hd/pages/p1.json");
    writeFile(root_ / "b/sd/pages/p1.json", "b/sd");
    EXPECT_EQ(fs::path(fu().fullPathForFilename("pages/p1.json")), root_ / "b/sd/pages/p1.json");
    EXPECT_FALSE(fu().isFileExist("pages"));
}

TEST_F(FileUtilsTest, RootWithTrailingSlashJoinsCleanly) {
    writeFile(root_ / "a/sd/x.txt", "x");
    fu().setResourceRoot(root_.string() + "/");
    fu().setSearchPaths({"a/"});
    fu().setSearchResolutionsOrder({"sd/"});
    // Compares strings, not fs::path values: path comparison treats "a//sd" and "a/sd" as equal
    // and would hide a doubled slash.
    EXPECT_EQ(fu().fullPathForFilename("x.txt"), root_.string() + "/a/sd/x.txt");
}

TEST_F(FileUtilsTest, AbsoluteNamesAreTakenAsTheyAre) {
    // A decoy: a lookup that glued "/pic.png" onto the root would find this file.
    writeFile(root_ / "pic.png", "root");
    writeFile(root_ / "elsewhere/pic.png", "elsewhere");
    std::string absolute = (root_ / "elsewhere/pic.png").string();
    EXPECT_EQ(fu().fullPathForFilename(absolute), absolute);
    EXPECT_EQ(fu().getStringFromFile(absolute), "elsewhere");
    // A missing absolute name is not searched for under the roots.
    EXPECT_EQ(fu().fullPathForFilename((root_ / "missing/pic.png").string()), "");
    EXPECT_EQ(fu().fullPathForFilename("/pic.png"), "");
}

TEST_F(FileUtilsTest, MissingFile) {
    // Starts as true so that the later false can only come from the call; the second read resets
    // it for the same reason.
    bool ok = true;
    EXPECT_EQ(fu().fullPathForFilename("nothing.png"), "");
    EXPECT_FALSE(fu().isFileExist("nothing.png"));
    EXPECT_TRUE(fu().getFileData("nothing.png", &ok).empty());
    EXPECT_FALSE(ok);
    ok = true;
    EXPECT_EQ(fu().getStringFromFile("nothing.png", &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(fu().fullPathForFilename(""), "");
}

TEST_F(FileUtilsTest, BinaryDataComesBackWhole) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes.push_back(static_cast<char>(i));
    }
    // The explicit length 7 keeps the embedded and trailing NULs, at which a plain C string would
    // stop.
    bytes += std::string("\0\0tail\0", 7);
    // Larger than one read, so the loop that reads to the end is exercised.
    for (int i = 0; i < 12; ++i) {
        // Doubles the data up to 8416 bytes in five rounds, then adds 8000 in each of the other
        // seven, which makes 64416 bytes.
        bytes += bytes.substr(0, 8000);
    }
    writeFile(root_ / "b/blob.bin", bytes);

    bool ok = false;
    std::vector<uint8_t> data = fu().getFileData("blob.bin", &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(data.size(), bytes.size());
    // Where char is signed, byte 255 reads as -1 and would not equal the uint8_t 255 without the
    // cast.
    EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.begin(),
                           [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }));
    EXPECT_EQ(fu().getStringFromFile("blob.bin"), bytes);
}

TEST_F(FileUtilsTest, EmptyFileIsReadNotMissing) {
    writeFile(root_ / "empty.txt", "");
    // Starts as false, because empty data alone looks the same as a missing file; only the flag
    // tells them apart.
    bool ok = false;
    EXPECT_TRUE(fu().getFileData("empty.txt", &ok).empty());
    EXPECT_TRUE(ok);
}

TEST_F(FileUtilsTest, WritablePathIsCreatedAndNeverSearched) {
    // Several missing levels, so the setter has to create the parents too.
    fs::path dir = root_ / "downloads/deep/er";
    fu().setWritablePath(dir.string());
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(fu().writablePath(), dir.string() + "/");
    // A slash that is already there must not be doubled.
    fu().setWritablePath(dir.string() + "/");
    EXPECT_EQ(fu().writablePath(), dir.string() + "/");

    // The folder lies inside the resource root, yet the bare name must not find the file; only the
    // full path does.
    writeFile(dir / "book.zip", "z");
    EXPECT_EQ(fu().fullPathForFilename("book.zip"), "");
    EXPECT_EQ(fu().fullPathForFilename(fu().writablePath() + "book.zip"),
              fu().writablePath() + "book.zip");
}

} // namespace
