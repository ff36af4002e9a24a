/*
 * Checks a story folder and turns it into counts, a map from served path to file, and a
 * fingerprint over the contents. scanStoryFolder first sorts the directory entries by name alone
 * into a Found, then checks numbering and completeness on those sets, and opens the files only
 * when no check has failed. Problems are added to the caller's lists as messages, so one scan can
 * report several of them. The caller gets the served map and the fingerprint only from a scan that
 * returns true.
 */
#include "server/StoryFiles.h"

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace server {

namespace fs = std::filesystem;

namespace {

// The argument list is fixed, so a pattern may use fewer numbers than are passed: printf-style
// functions ignore the surplus. The patterns used here take three or four.
std::string format(const char* pattern, int a, int b, int c, int d = 0, int e = 0) {
    char text[128];
    std::snprintf(text, sizeof text, pattern, a, b, c, d, e);
    return text;
}

// What the recognised names of one folder say, before the completeness checks.
struct Found {
    // Sets keep the numbers ascending and free of duplicates, which countWithoutGaps relies on
    // when it walks them once.
    std::set<int> pagePictures;
    std::map<int, std::set<int>> objectPictures; // page -> objects
    std::set<int> music;
    std::map<int, std::set<int>> effects;               // language -> numbers
    std::map<int, std::map<int, std::set<int>>> voices; // language -> page -> voices
    std::set<int> scripts;
    std::set<int> objectLists;
    std::map<int, std::set<int>> texts; // variant -> pages
    std::set<int> pagesMentioned;       // every page number a file name carries
    bool thumbnail = false;
};

// Matches a file name against a pattern in which "%2" and "%3" stand for exactly that many
// decimal digits and every other character for itself; the numbers are collected in order.
// With prefixOnly the name may go on after the pattern.
bool matchName(const std::string& name, const char* pattern, std::vector<int>& numbers,
               bool prefixOnly = false) {
    // A failed match can leave some numbers behind, so the list is meaningful only after a true
    // result. Clearing it here lets the caller try one pattern after another with the same vector.
    numbers.clear();
    size_t i = 0;
    for (const char* p = pattern; *p; ++p) {
        if (*p == '%') {
            // The digit after the percent sign is the width, and the outer loop then steps past
            // it. With "Story_%2_%3_" the name "Story_01_002_03_Scr.dat" yields 1 and 2.
            const int digits = *++p - '0';
            int value = 0;
            for (int d = 0; d < digits; ++d, ++i) {
                if (i >= name.size() || name[i] < '0' || name[i] > '9') {
                    return false;
                }
                value = value * 10 + (name[i] - '0');
            }
            numbers.push_back(value);
        } else if (i < name.size() && name[i] == *p) {
            ++i;
        } else {
            return false;
        }
    }
    // Without prefixOnly the whole name must be used up, so "03_Scr.dat.bak" does not pass for
    // "03_Scr.dat".
    return prefixOnly || i == name.size();
}

// Checks that a set is exactly 1..n and returns n; reports the first gap otherwise.
int countWithoutGaps(const std::set<int>& numbers, const std::string& what,
                     const std::string& prefix, std::vector<std::string>& errors) {
    if (numbers.empty()) {
        return 0;
    }
    // The set is sorted, so the first number that differs from the running count marks the gap:
    // {1, 2, 4} reports 3 and returns 0. An empty set also returns 0 but adds no error, which
    // leaves it to the caller to decide whether none is acceptable.
    int expected = 1;
    for (int n : numbers) {
        if (n != expected) {
            errors.push_back(prefix + what + ": number " + std::to_string(expected) +
                             " is missing (numbering starts at 1, without gaps)");
            return 0;
        }
        ++expected;
    }
    return static_cast<int>(numbers.size());
}

} // namespace

// The widths are minimums with leading zeros: pack 1 and story 2 give "01_002".
std::string storyFolderName(int pack, int story) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d_%03d", pack, story);
    return text;
}

// Each byte is mixed in by xor and multiplication, with unsigned wrap-around, so the order of the
// bytes matters. The result can be passed back as the next seed, and hashing in pieces then equals
// hashing the joined bytes.
uint64_t fingerprintBytes(uint64_t seed, const std::string& bytes) {
    uint64_t h = seed;
    // Taking the bytes as unsigned char keeps values above 127 from being sign-extended into the
    // upper bits of the hash.
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// The output string is replaced only on success. An empty file counts as success: inserting
// nothing sets the fail bit of the buffer, not of the input stream, and only the latter is tested.
bool readFile(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) {
        return false;
    }
    out = buffer.str();
    return true;
}

// A missing folder leaves the result untouched, but failed completeness checks do not: the page,
// object, voice, music and effect counts are already written by then. Callers must go by the
// return value and not by the contents of the result.
bool scanStoryFolder(const fs::path& folder, int pack, int story, StoryFiles& out,
                     std::vector<std::string>& errors, std::vector<std::string>& warnings) {
    const std::string prefix = "stories/" + storyFolderName(pack, story) + ": ";
    // The error list may already hold messages from earlier work, so success is judged by whether
    // it grew during this call.
    const size_t errorsBefore = errors.size();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        errors.push_back(prefix + "the story folder is missing");
        return false;
    }

    // This name carries the numbers without padding, unlike the folder name: pack 1 and story 2
    // give "story_1_2_thumb.png".
    const std::string deviceThumbnail =
        "story_" + std::to_string(pack) + "_" + std::to_string(story) + "_thumb.png";

    Found found;
    fs::path thumbnail;
    std::vector<std::string> unknown;
    std::map<std::string, fs::path> served;
    const std::string pictures = std::string(kDeviceFolder) + "/";

    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file(ec)) {
            unknown.push_back(name);
            continue;
        }
        if (name == "thumb.png" || name == deviceThumbnail) {
            // Both names are accepted; "thumb.png" wins when a folder has both.
            if (thumbnail.empty() || name == "thumb.png") {
                thumbnail = entry.path();
            }
            found.thumbnail = true;
            continue;
        }
        std::vector<int> n;
        if (!matchName(name, "Story_%2_%3_", n, true)) {
            unknown.push_back(name);
            continue;
        }
        if (n[0] != pack || n[1] != story) {
            // A well-formed name with another story's numbers is an error that fails the scan,
            // while an unrecognised name only leads to a warning.
            errors.push_back(prefix + name + " belongs to another story");
            continue;
        }
        // The matched prefix is 13 characters long: "Story_" is 6, two digits and an underscore 3,
        // three digits and an underscore 4. The patterns below see only what follows it.
        const std::string rest = name.substr(13);
        // Each attempt refills the number list, so a branch reads the numbers of its own pattern.
        // For example "03_04_Obj.png" becomes object 4 of page 3. The key written to the served
        // map is the folder for that kind of file plus the unchanged name.
        if (matchName(rest, "%2_Page.jpg", n)) {
            found.pagePictures.insert(n[0]);
            found.pagesMentioned.insert(n[0]);
            served[pictures + name] = entry.path();
        } else if (matchName(rest, "%2_%2_Obj.png", n)) {
            found.objectPictures[n[0]].insert(n[1]);
            found.pagesMentioned.insert(n[0]);
            served[pictures + name] = entry.path();
        } else if (matchName(rest, "%2_BGM.mp3", n)) {
            found.music.insert(n[0]);
            // Music and effects carry no page number, so they stay out of pagesMentioned;
            // otherwise track 9 of a five-page story would look like a file for a missing page.
            served["Sound/" + name] = entry.path();
        } else if (matchName(rest, "%2_SE_%2.mp3", n) && n[1] >= 1 && n[1] <= 2) {
            found.effects[n[1]].insert(n[0]);
            served["Sound/" + name] = entry.path();
        } else if (matchName(rest, "%2_%2_Voice_%2.mp3", n) && n[2] >= 1 && n[2] <= 2) {
            found.voices[n[2]][n[0]].insert(n[1]);
            found.pagesMentioned.insert(n[0]);
            served["Sound/" + name] = entry.path();
        } else if (matchName(rest, "%2_Scr.dat", n)) {
            found.scripts.insert(n[0]);
            found.pagesMentioned.insert(n[0]);
            served["Script/" + name] = entry.path();
        } else if (matchName(rest, "%2_Obj.dat", n)) {
            found.objectLists.insert(n[0]);
            found.pagesMentioned.insert(n[0]);
            served["Script/" + name] = entry.path();
        } else if (matchName(rest, "%2_Txt_%2.dat", n) && n[1] <= 2) {
            found.texts[n[1]].insert(n[0]);
            found.pagesMentioned.insert(n[0]);
            served["Script/" + name] = entry.path();
        } else {
            unknown.push_back(name);
        }
    }
    if (ec) {
        errors.push_back(prefix + "cannot read the folder: " + ec.message());
        return false;
    }
    if (!unknown.empty()) {
        warnings.push_back(prefix + std::to_string(unknown.size()) +
                           " entries are not story files and are not served (e.g. " +
                           unknown.front() + ")");
    }

    if (!found.thumbnail) {
        errors.push_back(prefix + "no thumbnail (thumb.png)");
    } else {
        // The picture is served under this one key whichever of the two names it has on disk.
        served[pictures + "thumb.png"] = thumbnail;
    }

    // Pages: 1..P by their pictures, and every page needs its script, object list and texts.
    const int pages = countWithoutGaps(found.pagePictures, "page pictures", prefix, errors);
    if (found.pagePictures.empty()) {
        errors.push_back(prefix + "no page pictures (" +
                         format("Story_%02d_%03d_%02d_Page.jpg", pack, story, 1) + ")");
    }
    // The numbers come in ascending order and the loop stops at the first bad one, so a stray set
    // of pages gives one message instead of many.
    for (int p : found.pagesMentioned) {
        if (p < 1 || p > pages) {
            errors.push_back(prefix + "files for page " + std::to_string(p) +
                             ", which has no page picture");
            break;
        }
    }
    for (int p = 1; p <= pages; ++p) {
        if (!found.scripts.count(p)) {
            errors.push_back(prefix + "missing " +
                             format("Story_%02d_%03d_%02d_Scr.dat", pack, story, p));
        }
        if (!found.objectLists.count(p)) {
            errors.push_back(prefix + "missing " +
                             format("Story_%02d_%03d_%02d_Obj.dat", pack, story, p));
        }
        // Texts are needed in all three variants, 0 to 2, for each page.
        for (int v = 0; v <= 2; ++v) {
            if (!found.texts[v].count(p)) {
                errors.push_back(prefix + "missing " +
                                 format("Story_%02d_%03d_%02d_Txt_%02d.dat", pack, story, p, v));
            }
        }
    }

    out.pages = pages;
    // Both vectors get one zero per page, so a page without object pictures or voices still has an
    // entry at index page - 1.
    out.objectsPerPage.assign(pages, 0);
    out.voicesPerPage.assign(pages, 0);
    for (const auto& [p, objects] : found.objectPictures) {
        int n = countWithoutGaps(objects, "object pictures of page " + std::to_string(p), prefix,
                                 errors);
        // The numbering of objects is checked even for a page outside the range, but only a real
        // page has a slot to store the count in.
        if (p >= 1 && p <= pages) {
            out.objectsPerPage[p - 1] = n;
        }
    }
    out.music = countWithoutGaps(found.music, "music", prefix, errors);

    const int effectsJa =
        countWithoutGaps(found.effects[1], "Japanese sound effects", prefix, errors);
    const int effectsEn =
        countWithoutGaps(found.effects[2], "English sound effects", prefix, errors);
    if (effectsJa != effectsEn) {
        errors.push_back(prefix + "sound effects: " + std::to_string(effectsJa) +
                         " in Japanese (_SE_01) but " + std::to_string(effectsEn) +
                         " in English (_SE_02); both languages need the same set");
    }
    out.effects = effectsJa;

    for (int p = 1; p <= pages; ++p) {
        const std::string page = " of page " + std::to_string(p);
        // Indexing the maps creates an empty set for a page without voices, which counts as 0. A
        // page silent in both languages therefore passes.
        const int ja =
            countWithoutGaps(found.voices[1][p], "Japanese voices" + page, prefix, errors);
        const int en =
            countWithoutGaps(found.voices[2][p], "English voices" + page, prefix, errors);
        if (ja != en) {
            errors.push_back(prefix + "voices" + page + ": " + std::to_string(ja) +
                             " in Japanese (_Voice_01) but " + std::to_string(en) +
                             " in English (_Voice_02); both languages need the same set");
        }
        out.voicesPerPage[p - 1] = ja;
    }

    // Reading contents is left until all checks have passed, so an incomplete folder costs no file
    // reads.
    if (errors.size() != errorsBefore) {
        return false;
    }
    uint64_t fp = kFingerprintSeed;
    // The map iterates in key order, so the fingerprint does not depend on the order in which the
    // directory lists its entries.
    for (const auto& [key, path] : served) {
        std::string bytes;
        if (!readFile(path, bytes)) {
            errors.push_back(prefix + "cannot read " + path.filename().string());
            return false;
        }
        fp = fingerprintBytes(fp, key);
        // The zero byte marks where the key ends. Without it, a byte moved from the end of a key
        // to the start of the contents would give the same fingerprint.
        fp = fingerprintBytes(fp, std::string(1, '\0'));
        fp = fingerprintBytes(fp, bytes);
    }
    out.served = std::move(served);
    out.fingerprint = fp;
    return true;
}

} // namespace server
