// The story's data as a reading starts (its page count, the page and the story flags of a
// reading left before its end) and the record that lets a reader continue later.
#include "scene/StoryScene.h"

#include <algorithm>

#include "database/Statement.h"
#include "general/StoryDataFile.h"

namespace scene {

bool StoryScene::isStorySuspendedData(int packID, int taleID) {
    return database::queryInt(database::formatSql(
               "SELECT COUNT(story_id) as count FROM d_story_suspended_data WHERE pack_id=%d "
               "AND story_id=%d ",
               packID, taleID)) >= 1;
}

int StoryScene::loadTaleData(int packID, int taleID, bool resume) {
    pageCount_ = loadTalePageMax(packID, taleID);
    int page = 1;
    if (resume) {
        page = loadStorySuspendedData(packID, taleID);
    } else {
        clearTaleFlags();
    }
    // A record is used once: reading on writes a new one if the reader leaves again.
    database::execute(database::formatSql(
        "DELETE FROM d_story_suspended_data WHERE pack_id=%d AND story_id=%d ", packID, taleID));
    database::execute(database::formatSql(
        "DELETE FROM d_suspended_storyflg WHERE pack_id=%d AND story_id=%d ", packID, taleID));
    return page;
}

int StoryScene::loadTalePageMax(int packID, int taleID) {
    const std::vector<int> rows = database::queryIntList(database::formatSql(
        "SELECT total_pages FROM s_story WHERE pack_id=%d AND story_id=%d ", packID, taleID));
    if (rows.empty() || rows.back() < 1) {
        return 1;
    }
    // The catalogue's count, within what page file names can number.
    return std::min(rows.back(), general::StoryDataFile::kMaxFileNumber);
}

int StoryScene::loadStorySuspendedData(int packID, int taleID) {
    const std::vector<int> rows = database::queryIntList(database::formatSql(
        "SELECT page FROM d_story_suspended_data WHERE pack_id=%d AND story_id=%d ", packID,
        taleID));
    const int page = rows.empty() || rows.back() < 1 ? 1 : rows.back();
    clearTaleFlags();
    for (int flag : database::queryIntList(database::formatSql(
             "SELECT flg_id FROM d_suspended_storyflg WHERE pack_id=%d AND story_id=%d ", packID,
             taleID))) {
        if (flag >= 1 && flag <= kTaleFlagCount) {
            taleFlags_[size_t(flag)] = true;
        }
    }
    return page;
}

void StoryScene::clearTaleFlags() {
    taleFlags_.fill(false);
}

bool StoryScene::recordStorySuspended() {
    const int page = currentPage();
    if (page == 1) {
        return true;
    }
    bool ok = database::execute(database::formatSql(
        "INSERT OR REPLACE INTO d_story_suspended_data (pack_id, story_id, page) values (%d, %d, "
        "%d)",
        packID_, taleID_, page));
    for (int flag = 1; flag <= kTaleFlagCount; ++flag) {
        if (taleFlags_[size_t(flag)]) {
            ok = database::execute(database::formatSql(
                     "INSERT OR REPLACE INTO d_suspended_storyflg (pack_id, story_id, flg_id) "
                     "values (%d, %d, %d)",
                     packID_, taleID_, flag)) &&
                 ok;
        }
    }
    return ok;
}

} // namespace scene
