/*
 * Flattens the catalogue into records, each with a kind, a sortable key, a line of fields joined
 * by '|' and a signature that changes when the content does. key() builds the keys, joinFields()
 * the lines, and plain() puts both into a record; stories and stickers then extend the signature
 * with data their line does not carry. removalLine() starts from a line built earlier and marks it
 * as withdrawn. It finds fields by position, so the field order in buildCatalogueRecords() and the
 * positions in removalLine() must change together.
 */
#include "server/CatalogueRecords.h"

#include <cstdio>

namespace server {

namespace {

std::string n(long long value) {
    return std::to_string(value);
}

// Keys of fixed-width numbers, so that key order is numeric order.
std::string key(std::initializer_list<long long> parts) {
    // Parts are padded to ten digits and joined by dots: {12, 3} gives "0000000012.0000000003".
    // Text order matches numeric order only for parts from 0 to 9999999999, since a longer number
    // or a minus sign breaks the fixed width.
    std::string k;
    for (long long p : parts) {
        char text[24];
        std::snprintf(text, sizeof text, "%010lld", p);
        if (!k.empty()) {
            k += '.';
        }
        k += text;
    }
    return k;
}

char hexDigit(unsigned v) {
    return "0123456789abcdef"[v & 15];
}

std::string hex(uint64_t v) {
    std::string s(16, '0');
    // Filled from the last digit backwards, four bits at a time, so 255 gives fourteen zeros and
    // "ff". The narrowing cast is harmless because hexDigit() looks at the lowest four bits only.
    for (int i = 15; i >= 0; --i) {
        s[i] = hexDigit(static_cast<unsigned>(v));
        v >>= 4;
    }
    return s;
}

// A window that no time stamp lies in: its start is after its end.
const Window kClosedWindow{kLatestTimeStamp, kEarliestTimeStamp};

CatalogueRecord plain(int kind, std::string k, const std::vector<std::string>& fields) {
    CatalogueRecord r;
    r.kind = kind;
    r.key = std::move(k);
    r.line = joinFields(fields);
    // The signature starts out equal to the line. Callers append whatever else should make the
    // record count as changed.
    r.signature = r.line;
    return r;
}

} // namespace

std::string joinFields(const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            line += '|';
        }
        for (char c : fields[i]) {
            // Separators inside a field become spaces, one for one, so a title "a|b" is written as
            // "a b". Without this, a text could add fields to the line and shift the positions
            // that removalLine() relies on.
            line += (c == '|' || c == '\n') ? ' ' : c;
        }
    }
    return line;
}

// Records come out grouped by kind, in the order the catalogue holds them and not sorted by key.
// Texts get records of their own, one per language, with the language as the last part of the key.
std::vector<CatalogueRecord> buildCatalogueRecords(const Catalogue& c) {
    std::vector<CatalogueRecord> records;

    for (const Story& s : c.stories) {
        // A story that is not open still gets its record, but with the closed window in place of
        // its own.
        const Window& w = s.open ? s.window : kClosedWindow;
        CatalogueRecord r = plain(kStory, key({s.pack, s.story}),
                                  {n(s.pack), n(s.story), n(s.guideFace), n(s.guideCloth),
                                   n(s.guideAccessory), n(s.files.pages), n(s.trialPages),
                                   s.iosProductId, s.androidProductId, n(s.point), n(s.bonusPoint),
                                   n(s.region), n(s.iconX), n(s.iconY), w.start, w.end});
        r.attachedKind = kStoryRegisteredTag;
        for (int tag : s.tags) {
            // Tags travel beside the story's line, not in it, so they have to be added to the
            // signature separately below.
            r.attachedLines.push_back(joinFields({n(s.pack), n(s.story), n(tag)}));
        }
        // A changed file must reach devices that have the story: only a changed story
        // record makes them download its thumbnail and files again.
        r.signature += "\ntags:";
        for (const std::string& line : r.attachedLines) {
            r.signature += line + ";";
        }
        r.signature += "\nfiles:" + hex(s.files.fingerprint);
        records.push_back(std::move(r));
    }
    for (const Story& s : c.stories) {
        for (const auto& [language, t] : s.texts) {
            records.push_back(plain(kStoryContents, key({s.pack, s.story, language}),
                                    {n(s.pack), n(s.story), n(language), t.title, t.startComment,
                                     t.endComment, t.facebookPreset}));
        }
    }
    for (const Tag& t : c.tags) {
        // The closing "0" is the delete flag, which removalLine() turns into "1". It has to stay
        // the last field here and in the other kinds that carry it.
        records.push_back(plain(kStoryTag, key({t.id}), {n(t.id), t.name, "0"}));
    }
    for (const Recommendation& x : c.recommendations) {
        records.push_back(
            plain(kRecommendedStory, key({x.id}),
                  {n(x.id), n(x.pack), n(x.story), x.window.start, x.window.end, "0"}));
    }
    for (const PointCampaign& p : c.loginPoints) {
        records.push_back(plain(kLoginPoint, key({p.id}),
                                {n(p.id), n(p.points), p.window.start, p.window.end, "0"}));
    }
    for (const PointCampaign& p : c.invitationPoints) {
        records.push_back(plain(kInvitationPoint, key({p.id}),
                                {n(p.id), n(p.points), p.window.start, p.window.end, "0"}));
    }
    for (const ReadingCampaign& p : c.readingPoints) {
        // The rule goes out as its enum number, so renumbering the enum changes these lines.
        records.push_back(plain(kReadingPoint, key({p.id}),
                                {n(p.id), n(p.points), n(static_cast<int>(p.rule)), n(p.dailyLimit),
                                 p.window.start, p.window.end, "0"}));
    }
    for (const News& x : c.news) {
        records.push_back(plain(kNews, key({x.id}), {n(x.id), x.window.start, x.window.end, "0"}));
    }
    for (const News& x : c.news) {
        for (const auto& [language, t] : x.texts) {
            records.push_back(plain(kNewsContents, key({x.id, language}),
                                    {n(x.id), n(language), t.text, t.link}));
        }
    }
    for (const Sticker& s : c.stickers) {
        CatalogueRecord r = plain(
            kSeal, key({s.id}),
            {n(s.id), n(s.price), n(s.width), n(s.height), s.window.start, s.window.end, "0"});
        // As with stories: a new picture reaches devices only through a changed record.
        r.signature += "\npicture:" + hex(s.fingerprint);
        records.push_back(std::move(r));
    }
    for (const Sticker& s : c.stickers) {
        for (const auto& [language, title] : s.titles) {
            records.push_back(
                plain(kSealContents, key({s.id, language}), {n(s.id), n(language), title}));
        }
    }
    for (const SnsPreset& p : c.snsPresets) {
        records.push_back(
            plain(kSnsPreset, key({p.id}), {n(p.id), p.window.start, p.window.end, "0"}));
    }
    for (const SnsPreset& p : c.snsPresets) {
        for (const auto& [language, word] : p.words) {
            records.push_back(
                plain(kSnsPresetContents, key({p.id, language}), {n(p.id), n(language), word}));
        }
    }
    return records;
}

// Returns the last line of a record rewritten as withdrawn, or nothing when the kind has no such
// form or the line does not have the expected shape. For a tag, "7|Comedy|0" becomes "7|Comedy|1".
std::optional<std::string> removalLine(int kind, const std::string& lastLine) {
    switch (kind) {
    case kStory: {
        // Fields 14 and 15 are the window; the rest stays as it was.
        std::vector<std::string> fields;
        size_t start = 0;
        for (;;) {
            size_t bar = lastLine.find('|', start);
            // At the last field bar is npos and the count is huge; substr() cuts it to the end of
            // the line. An empty last field is still pushed, so the count stays right.
            fields.push_back(lastLine.substr(start, bar - start));
            if (bar == std::string::npos) {
                break;
            }
            start = bar + 1;
        }
        // A story line has 16 fields, and the window is the last two, counted from zero. Another
        // count means the positions cannot be relied on.
        if (fields.size() != 16) {
            return std::nullopt;
        }
        // Stories have no delete flag. Closing the window gives a withdrawn story the same dates
        // as one that is not open.
        fields[14] = kClosedWindow.start;
        fields[15] = kClosedWindow.end;
        return joinFields(fields);
    }
    case kStoryTag:
    case kRecommendedStory:
    case kLoginPoint:
    case kInvitationPoint:
    case kReadingPoint:
    case kNews:
    case kSeal:
    case kSnsPreset: {
        // The delete flag is the last field.
        size_t bar = lastLine.rfind('|');
        if (bar == std::string::npos) {
            return std::nullopt;
        }
        // Everything up to and including the last bar is kept and the flag is replaced whatever it
        // was, so a line already marked comes out unchanged.
        return lastLine.substr(0, bar + 1) + "1";
    }
    // The per-language text kinds end here: their lines have neither a flag nor a window.
    default:
        return std::nullopt;
    }
}

} // namespace server
