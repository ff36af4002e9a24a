/*
 * Builds a catalogue answer in memory from counters and fixed text, so a given size always yields
 * the same bytes. Each section goes through one step that writes its header and records and also
 * counts them, so the tallies returned with the text match it. The order of the sections matters
 * near the end: the filler before the server time is sized from the records counted so far.
 */
#pragma once

// A publisher's full catalogue as a device with lud=0 receives it, in the "getData.cgi"
// framing, shared by the refresh benchmarks. At 10,000 records: 1,000 stories with texts in
// both languages and two tags each, 50 tag names, 100 recommendations, 60 point campaigns,
// 300 news with 600 texts, 800 stickers with 1,600 titles, 50 SNS presets with 100 texts,
// the user, 300 owned stories, 600 owned stickers, the placements that fill the count, and
// the server time. Other sizes scale every section by the same factor.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

namespace bench {

struct CatalogueAnswer {
    std::string body;
    // Header lines are not counted, here or in records, so the values of this map add up to
    // records.
    std::map<int, int> kinds; // kind -> records
    int records = 0;
};

inline CatalogueAnswer makeCatalogueAnswer(int total = 10000) {
    CatalogueAnswer a;
    std::string& b = a.body;
    // The product is taken in 64 bits because 1,000 times a total above some 2.1 million no longer
    // fits an int. The division rounds down and the floor of 1 keeps every scaled section from
    // being empty: at a total of 100, 1,000 becomes 10, while 30 becomes 0 and is raised to 1.
    auto scaled = [total](int count) { return std::max(1, int(int64_t(count) * total / 10000)); };
    auto section = [&](int kind, int count, auto&& line) {
        b += "id|" + std::to_string(kind) + "\n";
        for (int i = 0; i < count; ++i) {
            b += line(i) + "\n";
        }
        a.kinds[kind] += count;
        a.records += count;
    };
    auto s = [](auto v) { return std::to_string(v); };
    const std::string start = "20240101T000000";
    const std::string end = "20991231T235959";
    const int stories = scaled(1000);
    const int seals = scaled(800);
    // Stories: pack 1.., story 1..100.
    auto pack = [](int i) { return i / 100 + 1; };
    // With pack this turns an index into a key: 250 gives pack 3, story 51. The sections that
    // refer to stories use the same two functions, so their keys exist in section 2.
    auto story = [](int i) { return i % 100 + 1; };
    section(2, stories, [&](int i) {
        return s(pack(i)) + "|" + s(story(i)) + "|1|1|0|" + s(8 + i % 8) + "|2|jp.otogi.story" +
               s(i) + "|jp.otogi.android.story" + s(i) + "|" + s(100 + i % 5 * 50) + "|0|" +
               s(i % 8 + 1) + "|" + s(20 + i % 400) + "|" + s(20 + i % 220) + "|" + start + "|" +
               end;
    });
    // Twice the rounded story count, not scaled(2000), so that each story gets exactly two lines:
    // at a total of 1,005 there are 100 stories, and scaled(2000) would give 201 lines.
    section(3, 2 * stories, [&](int i) {
        const int n = i / 2;
        if (i % 2 == 0) {
            return s(pack(n)) + "|" + s(story(n)) + "|1|ももたろう その" + s(n) +
                   "|かわを ながれてきた おおきな もも。<br>なかから なにが でてくるかな？"
                   "|なかまと ちからを あわせたら、<br>どんな ことも できるね。"
                   "|ももたろうの おはなしを よみました。";
        }
        return s(pack(n)) + "|" + s(story(n)) + "|2|Momotaro, part " + s(n) +
               "|A big peach comes floating<br>down the river. What could be inside?"
               "|Friends who help each other<br>can do anything!"
               "|We read the story of Momotaro together.";
    });
    section(4, 2 * stories, [&](int i) {
        const int n = i / 2;
        // The offset of 7 within 50 keeps the two tags of a story different: index 45 gets tags 46
        // and 3.
        return s(pack(n)) + "|" + s(story(n)) + "|" + s((n + i % 2 * 7) % 50 + 1);
    });
    section(5, scaled(50), [&](int i) { return s(i + 1) + "|なまえ" + s(i + 1) + "|0"; });
    section(6, scaled(100), [&](int i) {
        // The month needs its leading zero to keep the date at a fixed width: index 8 gives 09,
        // index 9 gives 10.
        return s(i + 1) + "|" + s(pack(i * 10)) + "|" + s(story(i * 10)) + "|2024" +
               (i % 12 < 9 ? "0" : "") + s(i % 12 + 1) + "01T000000|" + end + "|0";
    });
    section(7, scaled(30), [&](int i) { return s(i + 1) + "|10|" + start + "|" + end + "|0"; });
    section(8, scaled(10), [&](int i) { return s(i + 1) + "|30|" + start + "|" + end + "|0"; });
    section(9, scaled(20),
            [&](int i) { return s(i + 1) + "|5|1|3|" + start + "|" + end + "|0"; });
    section(10, scaled(300), [&](int i) { return s(i + 1) + "|" + start + "|" + end + "|0"; });
    section(11, scaled(600), [&](int i) {
        return s(i / 2 + 1) + "|" + s(i % 2 + 1) +
               (i % 2 ? "|Open the book every day<br>to collect points.|https://example.org/news"
                      : "|まいにち ひらくと、<br>ポイントが もらえるよ。|https://example.org/news");
    });
    section(12, seals, [&](int i) {
        return s(i + 1) + "|" + s(20 + i % 5 * 10) + "|200|200|" + start + "|" + end + "|0";
    });
    section(13, 2 * seals, [&](int i) {
        return s(i / 2 + 1) + "|" + s(i % 2 + 1) + (i % 2 ? "|Peach " : "|もも ") + s(i / 2 + 1);
    });
    section(14, scaled(50), [&](int i) { return s(i + 1) + "|" + start + "|" + end + "|0"; });
    section(15, scaled(100), [&](int i) {
        return s(i / 2 + 1) + "|" + s(i % 2 + 1) +
               (i % 2 ? "|We read a Japanese folk tale together."
                      : "|こどもと いっしょに むかしばなしを よみました。");
    });
    section(100, 1, [&](int) { return std::string("525256328259|taro|VGQ52XL8|0|120|10|0"); });
    section(101, scaled(300), [&](int i) { return s(pack(i * 3)) + "|" + s(story(i * 3)); });
    section(102, scaled(600), [&](int i) { return s(i + 1) + "|" + s(i % seals + 1); });
    // The 1 taken off is the server time still to come. At 10,000 the sections above hold 9,561
    // records, which leaves 438 here. For very small totals the raised minimums already exceed the
    // total, so this section is empty and records ends above what was asked.
    section(103, std::max(0, total - 1 - a.records), [&](int i) {
        return s(i % 3) + "|1|" + s(i % 8 + 1) + "|" + s(i % 100 + 1) + "|" + s(i % 11 + 1) + "|" +
               s(i + 1) + "|" + s(100 + i % 300) + ".5|" + s(50 + i % 200) + ".25|" + s(i % 360) +
               ".0|" + s(i);
    });
    section(1000, 1, [&](int) { return std::string("20240705T100000"); });
    return a;
}

} // namespace bench
