/*
 * Plays a story straight from a folder of its files. prepare counts the pages, links the files
 * into the writable directory and writes the database rows the story needs; scene then builds the
 * story scene from the pack, story and page that prepare stored, so it must follow a successful
 * prepare. Leaving the story ends the application.
 */
#include "StoryPreview.h"

#include <filesystem>

#include "database/Statement.h"
#include "engine/Application.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "general/StoryDataFile.h"
#include "scene/StoryScene.h"

namespace host {
namespace fs = std::filesystem;

// A page counts when any one of its three files exists, and the count stops at the first gap: with
// files for pages 1, 2 and 4 the result is 2.
int StoryPreview::countPages(const std::string& dir, int pack, int story) {
    using general::StoryDataFile;
    int page = 0;
    for (;;) {
        int next = page + 1;
        bool any = false;
        for (const std::string& name : {StoryDataFile::pagePictureFileName(pack, story, next),
                                        StoryDataFile::objectListFileName(pack, story, next),
                                        StoryDataFile::scriptFileName(pack, story, next)}) {
            any = any || fs::exists(fs::path(dir) / name);
        }
        if (!any) {
            return page;
        }
        page = next;
    }
}

// error must point to a string, as each failure writes to it.
bool StoryPreview::prepare(const std::string& dir, int pack, int story, int page, std::string* error) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        *error = "not a folder: " + dir;
        return false;
    }
    pageCount_ = countPages(dir, pack, story);
    if (pageCount_ == 0) {
        char name[64];
        std::snprintf(name, sizeof name, "Story_%02d_%03d_01_*", pack, story);
        *error = "no page of the story in " + dir + " (looked for " + name + ")";
        return false;
    }
    if (page > pageCount_) {
        *error = "the story has " + std::to_string(pageCount_) + " pages, not " + std::to_string(page);
        return false;
    }
    pack_ = pack;
    story_ = story;
    page_ = page;

    // Every file of the folder, linked (not copied: an author's edit shows at once).
    const fs::path writable = engine::FileUtils::instance().writablePath();
    // A relative link target is resolved from the link's own folder, so the source path is made
    // absolute first.
    const fs::path source = fs::absolute(dir);
    int linked = 0;
    for (const auto& entry : fs::directory_iterator(source, ec)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        fs::path target = writable / entry.path().filename();
        // exists follows a link and is false when its target is gone, so links are tested for
        // separately; a name left in place would make create_symlink fail.
        if (fs::is_symlink(target) || fs::exists(target)) {
            fs::remove(target, ec);
        }
        fs::create_symlink(entry.path(), target, ec);
        if (ec) {
            *error = "cannot link " + entry.path().string() + ": " + ec.message();
            return false;
        }
        ++linked;
    }

    // What the catalogue would have said, and a left reading when asked for a later page.
    database::execute(database::formatSql("INSERT OR REPLACE INTO s_story (pack_id, story_id, "
                                          "total_pages, open, data_downloaded) VALUES (%d, %d, %d, 1, 1)",
                                          pack, story, pageCount_));
    // Rows of an earlier reading go first, so its page and flags do not carry over into this
    // preview.
    database::execute(database::formatSql(
        "DELETE FROM d_story_suspended_data WHERE pack_id=%d AND story_id=%d", pack, story));
    database::execute(database::formatSql(
        "DELETE FROM d_suspended_storyflg WHERE pack_id=%d AND story_id=%d", pack, story));
    // Page 1 leaves no row, in step with scene, which passes page_ > 1 as the last argument.
    if (page > 1) {
        database::execute(database::formatSql(
            "INSERT INTO d_story_suspended_data (pack_id, story_id, page) VALUES (%d, %d, %d)", pack,
            story, page));
    }
    engine::log("story preview: %d files of pack %d story %d (%d pages) from %s, page %d", linked,
                pack, story, pageCount_, source.c_str(), page);
    return true;
}

engine::Ptr<engine::Scene> StoryPreview::scene() const {
    // The preview has no map to go back to: when the story is left, the preview is over.
    scene::StoryScene::setReturnSceneFactory([](const std::vector<std::string>& parameters) {
        engine::log("story preview: the story was left%s; the preview ends",
                    parameters.size() > 2 && parameters[2] == "1" ? " at its end" : "");
        engine::Application::requestQuit();
        // No scene to give: the quit requested above ends the run.
        return engine::Ptr<engine::Scene>();
    });
    return scene::StoryScene::scene(pack_, story_, 0, false, page_ > 1);
}

} // namespace host
