/*
 * Turns the catalogue's JSON file and the content folders beside it into a Catalogue, or into a
 * list of everything wrong with them. loadCatalogue() parses the file and sends each top-level
 * list through readList(), which calls one read function per record; these use a shared Reader
 * that checks values and adds to the caller's Diagnostics. Sorting, the search for duplicates, the
 * cross-references and the files on disk follow in that order, each relying on the lists being
 * read. Problems are gathered rather than thrown, and a single error at the end withholds the
 * whole catalogue, while warnings do not. The find functions and campaignInForce() then answer
 * questions about a loaded catalogue.
 */
#include "server/CatalogueLoader.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <set>

#include <nlohmann/json.hpp>

namespace server {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Ids fit nine decimal digits, the most a request may carry.
constexpr int kMaxId = 999999999;

// Walks the catalogue's JSON and reports every problem with its path in the file; a
// member that fails leaves the output at its default, and reading goes on so that one
// run lists all problems.
class Reader {
public:
    // Only a reference is kept, so the Diagnostics must outlive the Reader.
    explicit Reader(Diagnostics& d) : d_(d) {}

    // Messages come out as the file name, the path and the problem, with a path such as
    // "stories[2].icon.x".
    void error(const std::string& path, const std::string& message) {
        d_.errors.push_back(std::string(kCatalogueFileName) + ": " + path + ": " + message);
    }

    // An object whose members are all known; "comment" is always allowed, for notes.
    bool object(const json& j, const std::string& path, std::initializer_list<const char*> keys) {
        // A caller may still go on after this false: find() on a JSON value that is no object
        // gives end(), so its members simply count as missing.
        if (!j.is_object()) {
            error(path, "must be an object");
            return false;
        }
        bool ok = true;
        for (const auto& item : j.items()) {
            const std::string& key = item.key(); // a plain name: lambdas may capture it
            if (key == "comment") {
                continue;
            }
            // Without this check a misspelt optional member would go unnoticed: "trialPage" would
            // be ignored and trialPages would keep its default.
            if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; })) {
                error(path, "unknown member \"" + key + "\"");
                ok = false;
            }
        }
        return ok;
    }

    // A list member: absent is an empty list.
    const json* list(const json& obj, const char* key, const std::string& path) {
        // Null is returned for an absent list and for a value that is no list. Only the second
        // leaves an error behind, and that error is what stops the load later.
        auto it = obj.find(key);
        if (it == obj.end()) {
            return nullptr;
        }
        if (!it->is_array()) {
            error(join(path, key), "must be a list");
            return nullptr;
        }
        // Points into the parsed document, so it is valid only as long as that document is.
        return &*it;
    }

    // An absent optional member counts as success and leaves out untouched. The default is
    // whatever the caller put there before the call.
    bool integer(const json& obj, const char* key, const std::string& path, int& out, int min,
                 int max, bool required) {
        auto it = obj.find(key);
        if (it == obj.end()) {
            if (required) {
                error(path, "\"" + std::string(key) + "\" is missing");
            }
            return !required;
        }
        return integerValue(*it, join(path, key), out, min, max);
    }

    bool integerValue(const json& j, const std::string& path, int& out, int min, int max) {
        // Goes by how the number is written: 3 is accepted, 3.0 is not.
        if (!j.is_number_integer()) {
            error(path, "must be a whole number");
            return false;
        }
        // Compared in the wide type before it is narrowed. 3000000000 is refused here, whereas a
        // 32-bit int would have turned it into -1294967296.
        long long v = j.get<long long>();
        if (v < min || v > max) {
            error(path, "must be between " + std::to_string(min) + " and " + std::to_string(max));
            return false;
        }
        out = static_cast<int>(v);
        return true;
    }

    // out changes only when the text passes all checks. An optional text may be present and empty;
    // a required one may not.
    bool text(const json& obj, const char* key, const std::string& path, std::string& out,
              bool required) {
        auto it = obj.find(key);
        if (it == obj.end()) {
            if (required) {
                error(path, "\"" + std::string(key) + "\" is missing");
            }
            return !required;
        }
        const std::string where = join(path, key);
        if (!it->is_string()) {
            error(where, "must be a text");
            return false;
        }
        std::string value = it->get<std::string>();
        if (required && value.empty()) {
            error(where, "must not be empty");
            return false;
        }
        if (!frameSafe(value, where)) {
            return false;
        }
        out = std::move(value);
        return true;
    }

    // Texts travel in "|"-separated lines: a "|" or a line break would split the record.
    // Line breaks inside texts are written as the markup "<br>" (and "<p>" for pages).
    bool frameSafe(const std::string& value, const std::string& where) {
        // Unsigned matters: where char is signed, the bytes of Japanese UTF-8 text would be
        // negative and would fail the test for control characters below.
        for (unsigned char c : value) {
            if (c == '|') {
                error(where, "must not contain \"|\"");
                return false;
            }
            // Tabs are refused along with line breaks, as they too lie below 0x20.
            if (c < 0x20 || c == 0x7f) {
                error(where, "must not contain line breaks or control characters (write "
                             "\"<br>\" for a new line)");
                return false;
            }
        }
        return true;
    }

    // Only true and false are accepted, not 0 or 1. An absent flag keeps the default already in
    // out.
    bool flag(const json& obj, const char* key, const std::string& path, bool& out) {
        auto it = obj.find(key);
        if (it == obj.end()) {
            return true;
        }
        if (!it->is_boolean()) {
            error(join(path, key), "must be true or false");
            return false;
        }
        out = it->get<bool>();
        return true;
    }

    // "start" and "end": dates of the window, both inclusive; an absent end never comes.
    bool window(const json& obj, const std::string& path, Window& out, bool startRequired) {
        // Both limits are filled in first, so a record with neither member has a window that is
        // open at all times.
        out.start = kEarliestTimeStamp;
        out.end = kLatestTimeStamp;
        bool ok = time(obj, "start", path, out.start, false, startRequired);
        // The call stands before "&& ok" so that it runs even after an earlier failure. The other
        // way round, && would skip it and its error would go unreported.
        ok = time(obj, "end", path, out.end, true, false) && ok;
        // The stamps are compared as text, which works because time() brings both into the same
        // form. An end equal to the start is allowed.
        if (ok && out.end < out.start) {
            error(path, "\"end\" lies before \"start\"");
            ok = false;
        }
        return ok;
    }

    // endOfWindow tells the parser which limit it is reading, and is true for "end" alone.
    bool time(const json& obj, const char* key, const std::string& path, std::string& out,
              bool endOfWindow, bool required) {
        if (obj.find(key) == obj.end()) {
            if (required) {
                error(path, "\"" + std::string(key) + "\" is missing");
            }
            return !required;
        }
        std::string value;
        // Asked for as required even if the date is optional: once the member is there, an empty
        // text is an error and does not mean "no limit".
        if (!text(obj, key, path, value, true)) {
            return false;
        }
        auto t = parseCatalogueTime(value, endOfWindow);
        if (!t) {
            error(join(path, key), "\"" + value +
                                       "\" is not a date (YYYY-MM-DD, optionally followed by "
                                       "hh:mm or hh:mm:ss)");
            return false;
        }
        // What is stored is the formatted stamp, not the publisher's spelling, so windows can be
        // compared as plain text wherever they are used.
        out = formatTimeStamp(*t);
        return true;
    }

    // Per-language members, "ja" and "en", each read by one().
    template <class T>
    void languages(const json& obj, const char* key, const std::string& path, std::map<int, T>& out,
                   const std::function<bool(const json&, const std::string&, T&)>& one) {
        // Returns nothing: a language that one() refuses is just left out of the map. Callers that
        // must reject the record count the refusals inside one().
        auto it = obj.find(key);
        if (it == obj.end()) {
            error(path, "\"" + std::string(key) + "\" is missing");
            return;
        }
        const std::string where = join(path, key);
        if (!object(*it, where, {"ja", "en"})) {
            return;
        }
        for (const auto& [language, value] : it->items()) {
            if (language == "comment") {
                continue;
            }
            T item{};
            if (one(value, join(where, language.c_str()), item)) {
                // object() has already refused other names and "comment" is skipped above, so what
                // is not "ja" here is "en".
                out[language == "ja" ? kJapanese : kEnglish] = std::move(item);
            }
        }
        // Also reached when the languages given were all refused. This message then comes in
        // addition to theirs.
        if (out.empty()) {
            error(where, "needs \"ja\" or \"en\"");
        }
    }

    // A plain text per language: { "ja": "...", "en": "..." }.
    bool languageText(const json& j, const std::string& path, std::string& out) {
        if (!j.is_string()) {
            error(path, "must be a text");
            return false;
        }
        // An empty string is accepted here, unlike in text() with a required member.
        std::string value = j.get<std::string>();
        if (!frameSafe(value, path)) {
            return false;
        }
        out = std::move(value);
        return true;
    }

    // The empty path stands for the top level and gives "stories" rather than ".stories".
    static std::string join(const std::string& path, const char* key) {
        return path.empty() ? std::string(key) : path + "." + key;
    }

private:
    Diagnostics& d_;
};

// Gives element names counted from zero, as in "stories[2]" for the third one.
std::string at(const char* list, size_t i) {
    return std::string(list) + "[" + std::to_string(i) + "]";
}

// Reads each element of a top-level list with one(); keeps those that read cleanly.
template <class T>
std::vector<T> readList(Reader& r, const json& root, const char* key,
                        const std::function<bool(const json&, const std::string&, T&)>& one) {
    std::vector<T> items;
    const json* list = r.list(root, key, "");
    if (!list) {
        return items;
    }
    for (size_t i = 0; i < list->size(); ++i) {
        // A fresh item for each element, so values from a half-read record cannot carry over into
        // the next.
        T item{};
        // A refused record is dropped from the list, but its error is already noted, so the load
        // fails in the end and the shortened list is never handed out.
        if (one((*list)[i], at(key, i), item)) {
            items.push_back(std::move(item));
        }
    }
    return items;
}

// Ids must be unique within a list; the list ends up ascending.
template <class T, class Key>
void sortUnique(Reader& r, std::vector<T>& items, const char* list, Key key) {
    // Sorting puts equal ids side by side, so comparing neighbours is enough to find them.
    std::sort(items.begin(), items.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
    // Starts at 1, so empty lists and lists of one pass without a comparison. An id that occurs
    // three times is reported twice.
    for (size_t i = 1; i < items.size(); ++i) {
        if (key(items[i - 1]) == key(items[i])) {
            r.error(list, "the same id appears twice");
        }
    }
}

bool readStoryText(Reader& r, const json& j, const std::string& path, StoryText& out) {
    bool ok = r.object(j, path, {"title", "startComment", "endComment", "facebookPreset"});
    // Each read comes before "&& ok", so one run reports the problems of all four texts.
    ok = r.text(j, "title", path, out.title, true) && ok;
    ok = r.text(j, "startComment", path, out.startComment, false) && ok;
    ok = r.text(j, "endComment", path, out.endComment, false) && ok;
    ok = r.text(j, "facebookPreset", path, out.facebookPreset, false) && ok;
    return ok;
}

// Past the first check, reading continues after a failure, so one run shows as many of a story's
// problems as possible. An unknown member is the exception and ends the reading of this story at
// once.
bool readStory(Reader& r, const json& j, const std::string& path, Story& s) {
    if (!r.object(j, path,
                  {"pack", "story", "region", "icon", "guide", "trialPages", "point", "bonusPoint",
                   "iosProductId", "androidProductId", "open", "start", "end", "tags", "texts"})) {
        return false;
    }
    // Story file names carry the pack in two digits and the story in three.
    bool ok = r.integer(j, "pack", path, s.pack, 1, 99, true);
    ok = r.integer(j, "story", path, s.story, 1, 999, true) && ok;
    ok = r.integer(j, "region", path, s.region, 0, 99, true) && ok;
    if (auto icon = j.find("icon"); icon == j.end()) {
        r.error(path, "\"icon\" is missing");
        ok = false;
    } else {
        const std::string where = Reader::join(path, "icon");
        ok = r.object(*icon, where, {"x", "y"}) && ok;
        // The is_object() test keeps an icon of the wrong type to one message; otherwise "x" and
        // "y" would be reported missing as well.
        ok = icon->is_object() && r.integer(*icon, "x", where, s.iconX, 0, 10000, true) && ok;
        ok = icon->is_object() && r.integer(*icon, "y", where, s.iconY, 0, 10000, true) && ok;
    }
    // Both the guide and each of its members may be left out. What is not given keeps the value
    // the Story started with.
    if (auto guide = j.find("guide"); guide != j.end()) {
        const std::string where = Reader::join(path, "guide");
        ok = r.object(*guide, where, {"face", "cloth", "accessory"}) && ok;
        if (guide->is_object()) {
            ok = r.integer(*guide, "face", where, s.guideFace, 1, 99, false) && ok;
            ok = r.integer(*guide, "cloth", where, s.guideCloth, 1, 99, false) && ok;
            ok = r.integer(*guide, "accessory", where, s.guideAccessory, 0, 99, false) && ok;
        }
    }
    ok = r.integer(j, "trialPages", path, s.trialPages, 0, 99, false) && ok;
    ok = r.integer(j, "point", path, s.point, 0, kMaxId, false) && ok;
    ok = r.integer(j, "bonusPoint", path, s.bonusPoint, 0, kMaxId, false) && ok;
    ok = r.text(j, "iosProductId", path, s.iosProductId, false) && ok;
    ok = r.text(j, "androidProductId", path, s.androidProductId, false) && ok;
    ok = r.flag(j, "open", path, s.open) && ok;
    ok = r.window(j, path, s.window, false) && ok;
    if (const json* tags = r.list(j, "tags", path)) {
        for (size_t i = 0; i < tags->size(); ++i) {
            int tag = 0;
            // The index goes into the path, so a bad tag is named as in "stories[0].tags[1]".
            if (r.integerValue((*tags)[i], Reader::join(path, at("tags", i).c_str()), tag, 1,
                               kMaxId)) {
                s.tags.push_back(tag);
            } else {
                ok = false;
            }
        }
        // adjacent_find() sees only neighbours, so the tags must be sorted first. As a result they
        // are kept in ascending order and not in that of the file.
        std::sort(s.tags.begin(), s.tags.end());
        if (std::adjacent_find(s.tags.begin(), s.tags.end()) != s.tags.end()) {
            r.error(Reader::join(path, "tags"), "the same tag appears twice");
            ok = false;
        }
    }
    // languages() reports no result, so the lambda counts the texts that failed. A story with a
    // good "ja" and a bad "en" is refused as a whole instead of losing its English texts silently.
    size_t errors = 0;
    r.languages<StoryText>(j, "texts", path, s.texts,
                           [&](const json& t, const std::string& where, StoryText& out) {
                               bool good = readStoryText(r, t, where, out);
                               errors += good ? 0 : 1;
                               return good;
                           });
    // The test for empty texts covers a missing "texts" member and one without a language, neither
    // of which raises the count.
    return ok && errors == 0 && !s.texts.empty();
}

// Here "ok &&" comes first, so reading stops at the record's first problem, unlike in readStory().
bool readTag(Reader& r, const json& j, const std::string& path, Tag& t) {
    bool ok = r.object(j, path, {"id", "name"});
    ok = ok && r.integer(j, "id", path, t.id, 1, kMaxId, true);
    ok = ok && r.text(j, "name", path, t.name, true);
    return ok;
}

// Checks the numbers only. Whether the story exists is left to checkReferences(), once the lists
// are complete.
bool readRecommendation(Reader& r, const json& j, const std::string& path, Recommendation& x) {
    bool ok = r.object(j, path, {"id", "pack", "story", "start", "end"});
    ok = ok && r.integer(j, "id", path, x.id, 1, kMaxId, true);
    ok = ok && r.integer(j, "pack", path, x.pack, 1, 99, true);
    ok = ok && r.integer(j, "story", path, x.story, 1, 999, true);
    ok = ok && r.window(j, path, x.window, false);
    return ok;
}

// Serves both the login and the invitation campaigns. Ids start at 1, which leaves 0 free to stand
// for "no campaign" where points are recorded.
bool readPointCampaign(Reader& r, const json& j, const std::string& path, PointCampaign& c) {
    bool ok = r.object(j, path, {"id", "points", "start", "end"});
    ok = ok && r.integer(j, "id", path, c.id, 1, kMaxId, true);
    ok = ok && r.integer(j, "points", path, c.points, 0, 1000000, true);
    ok = ok && r.window(j, path, c.window, false);
    return ok;
}

bool readReadingCampaign(Reader& r, const json& j, const std::string& path, ReadingCampaign& c) {
    bool ok = r.object(j, path, {"id", "points", "rule", "dailyLimit", "start", "end"});
    ok = ok && r.integer(j, "id", path, c.id, 1, kMaxId, true);
    ok = ok && r.integer(j, "points", path, c.points, 0, 1000000, true);
    ok = ok && r.integer(j, "dailyLimit", path, c.dailyLimit, 0, 1000000, false);
    // The default has to be set before the read, because text() leaves it alone when "rule" is
    // absent. A rule that is present but empty matches neither name and is an error.
    std::string rule = "perStoryPerDay";
    ok = ok && r.text(j, "rule", path, rule, false);
    if (ok && rule == "perStoryPerDay") {
        c.rule = ReadingRule::PerStoryPerDay;
    } else if (ok && rule == "perStoryPerCampaign") {
        c.rule = ReadingRule::PerStoryPerCampaign;
    } else if (ok) {
        r.error(Reader::join(path, "rule"),
                "must be \"perStoryPerDay\" or \"perStoryPerCampaign\"");
        ok = false;
    }
    ok = ok && r.window(j, path, c.window, false);
    return ok;
}

bool readNewsText(Reader& r, const json& j, const std::string& path, NewsText& t) {
    bool ok = r.object(j, path, {"text", "link"});
    ok = ok && r.text(j, "text", path, t.text, true);
    ok = ok && r.text(j, "link", path, t.link, false);
    // The link opens in a browser outside the child's world: web addresses only.
    if (ok && !t.link.empty() && t.link.rfind("http://", 0) != 0 &&
        t.link.rfind("https://", 0) != 0) {
        r.error(Reader::join(path, "link"), "must be an http:// or https:// address");
        ok = false;
    }
    return ok;
}

bool readNews(Reader& r, const json& j, const std::string& path, News& n) {
    bool ok = r.object(j, path, {"id", "start", "end", "texts"});
    ok = ok && r.integer(j, "id", path, n.id, 1, kMaxId, true);
    // The client shows a news item's start as its date, so it must be given.
    ok = ok && r.window(j, path, n.window, true);
    // Without a valid id and window the texts are not looked at, so their problems show only once
    // these are right.
    if (!ok) {
        return false;
    }
    size_t errors = 0;
    r.languages<NewsText>(j, "texts", path, n.texts,
                          [&](const json& t, const std::string& where, NewsText& out) {
                              bool good = readNewsText(r, t, where, out);
                              errors += good ? 0 : 1;
                              return good;
                          });
    return errors == 0 && !n.texts.empty();
}

bool readSticker(Reader& r, const json& j, const std::string& path, Sticker& s) {
    bool ok = r.object(j, path, {"id", "price", "width", "height", "start", "end", "titles"});
    ok = ok && r.integer(j, "id", path, s.id, 1, kMaxId, true);
    ok = ok && r.integer(j, "price", path, s.price, 0, 1000000, true);
    // -1 marks a size the record does not give. It cannot clash with a given one, as those start
    // at 1, and loadCatalogue() replaces it with the picture's own size.
    s.width = -1;
    s.height = -1;
    ok = ok && r.integer(j, "width", path, s.width, 1, 10000, false);
    ok = ok && r.integer(j, "height", path, s.height, 1, 10000, false);
    ok = ok && r.window(j, path, s.window, false);
    if (!ok) {
        return false;
    }
    size_t errors = 0;
    r.languages<std::string>(j, "titles", path, s.titles,
                             [&](const json& t, const std::string& where, std::string& out) {
                                 bool good = r.languageText(t, where, out);
                                 errors += good ? 0 : 1;
                                 return good;
                             });
    return errors == 0 && !s.titles.empty();
}

bool readSnsPreset(Reader& r, const json& j, const std::string& path, SnsPreset& p) {
    bool ok = r.object(j, path, {"id", "start", "end", "words"});
    ok = ok && r.integer(j, "id", path, p.id, 1, kMaxId, true);
    ok = ok && r.window(j, path, p.window, false);
    if (!ok) {
        return false;
    }
    // As with stories and news, one bad language refuses the whole preset.
    size_t errors = 0;
    r.languages<std::string>(j, "words", path, p.words,
                             [&](const json& t, const std::string& where, std::string& out) {
                                 bool good = r.languageText(t, where, out);
                                 errors += good ? 0 : 1;
                                 return good;
                             });
    return errors == 0 && !p.words.empty();
}

// The bytes 00 00 01 A4 give 420. Each goes through uint8_t first, or a byte of 0x80 and above
// could be sign-extended and spoil the higher bits. The caller must make sure that four bytes are
// there.
uint32_t bigEndian32(const std::string& b, size_t at) {
    return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
           (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}

// Runs after all lists are read, since a record may name something from any other list. It only
// reports and changes nothing.
void checkReferences(Reader& r, Catalogue& c) {
    std::set<int> tagIds;
    for (const Tag& t : c.tags) {
        tagIds.insert(t.id);
    }
    for (const Story& s : c.stories) {
        for (int tag : s.tags) {
            if (!tagIds.count(tag)) {
                r.error("stories", "story " + std::to_string(s.pack) + "/" +
                                       std::to_string(s.story) + " has tag " + std::to_string(tag) +
                                       ", which \"tags\" does not list");
            }
        }
    }
    // A story dropped for its own errors is missing here too, so a recommendation of it adds a
    // second message. Correcting the story removes both.
    for (const Recommendation& x : c.recommendations) {
        if (!c.findStory(x.pack, x.story)) {
            r.error("recommended", "recommendation " + std::to_string(x.id) + " names story " +
                                       std::to_string(x.pack) + "/" + std::to_string(x.story) +
                                       ", which \"stories\" does not list");
        }
    }
}

// A story folder of the content ("PP_SSS" under stories/) that no record names is built but
// never served: the publisher has most likely forgotten its record, so it is reported.
// Other folders and files there are not stories and are left alone.
void reportStoriesWithoutRecord(const fs::path& storiesDir, const Catalogue& c,
                                std::vector<std::string>& warnings) {
    // With an error_code a missing or unreadable folder does not throw; there is then just nothing
    // to warn about.
    std::error_code ec;
    if (!fs::is_directory(storiesDir, ec)) {
        return;
    }
    std::set<std::string> named;
    for (const Story& s : c.stories) {
        named.insert(storyFolderName(s.pack, s.story));
    }
    std::vector<std::string> unnamed;
    for (const fs::directory_entry& entry : fs::directory_iterator(storiesDir, ec)) {
        const std::string name = entry.path().filename().string();
        // The length is tested first, so name[2] exists when it is read. A name such as "01_012"
        // passes.
        const bool storyName = name.size() == 6 && name[2] == '_' &&
                               std::all_of(name.begin(), name.end(), [](char ch) {
                                   return ch == '_' || (ch >= '0' && ch <= '9');
                               });
        if (storyName && entry.is_directory(ec) && !named.count(name)) {
            unnamed.push_back(name);
        }
    }
    // A directory is listed in no particular order; sorting keeps the warnings in the same order
    // from run to run.
    std::sort(unnamed.begin(), unnamed.end());
    for (const std::string& name : unnamed) {
        warnings.push_back("stories/" + name + ": a built story that " +
                           std::string(kCatalogueFileName) +
                           " has no record of: it is not served");
    }
}

} // namespace

// Reads the size from the PNG header without decoding the picture: after the 8-byte signature come
// the chunk's length, its type at byte 12, the width at 16 and the height at 20. width and height
// are set only on success.
bool pngSize(const std::string& bytes, int& width, int& height) {
    static const std::string signature("\x89PNG\r\n\x1a\n", 8);
    // The 24 bytes reach exactly to the end of the height, so this test must come before the reads
    // below.
    if (bytes.size() < 24 || bytes.compare(0, 8, signature) != 0 ||
        bytes.compare(12, 4, "IHDR") != 0) {
        return false;
    }
    uint32_t w = bigEndian32(bytes, 16);
    uint32_t h = bigEndian32(bytes, 20);
    // Zero is no valid size in a PNG, and the upper limit keeps both numbers well inside the range
    // of int for the casts.
    if (w == 0 || h == 0 || w > 100000 || h > 100000) {
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// Null if there is no such story. The pointer leads into the stories list, so it is good only
// while the catalogue lives and that list is not changed. The search does not need the list to be
// sorted.
const Story* Catalogue::findStory(int pack, int story) const {
    for (const Story& s : stories) {
        if (s.pack == pack && s.story == story) {
            return &s;
        }
    }
    return nullptr;
}

// Null for an unknown id; the pointer has the same lifetime as the one from findStory().
const Sticker* Catalogue::findSticker(int id) const {
    for (const Sticker& s : stickers) {
        if (s.id == id) {
            return &s;
        }
    }
    return nullptr;
}

namespace {
// Among the campaigns whose window contains now, the one that started last wins, and on equal
// starts the higher id. If campaign 1 runs from January and campaign 2 from March, both until
// June, then April gets 2. now must be a stamp in the form the windows use, as the comparison is
// one of text.
template <class T> const T* inForce(const std::vector<T>& campaigns, const std::string& now) {
    const T* best = nullptr;
    for (const T& c : campaigns) {
        if (c.window.start <= now && now <= c.window.end &&
            (!best || c.window.start > best->window.start ||
             (c.window.start == best->window.start && c.id > best->id))) {
            best = &c;
        }
    }
    return best;
}
} // namespace

// Null when no campaign is running. The result points into the list passed in, so it must not
// outlive that list.
const PointCampaign* campaignInForce(const std::vector<PointCampaign>& campaigns,
                                     const std::string& now) {
    return inForce(campaigns, now);
}

const ReadingCampaign* campaignInForce(const std::vector<ReadingCampaign>& campaigns,
                                       const std::string& now) {
    return inForce(campaigns, now);
}

// Returns a catalogue only if no error was noted. d may hold warnings in either case, so the
// caller should look at it after a success too. Errors already in d on entry also count and would
// make the load fail.
std::optional<Catalogue> loadCatalogue(const fs::path& dir, Diagnostics& d) {
    Reader r(d);
    std::string text;
    const fs::path file = dir / kCatalogueFileName;
    if (!readFile(file, text)) {
        d.errors.push_back(std::string(kCatalogueFileName) + ": cannot read " + file.string());
        return std::nullopt;
    }
    json root;
    // The parser throws on bad input; here that becomes a diagnostic like the others. Nothing
    // further can be checked without a document, so the load ends.
    try {
        root = json::parse(text);
    } catch (const json::exception& e) {
        d.errors.push_back(std::string(kCatalogueFileName) + ": not valid JSON: " + e.what());
        return std::nullopt;
    }
    if (!r.object(root, "(top level)",
                  {"stories", "tags", "recommended", "loginPoints", "invitationPoints",
                   "readingPoints", "news", "stickers", "snsPresets"})) {
        return std::nullopt;
    }

    using namespace std::placeholders;
    // None of the lists is required: an empty JSON object loads as an empty catalogue.
    Catalogue c;
    // std::bind copies its arguments, so the Reader is wrapped in std::ref to have all functions
    // work on the same one.
    c.stories = readList<Story>(r, root, "stories", std::bind(readStory, std::ref(r), _1, _2, _3));
    c.tags = readList<Tag>(r, root, "tags", std::bind(readTag, std::ref(r), _1, _2, _3));
    c.recommendations = readList<Recommendation>(
        r, root, "recommended", std::bind(readRecommendation, std::ref(r), _1, _2, _3));
    c.loginPoints = readList<PointCampaign>(r, root, "loginPoints",
                                            std::bind(readPointCampaign, std::ref(r), _1, _2, _3));
    c.invitationPoints = readList<PointCampaign>(
        r, root, "invitationPoints", std::bind(readPointCampaign, std::ref(r), _1, _2, _3));
    c.readingPoints = readList<ReadingCampaign>(
        r, root, "readingPoints", std::bind(readReadingCampaign, std::ref(r), _1, _2, _3));
    c.news = readList<News>(r, root, "news", std::bind(readNews, std::ref(r), _1, _2, _3));
    c.stickers =
        readList<Sticker>(r, root, "stickers", std::bind(readSticker, std::ref(r), _1, _2, _3));
    c.snsPresets = readList<SnsPreset>(r, root, "snsPresets",
                                       std::bind(readSnsPreset, std::ref(r), _1, _2, _3));

    // Stories are identified by pack and number together, so they are ordered by the pair: 1/12
    // comes before 2/3. sortUnique() would do for the order, but its message could not name the
    // story.
    std::sort(c.stories.begin(), c.stories.end(), [](const Story& a, const Story& b) {
        return std::pair(a.pack, a.story) < std::pair(b.pack, b.story);
    });
    for (size_t i = 1; i < c.stories.size(); ++i) {
        if (c.stories[i - 1].pack == c.stories[i].pack &&
            c.stories[i - 1].story == c.stories[i].story) {
            r.error("stories", "story " + std::to_string(c.stories[i].pack) + "/" +
                                   std::to_string(c.stories[i].story) + " appears twice");
        }
    }
    sortUnique(r, c.tags, "tags", [](const Tag& t) { return t.id; });
    sortUnique(r, c.recommendations, "recommended", [](const Recommendation& x) { return x.id; });
    sortUnique(r, c.loginPoints, "loginPoints", [](const PointCampaign& x) { return x.id; });
    sortUnique(r, c.invitationPoints, "invitationPoints",
               [](const PointCampaign& x) { return x.id; });
    sortUnique(r, c.readingPoints, "readingPoints", [](const ReadingCampaign& x) { return x.id; });
    sortUnique(r, c.news, "news", [](const News& x) { return x.id; });
    sortUnique(r, c.stickers, "stickers", [](const Sticker& x) { return x.id; });
    sortUnique(r, c.snsPresets, "snsPresets", [](const SnsPreset& x) { return x.id; });
    // Comes after sorting only by choice, but must follow the reading of tags, stories and
    // recommendations.
    checkReferences(r, c);

    // From here on the content folders are checked against the records. This also happens when
    // errors were found above, so that one run reports both kinds.
    for (Story& s : c.stories) {
        scanStoryFolder(dir / "stories" / storyFolderName(s.pack, s.story), s.pack, s.story,
                        s.files, d.errors, d.warnings);
        const std::string name = "story " + std::to_string(s.pack) + "/" + std::to_string(s.story);
        // The client's map: pack 1 has regions 1 to 8, icons stand in a 420 x 248 space.
        if (s.pack == 1 && (s.region < 1 || s.region > 8)) {
            d.warnings.push_back(name + " is in region " + std::to_string(s.region) +
                                 ", which the map of pack 1 does not have (1 to 8)");
        }
        // The limits themselves are still inside: x = 420 passes and 421 gives a warning.
        // readStory() allows up to 10000, so such a story is served all the same.
        if (s.iconX > 420 || s.iconY > 248) {
            d.warnings.push_back(name + ": its icon lies outside the 420 x 248 map");
        }
        // Only a warning, because readStory() has made sure that at least one language is there.
        for (int language : {kJapanese, kEnglish}) {
            if (!s.texts.count(language)) {
                d.warnings.push_back(name + " has no " +
                                     (language == kJapanese ? "Japanese" : "English") +
                                     " texts: it is not listed in that language");
            }
        }
    }
    // A story refused for errors is no longer in the list, so its folder is reported here as
    // having no record, next to the actual error.
    reportStoriesWithoutRecord(dir / "stories", c, d.warnings);
    for (Sticker& s : c.stickers) {
        const std::string name = "seal_" + std::to_string(s.id) + ".png";
        s.picture = dir / "seals" / name;
        std::string bytes;
        if (!readFile(s.picture, bytes)) {
            d.errors.push_back("seals/" + name + ": the picture of sticker " +
                               std::to_string(s.id) + " is missing");
            // Goes on with the next sticker, so one run names all missing pictures.
            continue;
        }
        int w = 0;
        int h = 0;
        if (!pngSize(bytes, w, h)) {
            d.errors.push_back("seals/" + name + ": not a PNG picture");
            continue;
        }
        // A size given in the record wins, separately for each side. A record with only a width of
        // 200 and a picture of 300 x 150 end up as 200 x 150.
        s.width = s.width < 0 ? w : s.width;
        s.height = s.height < 0 ? h : s.height;
        // Computed from the file's bytes, so it follows the picture's content and not its name or
        // date.
        s.fingerprint = fingerprintBytes(kFingerprintSeed, bytes);
    }

    // The one place where gathered errors take effect. Records dropped on the way have left an
    // error, so an incomplete catalogue cannot get past this point.
    if (!d.errors.empty()) {
        return std::nullopt;
    }
    return c;
}

} // namespace server
