#pragma once

// The checks of `otogi-story lint`: a story's page files read exactly as the page layer
// reads them, and every reference in them (events, objects, flags, text blocks, pictures,
// sounds) followed to see whether the reader would find it.

#include <optional>
#include <string>
#include <vector>

namespace story {

// One problem in one file. line is 1-based; 0 means the file as a whole (a missing file,
// a page without event 0).
struct Finding {
    std::string file; // a bare file name within the story directory
    int line = 0;
    std::string message;
    // In a script file, which command of the line's event the finding is about (from 1),
    // so that a source map can point at the command's own source line; 0 for the line.
    int command = 0;

    // The place within a line is a detail: two findings are the same when they say the same.
    bool operator==(const Finding& other) const {
        return file == other.file && line == other.line && message == other.message;
    }
};

// What a lint looked at, for the line it prints when there is nothing to report.
struct LintSummary {
    int pages = 0;
    int events = 0;
    int objects = 0;
    int textVariants = 0;
};

// "FILE:LINE: message", with FILE prefixed by dir and a slash unless dir is empty.
std::string formatFinding(const Finding& finding, const std::string& dir = "");

// Every finding of the story (pack, story) whose files lie directly in dir, sorted by file
// name, then line, then the order in which they were found. Pages are read from 1 upward
// until a page has none of its object list, script and page picture.
std::vector<Finding> lint(const std::string& dir, int pack, int story,
                          LintSummary* summary = nullptr);

// What a command's value stands for, so that it can be followed.
enum class ParamKind {
    Seconds,      // real; for a wait, 0 or less means "until a tap"
    Real,         // a coordinate, scale, degrees, step or value
    Integer,      // a count, type or switch with no reference behind it
    Event,        // an event id of the page's script
    Object,       // an object id of the page's object list
    PageFlag,     // 1..256
    StoryFlag,    // 1..256, shared by the pages of the story
    Parameter,    // 1..4
    Operator,     // 0 equal, 1 not equal, 2 greater, 3 greater or equal, 4 less, 5 less or equal
    SwipeClass,   // 1..8
    WindowType,   // 0..3
    TextBlock,    // a line of the page's text file, from 1
    Picture,      // an object picture number of the page; 0 removes the picture
    FirstPicture, // the first of a run of object pictures ...
    PictureCount, // ... and how many
    Music,        // a background music number of the story
    SoundEffect,  // a sound effect number of the story
    Truth,        // "0", "false" and "" are false, anything else true
};

// Which event ids of a command start nothing.
enum class NoEvent {
    Never,    // every id is started
    Negative, // any negative id
    MinusOne, // only -1
};

// Whether a command can hold its event beyond the frame it starts in, which a touch-action
// event (run to its end within one frame) cannot afford.
enum class Waits {
    Never,
    IfNotPositive, // a wait of 0 s or less waits for a tap
    Always,        // page end (only in script mode), text (a tap or the narration)
};

struct CommandInfo {
    int number;
    const char* name;
    std::vector<ParamKind> params; // the values after the command number, in order
    std::optional<ParamKind> rest; // further values of this kind may follow
    NoEvent noEvent = NoEvent::Never;
    Waits waits = Waits::Never;
};

// The page script's commands in number order. Any other number stops its event there.
const std::vector<CommandInfo>& commandTable();
const CommandInfo* findCommand(int number);
const char* paramKindName(ParamKind kind);

} // namespace story
