/*
 * Plays one device's day against a server and stops at the first answer that is not what it should
 * be. DeviceDay::run drives it: a Session times and records each request, the frame readers turn
 * bodies into records, and ContentFiles supplies the bytes that downloads are compared with. Each
 * step feeds the next, as the first catalogue gives the stories, the stickers and the time sent
 * with the second update, and a story's list gives the files to fetch. A running balance is
 * carried through the updates, readings and purchase, so the steps cannot be reordered without
 * changing the checks.
 */
#include "DeviceDay.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>

namespace bench {

namespace {

using Fields = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// Catalogue record kinds the device reads.
constexpr int kStory = 2;
constexpr int kSticker = 12;
constexpr int kUser = 100;
constexpr int kServerTime = 1000;

// Keeps empty fields, and an empty line yields one empty field. A text that ends in the separator
// therefore ends in an empty field: three lines each closed by a line feed split into four parts,
// which is how run tells a whole reply from a cut one.
Fields split(const std::string& line, char separator) {
    Fields fields;
    size_t start = 0;
    for (;;) {
        const size_t end = line.find(separator, start);
        fields.push_back(line.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) {
            return fields;
        }
        start = end + 1;
    }
}

// The protocol's framing, read as the application reads it: lines at line feeds (a run of
// them is one separator), fields at "|", sections opened by "id|KIND". Lines before the
// first header belong to no section.
std::map<int, std::vector<Fields>> readFrame(const std::string& body) {
    // A map keyed by kind, so the order of the sections in the body does not matter, and a kind
    // opened twice has its records gathered in one list.
    std::map<int, std::vector<Fields>> sections;
    int kind = -1;
    for (const std::string& line : split(body, '\n')) {
        if (line.empty()) {
            continue;
        }
        Fields fields = split(line, '|');
        if (fields.size() >= 2 && fields[0] == "id") {
            kind = std::atoi(fields[1].c_str());
            // Creates the entry even if no record follows, so an empty section can be told from an
            // absent one.
            sections[kind];
            continue;
        }
        if (kind >= 0) {
            sections[kind].push_back(std::move(fields));
        }
    }
    return sections;
}

// The whole text must be one decimal number in range. A minus sign is accepted, but blanks, a plus
// sign, an empty text or a tail as in "12a" are not. After a false return out may still have been
// written, as 12 in that example, so callers must not use it.
bool number(const std::string& text, long long& out) {
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && p == text.data() + text.size() && !text.empty();
}

// Limits page numbers and counts to 0..99, which the two-digit fields of the story file names can
// hold. It also bounds how many requests one story list can cause.
bool count(const std::string& text, int& out) {
    long long value = 0;
    if (!number(text, value) || value < 0 || value > 99) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

// Checks the shape only: eight digits, a T, six digits, as in 20240705T100000. With that fixed
// width, comparing two times as text puts them in order of time, and run relies on this.
bool isServerTime(const std::string& text) {
    if (text.size() != 15 || text[8] != 'T') {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (i != 8 && (text[i] < '0' || text[i] > '9')) {
            return false;
        }
    }
    return true;
}

// For error messages: at most 120 bytes, also when the body has no line feed, since find then
// returns the largest size_t and the minimum picks 120.
std::string firstLine(const std::string& body) {
    std::string line = body.substr(0, std::min(body.find('\n'), size_t(120)));
    return line.empty() ? "(empty)" : line;
}

// The pattern may use up to five int conversions; printf ignores the arguments a shorter pattern
// leaves over. A result longer than the buffer would be cut, not written past its end. With 1, 7,
// 3 the page pattern gives Story_01_007_03_Page.jpg.
std::string format(const char* pattern, int a, int b, int c = 0, int d = 0, int e = 0) {
    char text[160];
    std::snprintf(text, sizeof text, pattern, a, b, c, d, e);
    return text;
}

// Names a story within the catalogue. The order, by pack and then by story, is the one run sorts
// the open stories in, and equality keeps a story from being chosen twice.
struct StoryRef {
    int pack = 0;
    int story = 0;
    bool operator<(const StoryRef& o) const {
        return pack != o.pack ? pack < o.pack : story < o.story;
    }
    bool operator==(const StoryRef& o) const { return pack == o.pack && story == o.story; }
};

struct StickerOnSale {
    int id = 0;
    long long price = 0;
};

// One device's requests: each timed, counted, and checked for its status.
class Session {
public:
    // Keeps references, so the connection, the record, the id and the content must outlive the
    // session. In run they do: all four belong to the caller or to the DeviceDay.
    Session(HttpConnection& c, DayRecord& r, const std::string& id, ContentFiles& content)
        : c_(c), r_(r), id_(id), content_(content) {}

    bool get(RequestKind kind, const std::string& target, HttpAnswer& a) {
        // The clock starts before the connection is used, so a reconnect inside the call is part
        // of the latency.
        const auto start = Clock::now();
        const bool ok = c_.get(target, a);
        return finish(kind, target, ok, start, a);
    }
    bool post(RequestKind kind, const std::string& target, const std::string& form, HttpAnswer& a) {
        const auto start = Clock::now();
        const bool ok = c_.post(target, form, a);
        return finish(kind, target, ok, start, a);
    }
    // A file under /data/, compared with the content folder's.
    bool file(RequestKind kind, const std::string& target) {
        HttpAnswer a;
        if (!get(kind, target, a)) {
            return false;
        }
        // Looked up after get has taken its time, so reading the expected file from disk does not
        // count as server latency.
        std::shared_ptr<const std::string> expected = content_.forTarget(target);
        if (!expected) {
            return fail(target + ": served, but the content folder has no such file");
        }
        if (a.body != *expected) {
            return fail(target + ": " + std::to_string(a.body.size()) + " bytes, not the " +
                        std::to_string(expected->size()) + " of the content's file");
        }
        return true;
    }
    // Returns false so that a check can record its error and give up in one statement.
    bool fail(const std::string& what) {
        r_.error(id_, what);
        return false;
    }

private:
    bool finish(RequestKind kind, const std::string& target, bool ok, Clock::time_point start,
                const HttpAnswer& a) {
        // A request that got no whole answer has no latency to log and counts only as an error. An
        // answer with another status than 200 did arrive, so its time and bytes are logged before
        // it is reported.
        if (!ok) {
            return fail(target + ": " + c_.error());
        }
        const int64_t micros =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        r_.all.add(micros);
        r_.byKind[static_cast<int>(kind)].add(micros);
        r_.bytes += static_cast<long long>(a.body.size());
        if (a.status != 200) {
            return fail(target + ": status " + std::to_string(a.status) + " (" + firstLine(a.body) +
                        ")");
        }
        return true;
    }

    HttpConnection& c_;
    DayRecord& r_;
    const std::string& id_;
    ContentFiles& content_;
};

// What a catalogue answer says of the user and the time.
struct CatalogueAnswer {
    std::map<int, std::vector<Fields>> sections;
    std::string serverTime;
    // The user's balance with the grants already included: a new user granted 10 and 20 has point
    // 30 and grants 30.
    long long point = 0;
    long long grants = 0; // login and invitation points it announces
};

bool readCatalogue(Session& s, const std::string& body, CatalogueAnswer& out,
                   const std::string& what) {
    out.sections = readFrame(body);
    const auto user = out.sections.find(kUser);
    const auto time = out.sections.find(kServerTime);
    if (user == out.sections.end() || user->second.size() != 1 || user->second[0].size() != 7) {
        return s.fail(what + ": no user record of 7 fields");
    }
    // The first field is parsed only to make sure it is a number; its value is not kept. Fields 4
    // to 6 are the balance, the login points and the invitation points.
    const Fields& u = user->second[0];
    long long login = 0;
    long long present = 0;
    long long masterId = 0;
    if (!number(u[0], masterId) || !number(u[4], out.point) || !number(u[5], login) ||
        !number(u[6], present)) {
        return s.fail(what + ": a malformed user record");
    }
    out.grants = login + present;
    if (time == out.sections.end() || time->second.size() != 1 || time->second[0].size() != 1 ||
        !isServerTime(time->second[0][0])) {
        return s.fail(what + ": no server time");
    }
    // Kept as the text received, because run sends it back unchanged as lud and compares the
    // catalogue's dates with it.
    out.serverTime = time->second[0][0];
    return true;
}

std::vector<std::pair<std::string, std::string>> storyFiles(const StoryRef& ref, int pages,
                                                            const std::vector<int>& objects,
                                                            int bgm, int se,
                                                            const std::vector<int>& voices) {
    // The application's own order and names (StoryDataDownloadingLayer::dataFiles).
    std::vector<std::pair<std::string, std::string>> files;
    // Each pair holds the bare file name and the request target that ends in it. For P pages the
    // list has P pictures, 2P script files and 3P text files, besides the objects and sounds: a
    // story of 10 pages needs at least 60 files.
    const int pk = ref.pack;
    const int st = ref.story;
    const std::string base = "/data/tale/" + std::to_string(pk) + "/" + std::to_string(st) + "/";
    auto add = [&](const std::string& folder, const std::string& name) {
        files.emplace_back(name, base + folder + name);
    };
    for (int page = 1; page <= pages; ++page) {
        add("720_1280/", format("Story_%02d_%03d_%02d_Page.jpg", pk, st, page));
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        // The vector is indexed from 0 and pages from 1, so entry i belongs to page i + 1. Objects
        // {2, 0} give files 01 and 02 for page 1 and none for page 2.
        for (int obj = 1; obj <= objects[i]; ++obj) {
            add("720_1280/",
                format("Story_%02d_%03d_%02d_%02d_Obj.png", pk, st, static_cast<int>(i) + 1, obj));
        }
    }
    for (int n = 1; n <= bgm; ++n) {
        add("Sound/", format("Story_%02d_%03d_%02d_BGM.mp3", pk, st, n));
    }
    // The language is the outer loop here and for the voices: all files ending in 01 come before
    // the first ending in 02. The counts in the list are per language, so 3 effects make 6 files.
    for (int lang = 1; lang <= 2; ++lang) {
        for (int n = 1; n <= se; ++n) {
            add("Sound/", format("Story_%02d_%03d_%02d_SE_%02d.mp3", pk, st, n, lang));
        }
    }
    for (int lang = 1; lang <= 2; ++lang) {
        for (size_t i = 0; i < voices.size(); ++i) {
            for (int v = 1; v <= voices[i]; ++v) {
                add("Sound/", format("Story_%02d_%03d_%02d_%02d_Voice_%02d.mp3", pk, st,
                                     static_cast<int>(i) + 1, v, lang));
            }
        }
    }
    for (const char* kind : {"Scr", "Obj"}) {
        for (int page = 1; page <= pages; ++page) {
            // The text part is appended after formatting because format takes only ints; page 3
            // gives names such as Story_01_007_03_Scr.dat.
            add("Script/", format("Story_%02d_%03d_%02d_", pk, st, page) + kind + ".dat");
        }
    }
    for (int variant = 0; variant <= 2; ++variant) {
        for (int page = 1; page <= pages; ++page) {
            add("Script/", format("Story_%02d_%03d_%02d_Txt_%02d.dat", pk, st, page, variant));
        }
    }
    return files;
}

// The story file list, checked as the application checks it: the page count, one objects
// line and one voices line per page numbered in turn, the music and effect counts.
bool readStoryList(Session& s, const std::string& body, const std::string& what, int& pages,
                   std::vector<int>& objects, int& bgm, int& se, std::vector<int>& voices) {
    // The section numbers of this answer are its own: 2 is objects per page here, but stories in
    // the catalogue.
    auto sections = readFrame(body);
    // Finds a section that must hold exactly one record, with at least the given number of fields;
    // further fields are accepted. The pointer refers into sections and is good only as long as
    // that map is.
    auto one = [&](int kind, size_t fields) -> const Fields* {
        auto it = sections.find(kind);
        if (it == sections.end() || it->second.size() != 1 || it->second[0].size() < fields) {
            return nullptr;
        }
        return &it->second[0];
    };
    const Fields* p = one(1, 1);
    const Fields* m = one(3, 2);
    if (!p || !m || !count((*p)[0], pages) || pages == 0 || !count((*m)[0], bgm) ||
        !count((*m)[1], se)) {
        return s.fail(what + ": no page count, or no music and effect counts");
    }
    // Appends to out, so the vector must come in empty, and after a failure it may be partly
    // filled. With 3 pages the records 1|2, 2|0, 3|1 give {2, 0, 1}; a missing, repeated or
    // misplaced page number fails, as entry i must stand for page i + 1.
    auto perPage = [&](int kind, std::vector<int>& out) {
        auto it = sections.find(kind);
        if (it == sections.end() || it->second.size() != static_cast<size_t>(pages)) {
            return false;
        }
        for (size_t i = 0; i < it->second.size(); ++i) {
            const Fields& f = it->second[i];
            int page = 0;
            int n = 0;
            if (f.size() != 2 || !count(f[0], page) || page != static_cast<int>(i) + 1 ||
                !count(f[1], n)) {
                return false;
            }
            out.push_back(n);
        }
        return true;
    };
    if (!perPage(2, objects) || !perPage(4, voices)) {
        return s.fail(what + ": the objects or voices lines do not match the pages");
    }
    return true;
}

} // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a kind is added. The last return serves only values outside the enumeration.
const char* requestKindName(RequestKind kind) {
    switch (kind) {
    case RequestKind::Catalogue:
        return "catalogue update";
    case RequestKind::Picture:
        return "thumbnail, sticker picture";
    case RequestKind::StoryList:
        return "story file list";
    case RequestKind::StoryFile:
        return "story file";
    case RequestKind::Reading:
        return "reading report";
    case RequestKind::Purchase:
        return "sticker purchase";
    }
    return "?";
}

// Looks in the cache under a shared lock, reads the disk with no lock held, then stores the result
// under the exclusive lock. Client threads can thus compare cached files side by side, and a slow
// read holds up no other thread.
std::shared_ptr<const std::string> ContentFiles::forTarget(const std::string& target) {
    {
        std::shared_lock lock(mutex_);
        auto it = files_.find(target);
        if (it != files_.end()) {
            return it->second;
        }
    }
    // /data/tale/... lies in the content folder as it is; /data/seal/N/seal_pict_android.png
    // is seals/seal_N.png.
    std::filesystem::path path;
    const std::string tale = "/data/tale/";
    const std::string seal = "/data/seal/";
    // A target that matches neither form, or has ".." in a tale path, leaves path empty and ends
    // as null.
    if (target.compare(0, tale.size(), tale) == 0 && target.find("..") == std::string::npos) {
        path = root_ / "data" / "tale" / target.substr(tale.size());
    } else if (target.compare(0, seal.size(), seal) == 0) {
        const std::string rest = target.substr(seal.size());
        const size_t slash = rest.find('/');
        long long id = 0;
        // The id is parsed and printed again rather than copied, so only a number can enter the
        // file name: 12/seal_pict_android.png becomes seal_12.png.
        if (slash != std::string::npos && number(rest.substr(0, slash), id) &&
            rest.substr(slash) == "/seal_pict_android.png") {
            path = root_ / "seals" / ("seal_" + std::to_string(id) + ".png");
        }
    }
    std::shared_ptr<const std::string> bytes;
    std::ifstream in(path, std::ios::binary);
    if (!path.empty() && in) {
        std::ostringstream all;
        all << in.rdbuf();
        bytes = std::make_shared<const std::string>(all.str());
    }
    std::unique_lock lock(mutex_);
    // If two threads read the same file at once, emplace keeps the first entry and both return it.
    // Null is stored too, so a missing file is looked for only once and one that appears later is
    // not noticed. The pointer is copied before the lock is released.
    return files_.emplace(target, bytes).first->second;
}

// Each error is counted but only the first kKeptErrors are kept in words, so a failing server
// cannot make the record grow without bound.
void DayRecord::error(const std::string& deviceId, const std::string& what) {
    ++errorCount;
    if (errors.size() < kKeptErrors) {
        errors.push_back(deviceId + ": " + what);
    }
}

// The device must be new to the server, since the first check expects a balance made of grants
// alone. A failed step returns at once with complete still false and balance still 0, though
// readings counted before it remain in the outcome; callers should look at complete first.
DeviceOutcome DeviceDay::run(HttpConnection& connection, const std::string& deviceId, int number,
                             DayRecord& record) {
    DeviceOutcome outcome;
    outcome.deviceId = deviceId;
    Session s(connection, record, deviceId, content_);
    HttpAnswer a;

    // The first start: the whole catalogue.
    const std::string first = "/server/getData.cgi?id=" + deviceId + "&lud=0";
    CatalogueAnswer whole;
    if (!s.get(RequestKind::Catalogue, first, a) ||
        !readCatalogue(s, a.body, whole, "the first update")) {
        return outcome;
    }
    // Nothing has been spent or earned yet, so a balance of 30 must be explained by grants of 30,
    // such as 10 for login and 20 for invitation.
    if (whole.point != whole.grants) {
        s.fail("the first update: a new user's balance " + std::to_string(whole.point) +
               " is not the " + std::to_string(whole.grants) + " points it announces");
        return outcome;
    }
    long long balance = whole.point;
    std::vector<StoryRef> open;
    for (const Fields& f : whole.sections[kStory]) {
        StoryRef ref;
        long long pack = 0;
        long long story = 0;
        // The bench:: prefix is needed because the parameter number hides the helper of the same
        // name. The size is checked first, so that f[14] and f[15] can be read below.
        if (f.size() != 16 || !bench::number(f[0], pack) || !bench::number(f[1], story)) {
            s.fail("the first update: a malformed story record");
            return outcome;
        }
        ref.pack = static_cast<int>(pack);
        ref.story = static_cast<int>(story);
        // A comparison of texts, with both ends of the period included. It takes the server's time
        // rather than the local clock, so a difference between the two machines does not change
        // what is open.
        if (f[14] <= whole.serverTime && whole.serverTime <= f[15]) {
            open.push_back(ref);
        }
    }
    std::vector<StickerOnSale> onSale;
    std::vector<int> stickerPictures;
    for (const Fields& f : whole.sections[kSticker]) {
        long long id = 0;
        long long price = 0;
        if (f.size() != 7 || !bench::number(f[0], id) || !bench::number(f[1], price)) {
            s.fail("the first update: a malformed sticker record");
            return outcome;
        }
        // Such a record gets neither a picture request nor a place among the purchases. A record
        // with "0" that is outside its sale period still has its picture fetched, so the picture
        // list can be longer than the sale list.
        if (f[6] != "0") {
            continue;
        }
        stickerPictures.push_back(static_cast<int>(id));
        if (f[4] <= whole.serverTime && whole.serverTime <= f[5]) {
            onSale.push_back({static_cast<int>(id), price});
        }
    }
    // The choice of stories below divides by the size of this list, so it must not be empty.
    if (open.empty()) {
        s.fail("the first update lists no open story");
        return outcome;
    }
    // Sorted so that a device number leads to the same stories whatever order the server lists
    // them in.
    std::sort(open.begin(), open.end());
    // The pictures the update downloads: thumbnails, then stickers.
    for (const StoryRef& ref : open) {
        if (!s.file(RequestKind::Picture, "/data/tale/" + std::to_string(ref.pack) + "/" +
                                              std::to_string(ref.story) + "/720_1280/thumb.png")) {
            return outcome;
        }
    }
    for (int id : stickerPictures) {
        if (!s.file(RequestKind::Picture,
                    "/data/seal/" + std::to_string(id) + "/seal_pict_android.png")) {
            return outcome;
        }
    }

    // The next start: only what changed since.
    CatalogueAnswer since;
    if (!s.get(RequestKind::Catalogue,
               "/server/getData.cgi?id=" + deviceId + "&lud=" + whole.serverTime, a) ||
        !readCatalogue(s, a.body, since, "the second update")) {
        return outcome;
    }
    // Equal times are accepted: they have a resolution of one second, and both updates can fall
    // within the same one.
    if (since.serverTime < whole.serverTime) {
        s.fail("the second update's server time " + since.serverTime + " is before the first's " +
               whole.serverTime);
        return outcome;
    }
    // The server may grant points again on this start, so the balance may rise, but only by what
    // the answer announces: 30 before and grants of 0 must give 30.
    if (since.point != balance + since.grants) {
        s.fail("the second update: balance " + std::to_string(since.point) + ", expected " +
               std::to_string(balance + since.grants));
        return outcome;
    }
    balance = since.point;

    // Stories: downloaded, then read to their end.
    std::vector<StoryRef> chosen;
    for (int k = 0; k < stories_; ++k) {
        // Starting at the device's number spreads the devices over the catalogue, and the modulo
        // wraps at its end: with 5 open stories, number 4 and 3 stories the indexes are 4, 0, 1.
        // If more are asked for than are open, the indexes repeat and the check below drops the
        // repeats.
        const StoryRef ref = open[static_cast<size_t>(number + k) % open.size()];
        if (std::find(chosen.begin(), chosen.end(), ref) == chosen.end()) {
            chosen.push_back(ref);
        }
    }
    for (const StoryRef& ref : chosen) {
        const std::string pt =
            "pid=" + std::to_string(ref.pack) + "&tid=" + std::to_string(ref.story);
        const std::string list = "/server/getTaleDataList.cgi?" + pt + "&sam=0";
        // Declared inside the loop because readStoryList appends to the vectors; carried over,
        // they would hold the previous story's pages too.
        int pages = 0;
        int bgm = 0;
        int se = 0;
        std::vector<int> objects;
        std::vector<int> voices;
        if (!s.get(RequestKind::StoryList, list, a) ||
            !readStoryList(s, a.body, list, pages, objects, bgm, se, voices)) {
            return outcome;
        }
        for (const auto& [name, target] : storyFiles(ref, pages, objects, bgm, se, voices)) {
            if (!s.file(RequestKind::StoryFile, target)) {
                return outcome;
            }
        }
        // Sent only after every file of the story has arrived and matched, as a reader reaches the
        // end only then.
        if (!s.post(RequestKind::Reading, "/server/readTale.cgi", "id=" + deviceId + "&" + pt, a)) {
            return outcome;
        }
        const Fields lines = split(a.body, '\n');
        long long ok = 0;
        long long granted = 0;
        long long after = 0;
        // The reply is three lines, each closed by a line feed: 1 for accepted, the points
        // granted, the new balance. On a balance of 30, "1", "5", "35" is accepted.
        if (lines.size() != 4 || !lines[3].empty() || !bench::number(lines[0], ok) || ok != 1 ||
            !bench::number(lines[1], granted) || granted < 0 || !bench::number(lines[2], after)) {
            s.fail("readTale.cgi: not an accepted report: " + firstLine(a.body));
            return outcome;
        }
        if (after != balance + granted) {
            s.fail("readTale.cgi: balance " + std::to_string(after) + " after a grant of " +
                   std::to_string(granted) + " on " + std::to_string(balance));
            return outcome;
        }
        balance = after;
        // A grant of 0 is a valid answer, but does not count as a paid reading.
        if (granted > 0) {
            ++outcome.readingsPaid;
        }
    }

    // A sticker: the cheapest the balance covers, else the cheapest (to be refused).
    if (!onSale.empty()) {
        // Equal prices are ordered by id, so the choice does not depend on the order of the
        // records.
        std::sort(onSale.begin(), onSale.end(), [](const StickerOnSale& x, const StickerOnSale& y) {
            return x.price != y.price ? x.price < y.price : x.id < y.id;
        });
        // The prices ascend, so the first one covered is the cheapest. If none is covered, pick
        // stays at the front of the list and the server is expected to refuse it.
        StickerOnSale pick = onSale.front();
        for (const StickerOnSale& candidate : onSale) {
            if (candidate.price <= balance) {
                pick = candidate;
                break;
            }
        }
        // Decided before the request from the balance tracked here, and it selects which of the
        // two replies is the right one.
        const bool covered = pick.price <= balance;
        const std::string form = "id=" + deviceId + "&sid=" + std::to_string(pick.id) +
                                 "&p=" + std::to_string(pick.price) + "&n=1";
        if (!s.post(RequestKind::Purchase, "/server/purchaseSeal.cgi", form, a)) {
            return outcome;
        }
        const Fields lines = split(a.body, '\n');
        long long after = 0;
        if (covered) {
            // The third line exists only in a reply of the right length; otherwise having stays
            // empty and the check below fails on the line count.
            const Fields having = lines.size() == 4 ? split(lines[2], '|') : Fields();
            long long havingId = 0;
            long long sticker = 0;
            // With a balance of 35 and sticker 3 at 20, a reply of "1", "15", "77|3" passes:
            // accepted, 35 - 20 left, and having id 77 for sticker 3.
            if (lines.size() != 4 || lines[0] != "1" || !lines[3].empty() ||
                !bench::number(lines[1], after) || after != balance - pick.price ||
                having.size() != 2 || !bench::number(having[0], havingId) ||
                !bench::number(having[1], sticker) || sticker != pick.id) {
                s.fail("purchaseSeal.cgi: not the purchase of one sticker " +
                       std::to_string(pick.id) + " at " + std::to_string(pick.price) + " on " +
                       std::to_string(balance) + ": " + firstLine(a.body));
                return outcome;
            }
            outcome.stickers.emplace_back(havingId, pick.id);
            ++outcome.purchasesMade;
        } else {
            // A refusal has two lines, 2 and the unchanged balance, and no having line. It is a
            // correct answer here, so the day still completes.
            if (lines.size() != 3 || lines[0] != "2" || !lines[2].empty() ||
                !bench::number(lines[1], after) || after != balance) {
                s.fail("purchaseSeal.cgi: a purchase the balance does not cover was not refused "
                       "as such: " +
                       firstLine(a.body));
                return outcome;
            }
            ++outcome.purchasesRefused;
        }
        balance = after;
    }
    // Reached only when every check has passed. A catalogue with no sticker on sale gets here too,
    // without a purchase.
    outcome.balance = balance;
    outcome.complete = true;
    return outcome;
}

} // namespace bench
