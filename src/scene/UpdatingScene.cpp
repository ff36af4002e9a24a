/*
 * Fetches the update list from the server, writes it into the local database and then opens the
 * title or the story map. The path is a chain of callbacks: pending placement reports are sent,
 * the list is requested, updateTables() stores the answer in one transaction, the resources are
 * fetched, and openNextScene() leaves. A failed request or resource run shows an error that
 * retries from the start, while a storage error goes on with what the device has. The server time
 * is the shared thread between runs: it is sent with the request and replaced only once the
 * records are committed.
 */
#include "scene/UpdatingScene.h"

#include <cinttypes>
#include <optional>
#include <string_view>
#include <utility>

#include "audio/CustomAudioEngine.h"
#include "database/Database.h"
#include "database/Statement.h"
#include "database/StatementCache.h"
#include "engine/Actions.h"
#include "engine/Animation.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/Sprite.h"
#include "engine/TextureCache.h"
#include "engine/Transition.h"
#include "general/DayChange.h"
#include "general/Language.h"
#include "general/LocalizedString.h"
#include "general/Screen.h"
#include "general/ServerText.h"
#include "layer/seal/SealReportOutbox.h"
#include "platform/Host.h"
#include "platform/PlatformInterface1.h"
#include "platform/ServerDomain.h"
#include "scene/ResourceDownloader.h"
#include "scene/StorySelectionScene.h"
#include "scene/TitleScene.h"

namespace scene {

namespace {

// Sent back to the server as the starting point of the next update, so it must never be newer than
// the records in the database.
constexpr const char* kKeyServerTime = "UDKeyLastUpdateServerTime";
constexpr const char* kKeyFirstLaunch = "UDKeyFirstLaunch";
constexpr const char* kKeyUserName = "UDKeyUserName";
constexpr const char* kKeyUserID = "UDKeyUserID";
constexpr const char* kKeyPlainPassword = "UDKeyUserPassword";

// Shared by every instance and empty unless set; an empty one means the built-in way is taken.
UpdatingScene::NextSceneFactory g_nextScene;
UpdatingScene::ResourceUpdateStarter g_resourceStarter;

// Writes one record: every field reaches SQLite as a bound parameter of the type its
// column has ('i' integer, 'r' real, 't' text; ?1 is field 0). A record with fewer fields
// than the statement needs is skipped with the same log line as a failing statement. Within
// a refresh the statement comes prepared from its cache; outside one (a handler called on
// its own) it is prepared for this record.
bool writeRecord(database::StatementCache* cache, std::string_view sql, const char* types,
                 const std::vector<std::string>& fields) {
    // One letter per parameter, so the length of the type string is the number of fields needed.
    // "itt" needs three: field 0 is bound to ?1 as an integer, fields 1 and 2 to ?2 and ?3 as
    // text. Further fields are ignored.
    const size_t needed = std::char_traits<char>::length(types);
    bool ok = false;
    if (fields.size() >= needed) {
        // Declared outside the choice below so that a statement prepared for this one record lives
        // until it has been stepped.
        std::optional<database::Statement> own;
        database::Statement& statement =
            cache ? cache->statement(sql) : own.emplace(std::string(sql));
        // Once the statement is invalid or a bind fails, the loop stops and the step is not run,
        // so a half-bound row is never written.
        bool bound = statement.isValid();
        for (size_t i = 0; bound && i < needed; ++i) {
            const int index = static_cast<int>(i) + 1;
            switch (types[i]) {
            case 'i':
                bound = statement.bindInt(index, general::serverInt(fields[i]));
                break;
            case 'r':
                bound = statement.bindDouble(index, general::serverDouble(fields[i]));
                break;
            default:
                bound = statement.bindText(index, fields[i]);
                break;
            }
        }
        // Only a statement that ran to its end counts as written. The caller gets false for too
        // few fields, a bad statement, a failed bind or a failed step alike.
        ok = bound && statement.step() == 101; // SQLITE_DONE
    }
    engine::log("sql:%.*s (result:%d)", static_cast<int>(sql.size()), sql.data(), ok ? 1 : 0);
    return ok;
}

// Kinds with a delete flag: a non-zero flag deletes by the key in field 0, whatever the
// other fields say; otherwise the row is inserted or replaced.
void writeOrDelete(database::StatementCache* cache, const std::vector<std::string>& fields,
                   size_t flagIndex, const std::string& table, const std::string& key,
                   std::string_view insertSql, const char* types) {
    // The flag itself must be there. In the callers below it is the field just after the written
    // ones: a story tag writes fields 0 and 1 and has its flag in field 2, so a record of two
    // fields is skipped although the insert alone could use it.
    if (fields.size() <= flagIndex) {
        // too few fields: skipped
        engine::log("sql:%.*s (result:%d)", static_cast<int>(insertSql.size()), insertSql.data(),
                    0);
        return;
    }
    if (general::serverInt(fields[flagIndex]) != 0) {
        // Table and column names cannot be SQLite parameters, so they are joined into the text;
        // the callers pass literals, and only the key's value comes from the record. The single
        // "i" makes field 0 the only one bound.
        writeRecord(cache, "DELETE FROM " + table + " WHERE " + key + "=?1", "i", fields);
        return;
    }
    writeRecord(cache, insertSql, types, fields);
}

// Works in two steps: all rows are closed, then those whose period holds the server time are
// opened. Both ends are included, so a row that starts and ends exactly at that time is open. A
// row with a NULL date fails the comparison and stays closed. The one bound value serves both uses
// of ?1.
void recomputeOpenFlag(const std::string& table, const std::string& column,
                       const std::string& serverTime) {
    database::execute("UPDATE " + table + " SET " + column + "=0");
    database::execute("UPDATE " + table + " SET " + column +
                          "=1 WHERE start_date<=?1 AND ?1<=end_date",
                      {serverTime});
}

} // namespace

// Takes effect for every later change of scene; an empty factory brings back the built-in scenes.
void UpdatingScene::setNextSceneFactory(NextSceneFactory factory) {
    g_nextScene = std::move(factory);
}

// An empty starter makes startUpdatingResources() treat the resources as already there.
void UpdatingScene::setResourceUpdateStarter(ResourceUpdateStarter starter) {
    g_resourceStarter = std::move(starter);
}

engine::Ptr<engine::Scene> UpdatingScene::scene(int sceneType, int packID, int regionIndex) {
    engine::TextureCache& cache = engine::Director::instance().getTextureCache();
    engine::log("****************** Update *******************************");
    engine::log("textures: %zu (%zu bytes)", cache.count(), cache.bytes());
    // The scene before this one may have left textures behind; the counts logged before and after
    // show what was freed.
    cache.removeUnusedTextures();
    engine::log("================== Update ===============================");
    engine::log("textures: %zu (%zu bytes)", cache.count(), cache.bytes());

    engine::Ptr<engine::Scene> s = engine::Scene::create();
    engine::Ptr<UpdatingScene> layer = create(sceneType, packID, regionIndex);
    if (!s || !layer) {
        return nullptr;
    }
    s->addChild(layer);
    UpdatingScene* raw = layer.get();
    // The request waits a second so that the scene is on screen first. The callback takes a plain
    // pointer: it is kept by the layer's own schedule, and a counted one would make the layer hold
    // a reference to itself.
    layer->scheduleOnce([raw](float) { raw->requestDownloadingUpdateList(); },
                        "requestDownloadingUpdateList", 1.0f);
    return s;
}

// Null when init() fails; the layer is then released here.
engine::Ptr<UpdatingScene> UpdatingScene::create(int sceneType, int packID, int regionIndex) {
    engine::Ptr<UpdatingScene> layer = adopt(new UpdatingScene());
    if (!layer->init(sceneType, packID, regionIndex)) {
        return nullptr;
    }
    return layer;
}

// Only a failure of the white background layer ends the set-up. Every picture may be missing, and
// the update then runs without showing that part.
bool UpdatingScene::init(int sceneType, int packID, int regionIndex) {
    const engine::Size win = engine::Director::instance().getWinSize();
    if (!initWithColor(engine::Color4B(255, 255, 255, 255), win.width, win.height)) {
        return false;
    }
    // Two ways out exist, so any value other than the story map is taken as the title.
    scene_ = sceneType == SCENE_STORY_SELECTION ? SCENE_STORY_SELECTION : SCENE_TITLE;
    packID_ = packID;
    regionIndex_ = regionIndex;
    setTouchMode(TouchMode::AllAtOnce);
    setTouchEnabled(true);

    engine::Ptr<engine::Sprite> loading =
        engine::Sprite::create(general::localizedFileName("mc_loading_01.png"));
    engine::Ptr<engine::Sprite> base = engine::Sprite::create("progress_base.png");
    engine::Ptr<engine::Sprite> barSprite = engine::Sprite::create("progress_bar.png");
    // Stays null without its picture; the progress methods test for that and the update itself
    // does not depend on it.
    progress_ = barSprite ? engine::ProgressTimer::create(barSprite) : nullptr;

    // Rectangles (left, top, right, bottom) in top-down design pixels by resolution class:
    // the loading character, then the bar and its base.
    float character[4] = {939, 626, 1243, 692};
    // These first values serve the classes without a case of their own. Each set keeps the bar
    // centred on its design width: (438 + 842) / 2 = 640 here, 240 in class 0, 284 in class 1 and
    // 512 in class 4.
    float bar[4] = {438, 342, 842, 378};
    switch (::PlatformInterface1::resolution()) {
    case 0:
        character[0] = 333, character[1] = 279, character[2] = 468, character[3] = 308;
        bar[0] = 150, bar[1] = 152, bar[2] = 330, bar[3] = 168;
        break;
    case 1:
        character[0] = 417, character[1] = 279, character[2] = 552, character[3] = 308;
        bar[0] = 194, bar[1] = 152, bar[2] = 374, bar[3] = 168;
        break;
    case 4:
        character[0] = 712, character[1] = 686, character[2] = 982, character[3] = 744;
        bar[0] = 332, bar[1] = 368, bar[2] = 692, bar[3] = 400;
        break;
    default:
        break;
    }
    // Worked out once and used for both the base and the bar, so the bar always lies exactly on
    // its base.
    const engine::Vec2 barCenter = general::center(bar[0], bar[1], bar[2], bar[3]);
    if (loading) {
        loading->setPosition(
            general::center(character[0], character[1], character[2], character[3]));
        addChild(loading, 0, kTagLoading);
    }
    if (base) {
        base->setPosition(barCenter);
        addChild(base, 0, kTagProgressBase);
    }
    if (progress_) {
        progress_->setType(engine::ProgressTimer::Type::Bar);
        progress_->setPercentage(0);
        // Together with the change rate below, this makes the bar grow from its left edge in width
        // only, its height staying full.
        progress_->setMidpoint({0, 0});
        progress_->setBarChangeRate({1, 0});
        progress_->setPosition(barCenter);
        addChild(progress_, 0, kTagProgressBar);
    } else {
        engine::log("UpdatingScene: no progress bar picture");
    }

    errorLayer_ = layer::ErrorMessageLayer::create();
    if (errorLayer_) {
        // The OK button comes back to errorMessageLayerCallbackOk() with the kind given to
        // start(), which is how a retry is told from going on.
        errorLayer_->setDelegate(this);
        // One level above the pictures, so the message is drawn over the progress bar.
        addChild(errorLayer_, 1, kTagErrorMessage);
    }

    scheduleUpdate();
    // Runs only if the first picture was found, as the animation needs that sprite to play on.
    // Three frames of 0.3 seconds make a round of 0.9 seconds, repeated without end.
    if (loading) {
        std::vector<std::string> files;
        for (int i = 1; i <= 3; ++i) {
            char name[32];
            // The longest name here, such as "mc_loading_01.png", has 17 characters and its
            // terminator, well inside the 32.
            std::snprintf(name, sizeof name, "mc_loading_%02d.png", i);
            files.push_back(general::localizedFileName(name));
        }
        engine::Ptr<engine::Animation> animation = engine::Animation::createWithFiles(files, 0.3f);
        if (animation) {
            // The sprite keeps the last frame at the end of a round, so it does not flash back to
            // another picture before the next one starts.
            animation->setRestoreOriginalFrame(false);
            loading->runAction(engine::RepeatForever::create(engine::Animate::create(animation)));
        }
    }
    return true;
}

// ---- the request ---------------------------------------------------------------------------

std::string UpdatingScene::updateListURL() {
    // A device that has never completed an update has no stored time and sends "0".
    const std::string lud = engine::Settings::instance().getString(kKeyServerTime, "0");
    const std::string base = ::serverBaseURL();
    const std::string id = ::PlatformInterface1::uuid();
    return base + "/server/getData.cgi?id=" + general::percentEncode(id) +
           "&lud=" + general::percentEncode(lud);
}

void UpdatingScene::requestDownloadingUpdateList() {
    // The answer replaces every local placement with the server's: the placement reports
    // still unacknowledged go first, so the server's placements include them.
    engine::Ptr<UpdatingScene> self(this);
    layer::SealReportOutbox::instance().flush([self] { self->sendUpdateListRequest(); });
}

void UpdatingScene::sendUpdateListRequest() {
    const std::string url = updateListURL();
    engine::log("%s", url.c_str());
    engine::Ptr<engine::HttpRequest> request = adopt(new engine::HttpRequest());
    request->type = engine::HttpRequest::Type::Get;
    request->url = url;
    request->tag = "";
    // The scene stays alive until its answer came (the request holds it).
    engine::Ptr<UpdatingScene> self(this);
    request->callback = [self](const engine::HttpResponse& response) {
        // The request is passed as a plain pointer that may be null; the handler uses it only for
        // its log lines.
        self->onHttpRequestUpdateListCompleted(response.request.get(), response);
    };
    engine::HttpClient::instance().send(request);
}

void UpdatingScene::onHttpRequestUpdateListCompleted(engine::HttpRequest* sender,
                                                     const engine::HttpResponse& response) {
    engine::log("http request completed");
    engine::log("url         :%s", sender ? sender->url.c_str() : "");
    engine::log("tag         :%s", sender ? sender->tag.c_str() : "");
    engine::log("status code :%d", static_cast<int>(response.statusCode));
    // An answer cut short still carries its 200; only a whole one may change anything.
    if (!response.succeeded || response.statusCode != 200) {
        startErrorMessageLayer();
        return;
    }
    // Built from the two ends of the data, so the text has the full length received even if it
    // holds a zero byte.
    const std::string body(response.data.begin(), response.data.end());
    if (!updateTables(body)) {
        // The answer came but the device could not keep it: asking the server again would
        // only fail again.
        startStorageErrorMessageLayer();
        return;
    }
    // A report the server could not take yet stays the device's arrangement of its place.
    layer::SealReportOutbox::reapplyPending();
    startUpdatingResources();
}

// ---- the refresh ---------------------------------------------------------------------------

bool UpdatingScene::updateTables(const std::string& body) {
    // A retry runs on the same scene, so a time left over from an earlier answer has to be
    // forgotten first.
    serverTimeTaken_ = false;
    newServerTime_.clear();
    // One transaction: an interrupted refresh (a crash, a full disk at commit) must not leave
    // the user tables emptied. Single records may still fail on their own inside it.
    if (!database::execute("BEGIN")) {
        return false;
    }
    // Each statement text is prepared once for the whole answer; thousands of records share
    // a dozen texts. The statements go before the commit, which they must not outlive.
    statements_ = std::make_unique<database::StatementCache>();
    // The four user tables are emptied because their records, kinds 100 to 103, are the complete
    // current state: a story or sticker no longer sent must disappear. The catalogue tables are
    // not emptied, since their records are changes.
    deleteUser();
    deleteAllStoryHaving();
    deleteAllSealHaving();
    deleteAllSealPasting();

    for (const auto& [kind, fields] : general::catalogueRecords(body)) {
        if (!database::Database::inTransaction()) {
            break; // rolled back under us (full storage): the rest would commit piecemeal
        }
        // Kinds 2 to 15 are the catalogue, 100 to 103 the user's own data and 1000 the server
        // time. Records are applied in the order they arrive, which matters for stories and their
        // tags. An unknown kind is passed over, so a new one does not stop the update.
        switch (kind) {
        case 2:
            updateStory(fields);
            break;
        case 3:
            updateStoryContents(fields);
            break;
        case 4:
            updateStoryRegisteredTag(fields);
            break;
        case 5:
            updateStoryTag(fields);
            break;
        case 6:
            updateRecommendedStory(fields);
            break;
        case 7:
            updateLoginPoint(fields);
            break;
        case 8:
            updateInvitationPoint(fields);
            break;
        case 9:
            updateReadingPoint(fields);
            break;
        case 10:
            updateNews(fields);
            break;
        case 11:
            updateNewsContents(fields);
            break;
        case 12:
            updateSeal(fields);
            break;
        case 13:
            updateSealContents(fields);
            break;
        case 14:
            updateSnsPreset(fields);
            break;
        case 15:
            updateSnsPresetContents(fields);
            break;
        case 100:
            updateUser(fields);
            clearUserNameIfNeed(fields);
            break;
        case 101:
            updateHavingStory(fields);
            break;
        case 102:
            updateHavingSeal(fields);
            break;
        case 103:
            updateSealPasting(fields);
            break;
        case 1000:
            updateServerTime(fields);
            break;
        default:
            break;
        }
    }

    engine::Settings& settings = engine::Settings::instance();
    // An answer without a time record is judged by the time of the last update.
    const std::string serverTime =
        serverTimeTaken_ ? newServerTime_ : settings.getString(kKeyServerTime, "0");
    // The flags are worked out after all the records, because inserted rows come in closed and the
    // time record may be the last one. It is also done for rows that were not in the answer, as
    // their period may have begun or ended since.
    updateNewsOpenFlag(serverTime);
    updateStoryOpenFlag(serverTime);
    updateRecommendedStoryOpenFlag(serverTime);
    updateSealBuyingOpenFlag(serverTime);
    statements_.reset();

    // The transaction is tested again because SQLite may have rolled it back by itself; a commit
    // would then have nothing to keep.
    if (!database::Database::inTransaction() || !database::execute("COMMIT")) {
        // The result is not looked at: if SQLite has already rolled back, there is nothing left to
        // undo.
        database::execute("ROLLBACK");
        return false;
    }
    // Stored only now: a server time whose records were not kept would make the next
    // incremental update skip them.
    if (serverTimeTaken_) {
        settings.setString(kKeyServerTime, newServerTime_);
        settings.flush();
    }
    return true;
}

// The first sixteen fields fill ?1 to ?16; the five marks after them are set to 0. Replacing a row
// therefore also resets its download and reading marks: a story that is sent again counts as not
// downloaded.
void UpdatingScene::updateStory(const std::vector<std::string>& fields) {
    if (!writeRecord(statements_.get(),
                     "INSERT OR REPLACE INTO s_story (pack_id, story_id, guide_face_id, "
                     "guide_cloth_id, guide_accessory_id, total_pages, trial_pages, "
                     "ios_product_id, android_product_id, point, bonus_point, region, "
                     "icon_disp_x, icon_disp_y, start_date, end_date, open, "
                     "thumbnail_downloaded, data_downloaded, sample_downloaded, reading) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
                     "?15, ?16, 0, 0, 0, 0, 0)",
                     "iiiiiiittiiiiitt", fields)) {
        return;
    }
    // The tag records that follow are the story's complete tag set.
    writeRecord(statements_.get(),
                "DELETE FROM s_story_registered_tag WHERE pack_id=?1 AND story_id=?2", "ii",
                fields);
}

// One row per story and language; the fields from the fourth on are text.
void UpdatingScene::updateStoryContents(const std::vector<std::string>& fields) {
    writeRecord(statements_.get(),
                "INSERT OR REPLACE INTO s_story_contents (pack_id, story_id, language_id, "
                "title, guid_start_comment, guid_end_comment, facebook_preset) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                "iiitttt", fields);
}

// Adds one tag to a story. There is no delete flag, as updateStory() has already cleared the
// former set.
void UpdatingScene::updateStoryRegisteredTag(const std::vector<std::string>& fields) {
    writeRecord(statements_.get(),
                "INSERT OR REPLACE INTO s_story_registered_tag (pack_id, story_id, tag_id) "
                "VALUES (?1, ?2, ?3)",
                "iii", fields);
}

// Three fields are needed, though only two are stored: "7, name, 0" writes tag 7, and "7, name, 1"
// deletes it.
void UpdatingScene::updateStoryTag(const std::vector<std::string>& fields) {
    writeOrDelete(statements_.get(), fields, 2, "s_story_tag", "tag_id",
                  "INSERT OR REPLACE INTO s_story_tag (tag_id, tag_name) VALUES (?1, ?2)", "it");
}

// The open mark goes in as 0 and is set by updateRecommendedStoryOpenFlag() once all the records
// are in.
void UpdatingScene::updateRecommendedStory(const std::vector<std::string>& fields) {
    writeOrDelete(statements_.get(), fields, 5, "s_recommended_story", "recommend_id",
                  "INSERT OR REPLACE INTO s_recommended_story (recommend_id, pack_id, story_id, "
                  "start_date, end_date, open) VALUES (?1, ?2, ?3, ?4, ?5, 0)",
                  "iiitt");
}

void UpdatingScene::updateLoginPoint(const std::vector<std::string>& fields) {
    writeOrDelete(statements_.get(), fields, 4, "s_login_point", "login_point_id",
                  "INSERT OR REPLACE INTO s_login_point (login_point_id, login_point, "
                  "start_date, end_date) VALUES (?1, ?2, ?3, ?4)",
                  "iitt");
}

void UpdatingScene::updateInvitationPoint(const std::vector<std::string>& fields) {
    writeOrDelete(statements_.get(), fields, 4, "s_invitation_point", "invitation_point_id",
                  "INSERT OR REPLACE INTO s_invitation_point (invitation_point_id, "
                  "invitation_point, start_date, end_date) VALUES (?1, ?2, ?3, ?4)",
                  "iitt");
}

// The period is in fields 4 and 5 here, after the mode and the count, which moves the delete flag
// to field 6.
void UpdatingScene::updateReadingPoint(const std::vector<std::string>& fields) {
    writeOrDelete(statements_.get(), fields, 6, "s_reading_point", "reading_point_id",
                  "INSERT OR REPLACE INTO s_reading_point (reading_point_id, reading_point, "
                  "present_mode, present_count, start_date, end_date) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                  "iiiitt");
}

// Deleting removes the row in s_news only; the texts in s_news_contents are not touched by this
// record.
void UpdatingScene::updateNews(const std::vector<std::string>& fields) {
    writeOrDelete(statements_.get(), fields, 3, "s_news", "news_id",
                  "INSERT OR REPLACE INTO s_news (news_id, start_date, end_date, open) "
                  "VALUES (?1, ?2, ?3, 0)",
                  "itt");
}

void UpdatingScene::updateNewsContents(const std::vector<std::string>& fields) {
    writeRecord(statements_.get(),
                "INSERT OR REPLACE INTO s_news_contents (news_id, language_id, news_contents, "
                "news_link) VALUES (?1, ?2, ?3, ?4)",
                "iitt", fields);
}

// As with a story, a replaced sticker loses its downloaded mark, and buying stays closed until
// updateSealBuyingOpenFlag() has looked at its dates.
void UpdatingScene::updateSeal(const std::vector<std::string>& fields) {
    writeOrDelete(statements_.get(), fields, 6, "s_seal", "seal_id",
                  "INSERT OR REPLACE INTO s_seal (seal_id, point, width, height, start_date, "
                  "end_date, image_downloaded, buying_open) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0, 0)",
                  "iiiitt");
}

void UpdatingScene::updateSealContents(const std::vector<std::string>& fields) {
    writeRecord(statements_.get(),
                "INSERT OR REPLACE INTO s_seal_contents (seal_id, language_id, title) "
                "VALUES (?1, ?2, ?3)",
                "iit", fields);
}

void UpdatingScene::updateSnsPreset(const std::vector<std::string>& fields) {
    writeOrDelete(statements_.get(), fields, 3, "s_sns_preset", "preset_id",
                  "INSERT OR REPLACE INTO s_sns_preset (preset_id, start_date, end_date) "
                  "VALUES (?1, ?2, ?3)",
                  "itt");
}

void UpdatingScene::updateSnsPresetContents(const std::vector<std::string>& fields) {
    writeRecord(statements_.get(),
                "INSERT OR REPLACE INTO s_sns_preset_contents (preset_id, language_id, "
                "preset_word) VALUES (?1, ?2, ?3)",
                "iit", fields);
}

// Seven fields are needed. clearUserNameIfNeed() uses the same number to tell a written record
// from a skipped one, so the two must change together.
void UpdatingScene::updateUser(const std::vector<std::string>& fields) {
    writeRecord(statements_.get(),
                "INSERT OR REPLACE INTO s_user (master_id, user_name, invitaton_code, "
                "song_having, point, login_point, present_point) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                "ittiiii", fields);
}

// An empty name in a complete record means the device should forget the account. It is called for
// each user record, right after updateUser().
void UpdatingScene::clearUserNameIfNeed(const std::vector<std::string>& fields) {
    // A record too short to be written was skipped as a whole: its empty name field says
    // nothing about the account, which must not be forgotten on a truncated line.
    if (fields.size() < 7 || !fields[1].empty()) {
        return;
    }
    engine::Settings& settings = engine::Settings::instance();
    // The password belongs to the account id that is being forgotten.
    const std::string account = settings.getString(kKeyUserID, "");
    settings.setString(kKeyUserName, "");
    settings.setString(kKeyUserID, "");
    settings.setString(kKeyPlainPassword, "");
    settings.flush();
    // Without an installed host only the settings are cleared.
    if (platform::Host* host = platform::installedHost()) {
        host->erasePassword(account);
    }
}

void UpdatingScene::updateHavingStory(const std::vector<std::string>& fields) {
    writeRecord(statements_.get(),
                "INSERT OR REPLACE INTO d_story_having (pack_id, story_id) VALUES (?1, ?2)", "ii",
                fields);
}

// The first field identifies the owned copy and the second its kind, so one sticker can be owned
// several times over.
void UpdatingScene::updateHavingSeal(const std::vector<std::string>& fields) {
    writeRecord(statements_.get(),
                "INSERT OR REPLACE INTO d_seal_having (seal_having_id, seal_id) "
                "VALUES (?1, ?2)",
                "ii", fields);
}

// Position and rotation are bound as real numbers, so their fractions are kept; the other seven
// fields are integers.
void UpdatingScene::updateSealPasting(const std::vector<std::string>& fields) {
    writeRecord(statements_.get(),
                "INSERT OR REPLACE INTO d_seal_pasting (scene, pack_id, region, story_id, "
                "page, seal_having_id, x, y, rotate, priority) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                "iiiiiirrri", fields);
}

void UpdatingScene::updateServerTime(const std::vector<std::string>& fields) {
    // The first time record wins; a later one, or one without fields, changes nothing.
    if (serverTimeTaken_ || fields.empty()) {
        return;
    }
    serverTimeTaken_ = true;
    // Held in memory only. updateTables() writes it to the settings after the commit.
    newServerTime_ = fields[0];
    engine::log("updateServerTime:%s", newServerTime_.c_str());
}

void UpdatingScene::updateNewsOpenFlag(const std::string& serverTime) {
    recomputeOpenFlag("s_news", "open", serverTime);
}

void UpdatingScene::updateStoryOpenFlag(const std::string& serverTime) {
    recomputeOpenFlag("s_story", "open", serverTime);
}

void UpdatingScene::updateRecommendedStoryOpenFlag(const std::string& serverTime) {
    recomputeOpenFlag("s_recommended_story", "open", serverTime);
}

void UpdatingScene::updateSealBuyingOpenFlag(const std::string& serverTime) {
    recomputeOpenFlag("s_seal", "buying_open", serverTime);
}

void UpdatingScene::deleteUser() {
    database::execute("DELETE FROM s_user");
}
void UpdatingScene::deleteAllStoryHaving() {
    database::execute("DELETE FROM d_story_having");
}
void UpdatingScene::deleteAllSealHaving() {
    database::execute("DELETE FROM d_seal_having");
}
void UpdatingScene::deleteAllSealPasting() {
    database::execute("DELETE FROM d_seal_pasting");
}

// ---- progress, errors, the way out ---------------------------------------------------------

void UpdatingScene::setProgressValue(float fraction) {
    if (progress_) {
        progress_->setPercentage(fraction * 100.0f);
    }
}

float UpdatingScene::progressPercentage() const {
    return progress_ ? progress_->getPercentage() : 0.0f;
}

void UpdatingScene::setFocus(bool focus) {
    setTouchEnabled(focus);
}

// For failures that another try may cure. The kind comes back with OK and starts the whole request
// again.
void UpdatingScene::startErrorMessageLayer() {
    if (errorLayer_) {
        errorLayer_->start(ErrorRetry, general::localizedString("UPDATE_FAILED"));
    }
    setFocus(false);
}

// For failures that a retry would only repeat. OK then leads out of the scene instead of back to
// the server.
void UpdatingScene::startStorageErrorMessageLayer() {
    if (errorLayer_) {
        errorLayer_->start(ErrorGoOn, general::localizedString("STORAGE_FULL"));
    }
    setFocus(false);
}

// The message is closed first in both cases; the kind then chooses between leaving and starting
// over.
void UpdatingScene::errorMessageLayerCallbackOk(int kind) {
    if (errorLayer_) {
        errorLayer_->finish();
    }
    if (kind == ErrorGoOn) {
        // On with the stories already on the device. The date is kept so the title does
        // not come straight back here; the next start tries the update again.
        general::saveLastLaunchingDate();
        if (scene_ == SCENE_STORY_SELECTION) {
            changeSceneToStorySelection(packID_, regionIndex_);
        } else {
            changeSceneToTitle();
        }
        return;
    }
    // The retry begins from an empty bar and goes through the placement reports again, as some may
    // have been made or left unsent since.
    setProgressValue(0);
    setFocus(true);
    requestDownloadingUpdateList();
}

void UpdatingScene::errorMessageLayerCallbackNo(int /*kind*/) {}

// Hands over to the starter and waits for its report; without one the bar is filled and the update
// counts as complete.
void UpdatingScene::startUpdatingResources() {
    if (!g_resourceStarter) {
        setProgressValue(1.0f);
        didSucceedDownloadingResource();
        return;
    }
    // Set before the starter is called, since it may report at once, from inside the call; the
    // report would otherwise be taken for a second one.
    waitingForResources_ = true;
    // Kept by the report callback, so the scene outlives a download that ends late.
    engine::Ptr<UpdatingScene> self(this);
    g_resourceStarter(*this, [self](bool succeeded) {
        if (!self->waitingForResources_) {
            return; // a second report of the same run
        }
        self->waitingForResources_ = false;
        if (succeeded) {
            self->didSucceedDownloadingResource();
        } else {
            self->didFailDownloadingResource();
        }
    });
}

void UpdatingScene::didSucceedDownloadingResource() {
    // Saved before the next scene is opened: the title checks this date a second after it starts
    // and would otherwise send the child straight back here.
    general::saveLastLaunchingDate();
    engine::Settings& settings = engine::Settings::instance();
    // Written on the first completed update only; later runs find it true and skip the write.
    if (!settings.getBool(kKeyFirstLaunch, false)) {
        settings.setBool(kKeyFirstLaunch, true);
        settings.flush();
    }
    if (scene_ == SCENE_STORY_SELECTION) {
        changeSceneToStorySelection(packID_, regionIndex_);
    } else {
        changeSceneToTitle();
    }
}

// Chooses the message by the cause the downloader noted for its last run, so it has to be asked
// before another run starts.
void UpdatingScene::didFailDownloadingResource() {
    // A picture that cannot be stored would fail again on every retry.
    if (ResourceDownloader::lastRunFailedForStorage()) {
        startStorageErrorMessageLayer();
    } else {
        startErrorMessageLayer();
    }
}

void UpdatingScene::changeSceneToTitle() {
    // A factory, when set, is asked in place of the real scene; pack and region mean nothing for
    // the title and are given as 0.
    openNextScene(g_nextScene ? g_nextScene(SCENE_TITLE, 0, 0) : TitleScene::scene());
}

void UpdatingScene::changeSceneToStorySelection(int packID, int regionIndex) {
    // The map of the pack, not from a story, at the region, no story picked.
    openNextScene(g_nextScene ? g_nextScene(SCENE_STORY_SELECTION, packID, regionIndex)
                              : StorySelectionScene::scene(packID, false, false, false,
                                                           regionIndex, 0));
}

// Shared by both ways out. A null scene is logged and the present one stays up, since
// replaceScene() must be given something to fade to.
void UpdatingScene::openNextScene(const engine::Ptr<engine::Scene>& next) {
    if (!next) {
        engine::log("UpdatingScene: the next scene could not be made");
        return;
    }
    engine::Director::instance().replaceScene(
        engine::TransitionCrossFade::create(engine::TransitionCrossFade::kDefaultDuration, next));
}

// The audio engine gets its frame time from the running scene, so this one passes it on just as
// the title does, and the music is looked after during the update.
void UpdatingScene::update(float dt) {
    if (audio::CustomAudioEngine* audio = audio::CustomAudioEngine::sharedCustomAudioEngine()) {
        audio->monitoringProcess(dt);
    }
}

} // namespace scene
