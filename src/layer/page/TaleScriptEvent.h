#pragma once

#include <string>
#include <vector>

#include "engine/Ref.h"

namespace layer {

// One command of a page script: its values as written, the command number first
// ("44", "3", "120", "80", "0.5" for "move object 3 to (120, 80) in half a second").
using TaleCommand = std::vector<std::string>;

// What runs the commands of an event (the page layer).
class TaleScriptEventDelegate {
public:
    virtual ~TaleScriptEventDelegate() = default;
    // One step of the event's current command. clock is the time since the command began;
    // firstStep is true on the command's first step. The command ends by calling
    // setNowRunningCommandEnd() on its event (now or on a later step).
    virtual void runCommandCallback(int eventID, float clock, const TaleCommand& command,
                                    bool firstStep) = 0;
};

// One line of a page script: an event id and the commands that run, one after the other,
// whenever the event is started.
//
// Invariants:
//  - commandIndex_ is -1 before the first step after a (re)start, otherwise the index of
//    the current command; commandIndex_ == commands_.size() once the event has finished.
//  - commandClock_ is the time since the current command began; it is 0 on the step that
//    begins the event and one frame's time on the first step of every later command.
//  - commandStartFlag_ is true until the first step of the current command is over.
class TaleScriptEvent : public engine::Ref {
public:
    static engine::Ptr<TaleScriptEvent> create(int eventID, std::vector<TaleCommand> commands,
                                               TaleScriptEventDelegate* delegate);
    bool init(int eventID, std::vector<TaleCommand> commands, TaleScriptEventDelegate* delegate);

    // One step: adds dt to the command clock and hands the current command to the
    // delegate. True (without calling the delegate) once every command has ended.
    bool runEvent(float dt);

    // Ends the current command: the next one begins on the event's next step.
    void setNowRunningCommandEnd();
    // The event starts over from its first command on its next step.
    void setStartEvent();

    int getEventID() const { return eventID_; }
    const std::vector<TaleCommand>& getCommands() const { return commands_; }
    int getCommandIndex() const { return commandIndex_; }
    float getCommandClock() const { return float(commandClock_); }
    bool getCommandStartFlag() const { return commandStartFlag_; }
    void setCommandStartFlag(bool flag) { commandStartFlag_ = flag; }
    // The command being run, or null before the first step and after the last command.
    const TaleCommand* getNowRunningCommand() const;

    // Not owned.
    void setDelegate(TaleScriptEventDelegate* delegate) { delegate_ = delegate; }
    TaleScriptEventDelegate* getDelegate() const { return delegate_; }

public:
    TaleScriptEvent() = default;

private:
    int eventID_ = 0;                             // field 0 of the script line
    std::vector<TaleCommand> commands_;           // fields 1 ... n, split at ","
    int commandIndex_ = -1;                       // current command; -1 before the first step
    double commandClock_ = 0;                     // seconds since the current command began
    bool commandStartFlag_ = true;                // the current command has not stepped yet
    unsigned commandSerial_ = 0;                  // bumped whenever the current command changes
    TaleScriptEventDelegate* delegate_ = nullptr; // not owned
};

} // namespace layer
