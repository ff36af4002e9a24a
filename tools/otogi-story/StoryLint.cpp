#include "StoryLint.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string_view>

#include "general/StoryDataFile.h"

namespace story {

using general::StoryDataFile;
namespace fs = std::filesystem;

namespace {

constexpr int kFlagCount = 256;     // page and story flags are numbered 1..256
constexpr int kParameterCount = 4;  // page parameters are numbered 1..4

// The first snprintf only measures, the second writes; its closing null falls on the string's own
// terminator, hence size() + 1. A formatting error gives an empty string. The arguments go through
// C varargs, so strings have to be passed as c_str().
template <typename... Args> std::string format(const char* fmt, Args... args) {
    int size = std::snprintf(nullptr, 0, fmt, args...);
    std::string text(size_t(size > 0 ? size : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, fmt, args...);
    return text;
}

// The story's sound files, named as the story scene names them.
std::string musicFileName(int pack, int story, int number) {
    return format("Story_%02d_%03d_%02d_BGM.mp3", pack, story, number);
}
std::string soundEffectFileName(int pack, int story, int number, int language) {
    return format("Story_%02d_%03d_%02d_SE_%02d.mp3", pack, story, number, language);
}
// Page 3, block 4 in Japanese of pack 1, story 2 is "Story_01_002_03_04_Voice_01.mp3".
// pageOfFile() takes the same form apart, so a change here needs one there.
std::string voiceFileName(int pack, int story, int page, int block, int language) {
    return format("Story_%02d_%03d_%02d_%02d_Voice_%02d.mp3", pack, story, page, block, language);
}

// The language a text variant is read in: kana and kanji texts are both Japanese (1),
// variant 2 is English (2). Voices and sound effects are chosen by language.
int languageOfVariant(int variant) {
    return variant == 2 ? 2 : 1;
}

// In the order of ObjectLine::events, whose index picks the word for a message.
const char* const kEventMoments[3] = {"touched", "moved", "released"};

// Reads the decimal digits at pos, if there are any.
bool readDigits(std::string_view text, size_t& pos, int& value) {
    size_t start = pos;
    // Nine digits at most, so the value fits an int. A tenth digit is left unread and makes the
    // next readText() fail, which rejects the name.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 9) {
        ++pos;
    }
    if (pos == start) {
        return false;
    }
    value = StoryDataFile::toInt(text.substr(start, pos - start));
    return true;
}

// Moves pos behind the expected text only when it is there; on a mismatch pos stays, so another
// form can be tried from the same place.
bool readText(std::string_view text, size_t& pos, std::string_view expected) {
    if (text.substr(pos).starts_with(expected)) {
        pos += expected.size();
        return true;
    }
    return false;
}

// The page a file of the story belongs to, when its name is one of a page's file names
// ("Story_PP_SSS_GG_" and then "Page.jpg", "Obj.dat", "Scr.dat", "Txt_VV.dat",
// "NN_Obj.png" or "NN_Voice_LL.mp3"). Music and effect files name no page.
std::optional<int> pageOfFile(std::string_view name, int pack, int story) {
    size_t pos = 0;
    int p = 0, s = 0, g = 0, n = 0;
    // Each step advances pos only if the one before it matched. "Story_01_002_03_04_Voice_01.mp3"
    // gives p = 1, s = 2, g = 3 and leaves "04_Voice_01.mp3" for the checks below. The digits are
    // compared as numbers, so their width does not matter.
    if (!readText(name, pos, "Story_") || !readDigits(name, pos, p) || !readText(name, pos, "_") ||
        !readDigits(name, pos, s) || !readText(name, pos, "_") || !readDigits(name, pos, g) ||
        !readText(name, pos, "_") || p != pack || s != story) {
        return std::nullopt;
    }
    std::string_view rest = name.substr(pos);
    if (rest == "Page.jpg" || rest == "Obj.dat" || rest == "Scr.dat") {
        return g;
    }
    size_t at = pos;
    if (readText(name, at, "Txt_") && readDigits(name, at, n) && name.substr(at) == ".dat") {
        return g;
    }
    // Back to the start of the rest, as the attempt at "Txt_" may have moved `at`.
    at = pos;
    if (readDigits(name, at, n)) {
        if (name.substr(at) == "_Obj.png") {
            return g;
        }
        if (readText(name, at, "_Voice_") && readDigits(name, at, n) && name.substr(at) == ".mp3") {
            return g;
        }
    }
    return std::nullopt;
}

// How many values each object property takes, by key.
const std::map<int, int> kPropertyValueCounts = {
    {1, 2}, {2, 2},  {3, 1},  {4, 1},  {5, 1},  {6, 1},  {7, 1},  {8, 3},
    {9, 1}, {10, 1}, {11, 2}, {12, 2}, {13, 1}, {14, 1}, {15, 1}, {16, 1},
};

// One line of an object list. The fields are kept beside the values taken from them, because
// lintObjects() checks every field written, including those a later one with the same key
// overrides.
struct ObjectLine {
    int id = 0;
    int line = 0;
    int picture = 0;                       // key 6, the last one given
    // -1 means that no event starts, so an object without key 8 brings no findings about events.
    std::array<int, 3> events{-1, -1, -1}; // key 8, the last one given
    StoryDataFile::Fields fields;
};

// One line of a script: an event's id and its commands in the order written, each split into its
// number and values.
struct EventLine {
    int id = 0;
    int line = 0;
    bool emptyLine = false; // an empty line reads as event 0 without commands
    std::vector<StoryDataFile::Values> commands;
};

struct Page {
    int number = 0;
    std::string objectFile, scriptFile, pictureFile;
    bool hasObjects = false, hasScript = false, hasPicture = false;
    std::vector<ObjectLine> objects;
    std::vector<EventLine> events;
    // No value means that the file does not exist, which is reported differently from a file with
    // 0 blocks.
    std::array<std::optional<size_t>, 3> textBlocks; // block count per variant, if present
};

// Serves for a single run(): the variants, languages and findings are gathered in members that are
// not cleared at the start, and the findings are moved out at the end.
class Linter {
public:
    Linter(const std::string& dir, int pack, int story) : dir_(dir), pack_(pack), story_(story) {}

    std::vector<Finding> run(LintSummary* summary);

private:
    // Absolute, so that the engine's file lookup takes it as it is rather than searching
    // its resource paths.
    std::string path(const std::string& name) const {
        std::error_code error;
        return (fs::absolute(dir_, error) / name).string();
    }
    // A missing file reads as an empty one, as the page layer reads it.
    std::vector<StoryDataFile::Fields> records(const std::string& name) const {
        return exists(name) ? StoryDataFile::readRecords(path(name))
                            : std::vector<StoryDataFile::Fields>{};
    }
    bool exists(const std::string& name) const {
        std::error_code error;
        return fs::is_regular_file(path(name), error);
    }
    // command_ goes into the finding as the position of the command within its event, which
    // SourceMap::place() uses to find the source line. Code that reports something about a whole
    // event, object or file relies on it being 0.
    void add(const std::string& file, int line, std::string message) {
        findings_.push_back({file, line, std::move(message), command_});
    }

    Page readPage(int number) const;
    void findStrayPages(int end);
    void lintObjects(const Page& page);
    void lintScript(const Page& page);
    void lintCommand(const Page& page, const EventLine& event,
                     const StoryDataFile::Values& command);
    void lintValue(const Page& page, const EventLine& event, const CommandInfo& info,
                   ParamKind kind, const std::string& value);
    void lintTextBlock(const Page& page, const EventLine& event, int block);
    void lintTouchActionEvents(const Page& page);
    void requireFile(const Page& page, const EventLine& event, int command, const char* what,
                     const std::string& name);

    const EventLine* findEvent(const Page& page, int id) const;
    bool hasObject(const Page& page, int id) const;

    std::string dir_;
    int pack_;
    int story_;
    std::vector<int> storyVariants_;  // text variants present on some page of the story
    std::vector<int> storyLanguages_; // languages of those variants (Japanese if none)
    std::vector<Finding> findings_;
    // A position, unlike the command numbers in the messages: the second command of an event is 2
    // here, even if it is command 35.
    int command_ = 0; // the command of the event being looked at, from 1; 0 for none
};

// Gathers what the checks need from a page's files without reporting anything itself. A page with
// no files comes back with all three has-flags false, which is how run() notices the end of the
// story.
Page Linter::readPage(int number) const {
    Page page;
    page.number = number;
    page.objectFile = StoryDataFile::objectListFileName(pack_, story_, number);
    page.scriptFile = StoryDataFile::scriptFileName(pack_, story_, number);
    page.pictureFile = StoryDataFile::pagePictureFileName(pack_, story_, number);
    page.hasObjects = exists(page.objectFile);
    page.hasScript = exists(page.scriptFile);
    page.hasPicture = exists(page.pictureFile);

    int line = 0;
    for (const auto& fields : records(page.objectFile)) {
        ObjectLine object;
        // Counts records, so a record's number is its line in the file only as long as
        // readRecords() gives one for each line, empty ones included.
        object.line = ++line;
        object.id = StoryDataFile::toInt(StoryDataFile::textAt(fields, 0));
        // Field 0 is the id; the properties follow, each a key with its values. A later field with
        // key 6 or 8 replaces what an earlier one set.
        for (size_t i = 1; i < fields.size(); ++i) {
            auto values = StoryDataFile::splitValues(fields[i]);
            int key = StoryDataFile::intAt(values, 0);
            if (key == 6) {
                object.picture = StoryDataFile::intAt(values, 1);
            } else if (key == 8) {
                for (size_t k = 0; k < 3; ++k) {
                    // Value 0 is the key itself, so the three events are values 1 to 3.
                    object.events[k] = StoryDataFile::intAt(values, k + 1);
                }
            }
        }
        object.fields = fields;
        page.objects.push_back(std::move(object));
    }

    line = 0;
    for (const auto& fields : records(page.scriptFile)) {
        EventLine event;
        event.line = ++line;
        event.id = StoryDataFile::toInt(StoryDataFile::textAt(fields, 0));
        event.emptyLine = fields.empty();
        for (size_t i = 1; i < fields.size(); ++i) {
            event.commands.push_back(StoryDataFile::splitValues(fields[i]));
        }
        page.events.push_back(std::move(event));
    }

    for (int variant = 0; variant < 3; ++variant) {
        std::string name = StoryDataFile::textFileName(pack_, story_, number, variant);
        if (exists(name)) {
            // One line of a text file is one block, so the number of lines is the highest block
            // that command 35 can show.
            page.textBlocks[size_t(variant)] = StoryDataFile::readLines(path(name)).size();
        }
    }
    return page;
}

// The pointer leads into page.events and holds as long as the page is neither changed nor moved.
const EventLine* Linter::findEvent(const Page& page, int id) const {
    for (const auto& event : page.events) {
        if (event.id == id) {
            return &event; // the first line with the id is the one the page runs
        }
    }
    return nullptr;
}

bool Linter::hasObject(const Page& page, int id) const {
    return std::any_of(page.objects.begin(), page.objects.end(),
                       [id](const ObjectLine& object) { return object.id == id; });
}

// `command` is the command's number for the message, not its position, which add() takes from
// command_. `what` is the verb phrase between the number and the file name, as in "plays voice".
void Linter::requireFile(const Page& page, const EventLine& event, int command, const char* what,
                         const std::string& name) {
    if (!exists(name)) {
        add(page.scriptFile, event.line,
            format("event %d: command %d %s %s, which is missing", event.id, command, what,
                   name.c_str()));
    }
}

void Linter::lintObjects(const Page& page) {
    std::map<int, int> firstLine;
    for (const auto& object : page.objects) {
        const auto& fields = object.fields;
        int line = object.line;
        auto [first, isNew] = firstLine.emplace(object.id, line);
        if (!isNew) {
            add(page.objectFile, line,
                format("object %d defined again (first on line %d): commands reach only the "
                       "first",
                       object.id, first->second));
        }
        for (size_t i = 1; i < fields.size(); ++i) {
            auto values = StoryDataFile::splitValues(fields[i]);
            if (values.empty()) {
                continue; // an empty field sets nothing
            }
            int key = StoryDataFile::toInt(values[0]);
            auto count = kPropertyValueCounts.find(key);
            if (count == kPropertyValueCounts.end()) {
                add(page.objectFile, line,
                    format("object %d: unknown key %d is ignored", object.id, key));
                continue;
            }
            // The key does not count as a value: key 8 with two values has three parts and is
            // reported as "takes 3 values, has 2".
            int has = int(values.size()) - 1;
            if (has < count->second) {
                add(page.objectFile, line,
                    format("object %d: key %d takes %d value%s, has %d: the missing ones read "
                           "as 0",
                           object.id, key, count->second, count->second == 1 ? "" : "s", has));
            } else if (has > count->second) {
                add(page.objectFile, line,
                    format("object %d: key %d takes %d value%s, has %d: the rest are ignored",
                           object.id, key, count->second, count->second == 1 ? "" : "s", has));
            }
        }
        // Only the picture that takes effect is looked for. 0 stands for none, whether key 6 is
        // absent or names it.
        if (object.picture != 0) {
            std::string name =
                StoryDataFile::objectPictureFileName(pack_, story_, page.number, object.picture);
            if (!exists(name)) {
                add(page.objectFile, line,
                    format("object %d: picture %s is missing", object.id, name.c_str()));
            }
        }
        // Each moment is checked by itself, so an undefined event named for two moments gives two
        // findings.
        for (size_t k = 0; k < 3; ++k) {
            int id = object.events[k];
            if (id != -1 && !findEvent(page, id)) {
                add(page.objectFile, line,
                    format("object %d: starts event %d when %s, which is not defined", object.id,
                           id, kEventMoments[k]));
            }
        }
    }
}

void Linter::lintTextBlock(const Page& page, const EventLine& event, int block) {
    // The list covers the whole story, so this holds only when no page has a text file; the loop
    // over the variants then has nothing to do, and the block is reported once.
    if (storyVariants_.empty()) {
        add(page.scriptFile, event.line,
            format("event %d: command 35 shows text block %d, but the page has no text file",
                   event.id, block));
    }
    // Every variant found anywhere in the story is expected on each page that shows text. If only
    // page 1 has variant 2, each command 35 on page 2 is reported for that variant.
    for (int variant : storyVariants_) {
        std::string name = StoryDataFile::textFileName(pack_, story_, page.number, variant);
        const auto& count = page.textBlocks[size_t(variant)];
        if (!count) {
            add(page.scriptFile, event.line,
                format("event %d: command 35 shows text block %d, but %s is missing", event.id,
                       block, name.c_str()));
        } else if (block < 1 || size_t(block) > *count) {
            add(page.scriptFile, event.line,
                format("event %d: command 35 shows text block %d, outside %s (%zu block%s)",
                       event.id, block, name.c_str(), *count, *count == 1 ? "" : "s"));
        }
    }
    // Goes by language, not variant: variants 0 and 1 share the Japanese voice, so with variants
    // 0, 1 and 2 two voice files are looked for instead of three.
    for (int language : storyLanguages_) {
        requireFile(page, event, 35, "plays voice",
                    voiceFileName(pack_, story_, page.number, block, language));
    }
}

// Checks one value by what its position in the command means. Ranges are checked against fixed
// limits, ids against the page just read, and files against the disk.
void Linter::lintValue(const Page& page, const EventLine& event, const CommandInfo& info,
                       ParamKind kind, const std::string& value) {
    int number = StoryDataFile::toInt(value);
    // For kinds that are numbered within a range, both ends included: page flag 256 passes, 0 and
    // 257 are reported.
    auto outside = [&](const char* what, int low, int high) {
        if (number < low || number > high) {
            add(page.scriptFile, event.line,
                format("event %d: command %d names %s %d, outside %d..%d", event.id, info.number,
                       what, number, low, high));
        }
    };
    switch (kind) {
    case ParamKind::Event: {
        // Which numbers mean "start nothing" depends on the command. With -3, command 11 starts
        // nothing, while command 61 accepts only -1 for that, so -3 is looked up as an event like
        // any other number. Command 2 has no such value, and even -1 is looked up.
        bool none = (info.noEvent == NoEvent::Negative && number < 0) ||
                    (info.noEvent == NoEvent::MinusOne && number == -1);
        if (!none && !findEvent(page, number)) {
            add(page.scriptFile, event.line,
                format("event %d: command %d starts event %d, which is not defined", event.id,
                       info.number, number));
        }
        break;
    }
    case ParamKind::Object:
        if (!hasObject(page, number)) {
            add(page.scriptFile, event.line,
                format("event %d: command %d names object %d, which is not on the page", event.id,
                       info.number, number));
        }
        break;
    case ParamKind::PageFlag:
        outside("page flag", 1, kFlagCount);
        break;
    case ParamKind::StoryFlag:
        outside("story flag", 1, kFlagCount);
        break;
    case ParamKind::Parameter:
        outside("parameter", 1, kParameterCount);
        break;
    case ParamKind::Operator:
        // The operator, direction and window findings tell what the page does with a bad number,
        // so they have their own wording in place of outside().
        if (number < 0 || number > 5) {
            add(page.scriptFile, event.line,
                format("event %d: command %d has operator %d, outside 0..5: the comparison "
                       "never holds",
                       event.id, info.number, number));
        }
        break;
    case ParamKind::SwipeClass:
        if (number < 1 || number > 8) {
            add(page.scriptFile, event.line,
                format("event %d: command %d has direction class %d, outside 1..8: it never "
                       "holds",
                       event.id, info.number, number));
        }
        break;
    case ParamKind::WindowType:
        if (number < 0 || number > 3) {
            add(page.scriptFile, event.line,
                format("event %d: command %d has window type %d, outside 0..3: it is laid out "
                       "as 0",
                       event.id, info.number, number));
        }
        break;
    case ParamKind::TextBlock:
        // The voice goes with the text block and is checked there too.
        lintTextBlock(page, event, number);
        break;
    case ParamKind::Picture:
        if (number != 0) { // 0 takes the picture away
            requireFile(page, event, info.number, "shows picture",
                        StoryDataFile::objectPictureFileName(pack_, story_, page.number, number));
        }
        break;
    case ParamKind::Music:
        requireFile(page, event, info.number, "plays", musicFileName(pack_, story_, number));
        break;
    case ParamKind::SoundEffect:
        // An effect has one file per language, so a story with Japanese and English texts needs
        // both; music has a single file.
        for (int language : storyLanguages_) {
            requireFile(page, event, info.number, "plays",
                        soundEffectFileName(pack_, story_, number, language));
        }
        break;
    case ParamKind::Seconds:
    case ParamKind::Real:
    case ParamKind::Integer:
    case ParamKind::FirstPicture: // checked with the count, below
    case ParamKind::PictureCount:
    case ParamKind::Truth:
        break;
    }
}

void Linter::lintCommand(const Page& page, const EventLine& event,
                         const StoryDataFile::Values& command) {
    int number = StoryDataFile::intAt(command, 0);
    const CommandInfo* info = findCommand(number);
    // Without a table entry the meaning of the values is unknown, so they are not checked. The
    // caller still goes on to the event's later commands.
    if (!info) {
        add(page.scriptFile, event.line,
            format("event %d: unknown command %d: the event stops there", event.id, number));
        return;
    }
    // The first element is the command's number and not a value. An empty command is taken as
    // having none, since 0 - 1 would wrap round to a huge size_t.
    size_t has = command.empty() ? 0 : command.size() - 1;
    size_t takes = info->params.size();
    // Command 44 with only an object and two coordinates has 3 of its 4 values and is reported.
    // For a command with a rest the fixed values are a minimum: command 14 is told as taking "at
    // least 2".
    if (has < takes) {
        add(page.scriptFile, event.line,
            format("event %d: command %d (%s) takes %s%zu value%s, has %zu: the missing ones "
                   "read as 0",
                   event.id, number, info->name, info->rest ? "at least " : "", takes,
                   takes == 1 ? "" : "s", has));
    } else if (has > takes && !info->rest) {
        add(page.scriptFile, event.line,
            format("event %d: command %d (%s) takes %zu value%s, has %zu: the rest are ignored",
                   event.id, number, info->name, takes, takes == 1 ? "" : "s", has));
    }
    // Only the values written are followed: a missing one is already reported above.
    for (size_t i = 0; i < has; ++i) {
        ParamKind kind = i < takes ? info->params[i] : *info->rest;
        lintValue(page, event, *info, kind, command[i + 1]);
    }
    // The first picture and the count only mean something together, so they are checked here once
    // the whole command is at hand. The indices 2 and 3 follow the parameter order in
    // commandTable() and must change with it.
    if (number == 85) {
        const int first = StoryDataFile::intAt(command, 2);
        const int count = StoryDataFile::intAt(command, 3);
        // First 3 and count 4 end at 3 + 4 - 1 = 6. The sum is made in long long because a large
        // first picture and count could overflow an int.
        const long long last = static_cast<long long>(first) + count - 1;
        // A count of 0 or less asks for no pictures and so cannot leave the range.
        if (count > 0 && (first < 1 || last > StoryDataFile::kMaxFileNumber)) {
            add(page.scriptFile, event.line,
                format("event %d: command 85 (%s) asks for pictures %d to %lld: only 1 to %d "
                       "exist, the rest are left out",
                       event.id, info->name, first, last, StoryDataFile::kMaxFileNumber));
        }
        // Each picture of the run that is not on disk gets its own finding, all with the same
        // event and command.
        for (int n : StoryDataFile::pictureRun(first, count)) {
            requireFile(page, event, number, "uses picture",
                        StoryDataFile::objectPictureFileName(pack_, story_, page.number, n));
        }
    }
}

void Linter::lintTouchActionEvents(const Page& page) {
    // The first object that names each touch-action event, to say where it comes from.
    std::map<int, int> touchEvents;
    for (const auto& object : page.objects) {
        for (int id : object.events) {
            if (id != -1) {
                // emplace() keeps the first object for an event that several share, so the event
                // is checked once and not once per object.
                touchEvents.emplace(id, object.id);
            }
        }
    }
    for (const auto& [id, objectID] : touchEvents) {
        const EventLine* event = findEvent(page, id);
        if (!event) {
            continue; // reported with the object
        }
        // Counted again from 1, so that these findings also point at the single command. Only the
        // event's own commands are looked at; events it calls are not followed.
        command_ = 0;
        for (const auto& command : event->commands) {
            ++command_;
            int number = StoryDataFile::intAt(command, 0);
            const CommandInfo* info = findCommand(number);
            // An unknown command counts as waiting. For the conditional kind the first value
            // decides: command 1 with 0 seconds or less waits, with 0.5 it does not.
            bool waits =
                !info || info->waits == Waits::Always ||
                (info->waits == Waits::IfNotPositive && StoryDataFile::doubleAt(command, 1) <= 0);
            if (waits) {
                add(page.scriptFile, event->line,
                    format("event %d is a touch-action event (object %d) but command %d (%s) "
                           "waits: it must end by itself",
                           id, objectID, number, info ? info->name : "unknown"));
            }
        }
        command_ = 0;
    }
}

void Linter::lintScript(const Page& page) {
    // Reported once: with no script the event list is empty, and the checks for event 0 and the
    // page end below are skipped.
    if (!page.hasScript) {
        add(page.scriptFile, 0, "missing: the page has no events and never starts");
    }
    std::map<int, int> firstLine;
    bool pageEnd = false;
    for (const auto& event : page.events) {
        auto [first, isNew] = firstLine.emplace(event.id, event.line);
        if (!isNew) {
            const EventLine* used = findEvent(page, event.id);
            add(page.scriptFile, event.line,
                format("event %d defined again (first on line %d%s): this line is never used",
                       event.id, first->second, used->emptyLine ? ", an empty line" : ""));
            continue; // its commands never run
        }
        for (const auto& command : event.commands) {
            ++command_;
            lintCommand(page, event, command);
            // It is enough that some event in use contains command 6; whether the page ever gets
            // to that event is not examined.
            pageEnd = pageEnd || StoryDataFile::intAt(command, 0) == 6;
        }
        // Back to none, so that the next event's commands count from 1 and the findings after the
        // loop belong to no command.
        command_ = 0;
    }
    // Either finding alone: without event 0 nothing runs, so a missing page end is not mentioned
    // as well.
    if (page.hasScript && !findEvent(page, 0)) {
        add(page.scriptFile, 0, "no event 0: the page's script never starts");
    } else if (page.hasScript && !pageEnd) {
        add(page.scriptFile, 0, "no page end (command 6): the page never ends");
    }
    lintTouchActionEvents(page);
}

void Linter::findStrayPages(int end) {
    // Files of a page at or after the first page without object list, script and page
    // picture are never read: the story ends before them.
    std::map<int, std::string> stray; // page → its first file name
    std::error_code error;
    // A folder that cannot be opened sets `error` and gives an empty loop instead of an exception.
    for (const auto& entry : fs::directory_iterator(dir_, error)) {
        std::string name = entry.path().filename().string();
        std::optional<int> page = pageOfFile(name, pack_, story_);
        if (page && *page >= end) {
            // One finding per page, however many files it has. Directory order is not fixed, so
            // the smallest name is kept to give the same result on each run.
            auto [it, isNew] = stray.emplace(*page, name);
            if (!isNew && name < it->second) {
                it->second = name;
            }
        }
    }
    for (const auto& [page, name] : stray) {
        // With pages 1 to 3 complete and only a picture for page 5, `end` is 4 and the message
        // reads "page 5 is never read: page 4 has no object list, script or page picture".
        add(name, 0,
            format("page %d is never read: page %d has no object list, script or page picture",
                   page, end));
    }
}

std::vector<Finding> Linter::run(LintSummary* summary) {
    std::vector<Page> pages;
    for (int number = 1;; ++number) {
        Page page = readPage(number);
        // Text, voices and object pictures do not make a page: a number that has only those ends
        // the story, and findStrayPages() then reports its files.
        if (!page.hasObjects && !page.hasScript && !page.hasPicture) {
            if (number == 1) {
                add(page.scriptFile, 0,
                    "the story has no page 1 (no object list, script or page picture)");
            }
            findStrayPages(number);
            break;
        }
        pages.push_back(std::move(page));
    }

    // Has to come before the page checks, which read both lists. The optional is tested, not the
    // count in it, so an empty text file also makes its variant part of the story.
    for (int variant = 0; variant < 3; ++variant) {
        if (std::any_of(pages.begin(), pages.end(),
                        [variant](const Page& p) { return p.textBlocks[size_t(variant)]; })) {
            storyVariants_.push_back(variant);
            int language = languageOfVariant(variant);
            // Variants 0 and 1 both give language 1, which must be listed once or each missing
            // voice and effect would be reported twice.
            if (std::find(storyLanguages_.begin(), storyLanguages_.end(), language) ==
                storyLanguages_.end()) {
                storyLanguages_.push_back(language);
            }
        }
    }
    // A story without any text can still play sound effects, whose files are then looked for in
    // Japanese.
    if (storyLanguages_.empty()) {
        storyLanguages_.push_back(1);
    }

    for (const auto& page : pages) {
        if (!page.hasPicture) {
            add(page.pictureFile, 0, "page picture is missing");
        }
        lintObjects(page);
        lintScript(page);
    }
    // The summary may be null. The event and object counts are added to what it already holds, so
    // the caller passes it in zeroed; repeated and empty lines are counted too.
    if (summary) {
        summary->pages = int(pages.size());
        summary->textVariants = int(storyVariants_.size());
        for (const auto& page : pages) {
            summary->events += int(page.events.size());
            summary->objects += int(page.objects.size());
        }
    }

    std::stable_sort(findings_.begin(), findings_.end(), [](const Finding& a, const Finding& b) {
        return a.file != b.file ? a.file < b.file : a.line < b.line;
    });
    // Moved explicitly, because returning a member by name would copy it.
    return std::move(findings_);
}

using K = ParamKind;

// Supplies the defaults for the table: no further values, no number that means "no event", and
// never waiting. `params` are the values a command must have; `rest`, if given, is the kind of
// each value after them.
CommandInfo command(int number, const char* name, std::vector<ParamKind> params,
                    std::optional<ParamKind> rest = std::nullopt, NoEvent noEvent = NoEvent::Never,
                    Waits waits = Waits::Never) {
    return {number, name, std::move(params), rest, noEvent, waits};
}

} // namespace

// Joins the folder and file name with a single slash: "out" and "out/" both give "out/x.dat:4:
// message". With an empty dir the file name stands alone.
std::string formatFinding(const Finding& finding, const std::string& dir) {
    std::string file = finding.file;
    if (!dir.empty()) {
        file = dir.back() == '/' ? dir + file : dir + "/" + file;
    }
    return format("%s:%d: %s", file.c_str(), finding.line, finding.message.c_str());
}

// Each call gets a fresh Linter, so nothing carries over from one story to the next.
std::vector<Finding> lint(const std::string& dir, int pack, int story, LintSummary* summary) {
    return Linter(dir, pack, story).run(summary);
}

// Built on the first call and kept until the program ends, so pointers from findCommand() stay
// valid. The parameter order is relied on elsewhere: lintCommand() reads command 85 by index, and
// Waits::IfNotPositive takes the first value as the time. Names should consist of letters only,
// because SourceMap drops the bracketed name from a message only in that form.
const std::vector<CommandInfo>& commandTable() {
    static const std::vector<CommandInfo> table = {
        command(1, "runCommandWait", {K::Seconds}, {}, NoEvent::Never, Waits::IfNotPositive),
        command(2, "runCommandCallEvent", {K::Event}, K::Event),
        command(3, "runCommandGoTouchMode", {K::Integer, K::Event}, {}, NoEvent::MinusOne),
        command(4, "runCommandCallTouchModeEnd", {}),
        command(6, "runCommandPageEnd", {}, {}, NoEvent::Never, Waits::Always),
        command(7, "runCommandSetDispTypeTouchModeEndButton", {K::Integer}),
        command(10, "runCommandCheckAutoPlay", {K::Event, K::Event}, {}, NoEvent::Negative),
        command(11, "runCommandCheckFlg", {K::PageFlag, K::Event, K::Event}, {}, NoEvent::Negative),
        command(12, "runCommandCheckTaleFlg", {K::StoryFlag, K::Event, K::Event}, {},
                NoEvent::Negative),
        command(13, "runCommandCheckParam",
                {K::Parameter, K::Operator, K::Real, K::Event, K::Event}, {}, NoEvent::Negative),
        command(14, "runCommandCheckFlgAnd", {K::Event, K::Event}, K::PageFlag, NoEvent::Negative),
        command(15, "runCommandCheckFlgOr", {K::Event, K::Event}, K::PageFlag, NoEvent::Negative),
        command(16, "runCommandCheckTaleFlgAnd", {K::Event, K::Event}, K::StoryFlag,
                NoEvent::Negative),
        command(17, "runCommandCheckTaleFlgOr", {K::Event, K::Event}, K::StoryFlag,
                NoEvent::Negative),
        command(21, "runCommandSetFlg", {K::PageFlag, K::Integer}),
        command(22, "runCommandSetTaleFlg", {K::StoryFlag, K::Integer}),
        command(23, "runCommandSetParam", {K::Parameter, K::Real}),
        command(24, "runCommandCountUpParam", {K::Parameter, K::Real, K::Real}),
        command(25, "runCommandCountDownParam", {K::Parameter, K::Real, K::Real}),
        command(31, "runCommandFadeInScreen", {K::Seconds}),
        command(32, "runCommandFadeOutScreen", {K::Seconds}),
        command(33, "runCommandDispWindow", {K::WindowType}),
        command(34, "runCommandDeleteWindow", {}),
        command(35, "runCommandDispText", {K::TextBlock}, {}, NoEvent::Never, Waits::Always),
        command(41, "runCommandSetObjImg", {K::Object, K::Picture}),
        command(42, "runCommandDispObj", {K::Object, K::Seconds}),
        command(43, "runCommandDeleteObj", {K::Object, K::Seconds}),
        command(44, "runCommandMoveObj", {K::Object, K::Real, K::Real, K::Seconds}),
        command(45, "runCommandRotateObj", {K::Object, K::Real, K::Seconds}),
        command(46, "runCommandMoveBezierCurveObj",
                {K::Object, K::Real, K::Real, K::Real, K::Real, K::Seconds}),
        command(47, "runCommandChangeScaleObj", {K::Object, K::Real, K::Real, K::Seconds}),
        command(48, "runCommandSetInitPosObj", {K::Object}),
        command(49, "runCommandSetInitImgObj", {K::Object}),
        command(50, "runCommandSetTouchValidObj", {K::Object, K::Truth}),
        command(51, "runCommandSetZOrderObj", {K::Object, K::Integer}),
        command(52, "runCommandChangeOpacityObj", {K::Object, K::Real, K::Seconds}),
        command(61, "runCommandCheckObjArea",
                {K::Object, K::Real, K::Real, K::Real, K::Real, K::Event, K::Event}, {},
                NoEvent::MinusOne),
        command(62, "runCommandCheckObjTapNum",
                {K::Object, K::Operator, K::Integer, K::Event, K::Event}, {}, NoEvent::MinusOne),
        command(63, "runCommandCheckObjSwipeDirection",
                {K::Object, K::SwipeClass, K::Event, K::Event}, {}, NoEvent::MinusOne),
        command(64, "runCommandCheckObjRotate",
                {K::Object, K::Operator, K::Integer, K::Event, K::Event}, {}, NoEvent::MinusOne),
        command(65, "runCommandCheckObjAmountOfRotation",
                {K::Object, K::Operator, K::Integer, K::Event, K::Event}, {}, NoEvent::MinusOne),
        command(71, "runCommandClearObjTapNum", {K::Object}),
        command(72, "runCommandClearObjAmountOfRotation", {K::Object}),
        command(73, "runCommandClearObjSwipeDirection", {K::Object}),
        command(81, "runCommandPlayBGM",
                {K::Music, K::Integer, K::Integer, K::Seconds, K::Seconds}),
        command(82, "runCommandStopBGM", {K::Seconds}),
        command(83, "runCommandPlaySE", {K::SoundEffect}),
        command(84, "runCommandStopSE", {}),
        command(85, "runCommandPlayAsEffectSnowfall",
                {K::Integer, K::FirstPicture, K::PictureCount, K::Seconds, K::Real}),
        command(86, "runCommandStopAsEffectSnowfall", {}),
    };
    return table;
}

// Takes the first entry with the number, so each number belongs in the table once; the order does
// not matter. Null means that the command is unknown.
const CommandInfo* findCommand(int number) {
    for (const auto& info : commandTable()) {
        if (info.number == number) {
            return &info;
        }
    }
    return nullptr;
}

// Names a kind in words. A new ParamKind needs a case here, or it is told as "?", and one in
// lintValue(), where it would otherwise go unchecked.
const char* paramKindName(ParamKind kind) {
    switch (kind) {
    case ParamKind::Seconds:
        return "seconds";
    case ParamKind::Real:
        return "real";
    case ParamKind::Integer:
        return "integer";
    case ParamKind::Event:
        return "event";
    case ParamKind::Object:
        return "object";
    case ParamKind::PageFlag:
        return "page flag";
    case ParamKind::StoryFlag:
        return "story flag";
    case ParamKind::Parameter:
        return "parameter";
    case ParamKind::Operator:
        return "operator";
    case ParamKind::SwipeClass:
        return "direction class";
    case ParamKind::WindowType:
        return "window type";
    case ParamKind::TextBlock:
        return "text block";
    case ParamKind::Picture:
        return "picture";
    case ParamKind::FirstPicture:
        return "first picture";
    case ParamKind::PictureCount:
        return "picture count";
    case ParamKind::Music:
        return "music";
    case ParamKind::SoundEffect:
        return "sound effect";
    case ParamKind::Truth:
        return "truth";
    }
    return "?";
}

} // namespace story
